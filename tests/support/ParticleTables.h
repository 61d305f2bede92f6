// The four particle tables a particle manager reads when it starts, written
// into the current directory for a test: the particle and spot lines given,
// no particle systems, no flames.
#pragma once

#include <string>

#include "support/TempDir.h"

inline void WriteParticleTables(const std::string& particles, const std::string& spots = "") {
  TempDir::WriteFile("Data/particles.dat", particles);
  TempDir::WriteFile("Data/spots.dat", spots);
  TempDir::WriteFile("Data/particlesystems.dat", "");
  TempDir::WriteFile("Data/flames.dat", "");
}
