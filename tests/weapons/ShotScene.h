// A world for the shot tests: a weapons system reading prototypes from text,
// a level stand-in that ray-tests plain objects with collision boxes, a frame
// clock set by hand, and a script "target" whose commands (the "damage" a
// hit sends) pile up for the test to read, as do those of "main", the one
// script of the group "main", and of the panel's "gamemenu".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/PGlobalTimer.h"
#include "engine/script/PScriptManager.h"
#include "platform/Random.h"
#include "support/LogCapture.h"
#include "support/ScriptTestSupport.h"
#include "support/TempDir.h"
#include "weapons/PShotLevel.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameObject.h"

// Tests its objects with their own ray test: the scenery always, the player's
// vehicle for a computer's shot, the cars (player included) for a crack.
class FakeShotLevel : public IPShotLevel {
 public:
  bool TestShotRay(CPRay& ray, EShotRayTargets targets) override {
    ++rayTests;
    bool hit = false;
    if (targets == EShotRayTargets::kCars) {
      for (CPGameObject* car : cars) {
        if (car->RayTest(ray)) {
          return true;
        }
      }
      return player && player->RayTest(ray);
    }
    for (CPGameObject* object : scenery) {
      hit = object->RayTest(ray) || hit;
    }
    if (targets == EShotRayTargets::kSceneryAndPlayer && player) {
      hit = player->RayTest(ray) || hit;
    }
    return hit;
  }
  void QueryObjectsInSphere(const PVector3& centre, float radius,
                            std::vector<CPGameObject*>& out) const override {
    for (CPGameObject* object : scenery) {
      if (object->GetQueryBox().IntersectsSphere(centre, radius)) {
        out.push_back(object);
      }
    }
    if (player && player->GetQueryBox().IntersectsSphere(centre, radius)) {
      out.push_back(player);
    }
  }
  void CollectObjectsBetweenLines(const PVector3& line1, const PVector3& line2,
                                  std::vector<CPGameObject*>& out) const override {
    ++wedgeQueries;
    for (CPGameObject* object : targets) {
      const PVector3& p = object->GetPosition();
      if (line1.x * p.x + line1.y * p.y + line1.z > 0 &&
          line2.x * p.x + line2.y * p.y + line2.z < 0) {
        out.push_back(object);
      }
    }
  }
  bool GetViewPosition(PVector3* position) const override {
    *position = eye;
    return true;
  }
  CPGameObject* GetShotPlayer() const override { return player; }
  void AddPlayerArmour(float amount) override { armourAdded += amount; }

  std::vector<CPGameObject*> scenery;
  std::vector<CPGameObject*> cars;
  // What homing shots may chase.
  std::vector<CPGameObject*> targets;
  CPGameObject* player = nullptr;
  PVector3 eye{0, 0, 50};
  int rayTests = 0;
  mutable int wedgeQueries = 0;
  float armourAdded = 0;
};

class ShotScene {
 public:
  ShotScene() {
    g_FrameTime = 0;
    WriteScript("target", "while true do Update() end");
    WriteScript("main", "while true do Update() end");
    WriteScript("gamemenu", "while true do Update() end");
    WriteList("target t_level\nmain t_system main\ngamemenu t_interface\n");
    EXPECT_TRUE(m_scripts.LoadList());
    m_target = m_scripts.GetScript("target");
    for (const char* name : {"target", "main", "gamemenu"}) {
      m_scripts.GetScript(name)->Start();
      m_scripts.GetScript(name)->Update();
    }
    SetShotLevel(&level);
  }
  ~ShotScene() {
    SetShotLevel(nullptr);
    m_objects.clear();
    FlushDeferredDeletes();
    g_FrameTime = 0;
  }
  ShotScene(const ShotScene&) = delete;
  ShotScene& operator=(const ShotScene&) = delete;

  void Load(const std::string& text) {
    weapons.LoadPrototypes(text.data(), text.size(), "Data\\weapons.dat");
  }

