// A particle manager started over tables written into a scratch directory,
// with a main camera at (0, -10, 0) looking at the origin, z up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Render/PBaseCamera.h"
#include "engine/PGlobalTimer.h"
#include "particles/PParticlesManager.h"
#include "particles/PSpotType.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Points the camera from eye at target with +z up, a field of view of 1.2, near 1 and far 1000;
// Update runs after every setter, so it sees all of them at once.
inline void AimCamera(CPPerspectiveCamera& camera, const PVector3& eye, const PVector3& target) {
  camera.SetEye(eye);
  camera.SetTarget(target);
  camera.SetUp(PVector3(0, 0, 1));
  camera.SetFov(1.2f);
  camera.SetNear(1);
  camera.SetFar(1000);
  camera.Update();
}

// The defaults make five types (four particle lines and one spot), two emitters and two flames,
// and the bad-line tests count against exactly these.
struct ParticleTables {
  std::string particles =
      "plain p.tga add.fx 1 1 0 0 2\n"
      "atlas a.tga add.fx 4 2 0 0 2\n"
      "keyed k.tga add.fx 1 1 0 0 2 1:1:0:0:1,0.5:0:1:0:2,0:0:0:1:3\n"
      "other o.tga add.fx 1 1 0 0 2\n";
  std::string spots = "scorch s.tga blend.fx 1 1 0 0 0\n";
  std::string emitters =
      "up plain 1 0.5 0 1 2 0 0 0 1 0 0 0 0 0 0\n"
      "side other 1 0.5 0 1 2 0 1 0 0 0 0 0 0 0 0\n";
  // The second flame names an emitter absent from the emitters table, so its clone ends up with no
  // emitters.
  std::string flames = "up,side;0.1;5;2\nmissing;0.2;-1;0\n";
};

class ParticlesTest : public ::testing::Test {
 protected:
  // Globals are cleared so no earlier test's camera or frame time leaks in; the camera is aimed
  // here but not made the main camera.
  void SetUp() override {
    g_FrameTime = 0;
    g_MainCamera = nullptr;
    AimCamera(m_camera, PVector3(0, -10, 0), PVector3(0, 0, 0));
  }
  // The manager goes while the scratch directory and log capture still exist, then the globals
  // return to what SetUp starts from.
  void TearDown() override {
    m_manager.reset();
    g_MainCamera = nullptr;
    g_FrameTime = 0;
  }

  // Writes the tables and starts a manager over them.
  bool StartManager(const ParticleTables& tables = ParticleTables()) {
    TempDir::WriteFile("data/particles.dat", tables.particles);
    TempDir::WriteFile("data/spots.dat", tables.spots);
    TempDir::WriteFile("data/particlesystems.dat", tables.emitters);
    TempDir::WriteFile("data/flames.dat", tables.flames);
    // Each call replaces any earlier manager, and Start reads the four files just written.
    m_manager = std::make_unique<CPParticlesManager>();
    return m_manager->Start();
  }

  // A request for one particle of the type at the position.
  static void Request(CPParticleEmitInfo& request, const std::string& type,
                      const PVector3& position = PVector3(), float lifetime = 1) {
    request.typeName = type;
    request.position = position;
    request.lifetime = lifetime;
    request.startSize = 1;
  }
  void Spawn(const std::string& type, const PVector3& position = PVector3(), float lifetime = 1) {
    CPParticleEmitInfo request;
    Request(request, type, position, lifetime);
    m_manager->AddParticle(request);
  }
  // FindType's result is dereferenced as it is, so the name must be one the tables loaded.
  CPParticleType& Type(const std::string& name) { return *m_manager->FindType(name); }

  TempDir m_dir;
  LogCapture m_log;
  CPPerspectiveCamera m_camera;
  std::unique_ptr<CPParticlesManager> m_manager;
};
