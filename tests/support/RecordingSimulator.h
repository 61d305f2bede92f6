// A test double of the physics kit: a simulator that writes down every call
// that changes the world, then hands it on, so tests can see what the game
// asked of the kit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/PhysicsKit.h"

// One line per call that changes the world (name and arguments, "%g" numbers)
// goes to `calls`, then the call goes to `inner`.
std::unique_ptr<IPhysicsSimulator> CreateRecordingSimulator(
    std::unique_ptr<IPhysicsSimulator> inner, std::vector<std::string>* calls);