  // A box of the half extents at the position with the script "target", in
  // the scenery unless told otherwise.
  CPGameObject* Box(const std::string& name, const PVector3& centre, const PVector3& half,
                    bool scenery = true) {
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    return Dress(m_objects.back().get(), centre, half, scenery);
  }
  // Makes an object of the test's a box as Box does.
  CPGameObject* Dress(CPGameObject* box, const PVector3& centre, const PVector3& half,
                      bool scenery = true) {
    box->AddCollisionBox(CPBoundingBox(PVector3(), half));
    box->SetBoundingBox(CPBoundingBox(PVector3(), half));
    box->SetScript(m_target);
    box->SetPosition(centre);
    box->UpdateTransform();
    if (scenery) {
      level.scenery.push_back(box);
    }
    return box;
  }

  // One pass of the weapons system with a frame of `seconds`.
  void Frame(float seconds = 1.0f / 60) {
    g_FrameTime = seconds;
    ++g_FrameCount;
    weapons.Update();
  }

  // The commands sent to the script ("target", "main" or "gamemenu")
  // since the last call, as "command(params)".
  std::vector<std::string> TakeCommands(const char* scriptName = "target") {
    std::vector<std::string> taken;
    CPSmartPtr<CPLuaScript> script = m_scripts.GetScript(scriptName);
    while (script->NextCommand()) {
      const CPScriptCommand* command = script->GetCurrentCommand();
      std::string text = command->command + "(";
      for (size_t i = 0; i < command->params.size(); ++i) {
        text += (i ? "|" : "") + command->params[i];
      }
      taken.push_back(text + ")");
    }
    return taken;
  }

  TempDir dir;
  LogCapture log;
  FakeShotLevel level;
  CPWeaponsSystem weapons;

 private:
  CPScriptManager m_scripts;
  CPSmartPtr<CPLuaScript> m_target;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

// Two boxes of the scene whose addresses run against their serials: the one
// made first lies behind the other in memory, so that an order by address
// and an order by serial differ.
class BoxesAgainstTheirSerials {
 public:
  BoxesAgainstTheirSerials(ShotScene& scene, const PVector3& firstAt, const PVector3& secondAt,
                           const PVector3& half) {
    first = new (m_storage[1]) CPGameObject("first");
    second = new (m_storage[0]) CPGameObject("second");
    scene.Dress(first, firstAt, half);
    scene.Dress(second, secondAt, half);
  }
  ~BoxesAgainstTheirSerials() {
    first->~CPGameObject();
    second->~CPGameObject();
  }
  BoxesAgainstTheirSerials(const BoxesAgainstTheirSerials&) = delete;
  BoxesAgainstTheirSerials& operator=(const BoxesAgainstTheirSerials&) = delete;

  CPGameObject* first = nullptr;
  CPGameObject* second = nullptr;

 private:
  alignas(CPGameObject) unsigned char m_storage[2][sizeof(CPGameObject)];
};

// The only live shot of the system, as a kind; null when there is not
// exactly one.
template <class Kind>
Kind* OnlyLiveShot(const CPWeaponsSystem& weapons) {
  if (weapons.GetLiveShots().size() != 1) {
    return nullptr;
  }
  return dynamic_cast<Kind*>(weapons.GetLiveShots().front().Get());
}

// The first live shot of the prototype, as a kind; null when there is none.
template <class Kind>
const Kind* LiveShotNamed(const ShotScene& scene, const std::string& name) {
  for (const auto& shot : scene.weapons.GetLiveShots()) {
    if (shot->GetPrototypeName() == name) {
      return dynamic_cast<const Kind*>(shot.Get());
    }
  }
  return nullptr;
}

// Whether the shot is in the live list (it finished otherwise).
inline bool IsLive(const ShotScene& scene, const CPShot* shot) {
  for (const auto& live : scene.weapons.GetLiveShots()) {
    if (live.Get() == shot) {
      return true;
    }
  }
  return false;
}

// The first draws of the game's random sequence from the seed; the sequence
// then starts again from the seed, so that a shot launched next draws them.
inline std::vector<int> RandomDraws(uint32_t seed, size_t count) {
  SRand(seed);
  std::vector<int> draws;
  for (size_t i = 0; i < count; ++i) {
    draws.push_back(Rand());
  }
  SRand(seed);
  return draws;
}

// A draw as the shots use it: from 0 to 1.
inline float Fraction(int draw) {
  return float(draw) / float(kRandMax);
}

inline void ExpectNear(const PVector3& a, const PVector3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}
