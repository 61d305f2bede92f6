// Projectiles of eight kinds for the benchmarks, from weapons file lines of
// their own (the demo's file changes as the game grows): tracers, gauss beams,
// plasma balls, plasma charges gathering on a car, ballistic and homing
// rockets, simple shots and sparks, in equal shares, launched from points
// spread over the 150 metres ahead of a car along the road (+x), as a race's
// bursts would be. Rockets burst into a small explosion, charges fire a
// plasma ball, and the others strike sparks.
//
// The references of a frame of them: one ray cast per projectile that flies,
// from its launch point along its flight for the distance its kind covers in
// the frame (a kind that does not fly but tests the level is given the
// tracer's), and for the charges, which test nothing, the same placing of
// their pieces done plainly (PlainCharges.h).
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "PlainCharges.h"
#include "platform/Random.h"
#include "weapons/PRocketShot.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameObject.h"
#include "world/PLevelBranch.h"

class MixedProjectiles {
 public:
  static constexpr const char* kPrototypes =
      "mix_tracer trasser player;150;4;0.05;tracer.tga;particle_add.fx;25;mix_sparks;60;none\n"
      "mix_gauss gauss player;200;30;0.08;tracer.tga;particle_add.fx;25;mix_sparks;none\n"
      "mix_ball s_plazma player;80;20;0.6;glow_shot.tga;particle_add.fx;25;0.3;0.5;1;8;0.2;"
      "mix_sparks;none\n"
      "mix_charge plazma 1;0.8;6;5;fire.tga;particle_add.fx;0.3;4;4;0.05;mix_ball;none\n"
      "mix_rocket rocket bonus.rdf;player;60;40;mix_blast;smoke;0.4;0.8;0.05;0.5;none\n"
      "mix_homing s_rocket bonus.rdf;player;60;40;mix_blast;smoke;0.4;0.8;0.05;0.5;none\n"
      "mix_simple simple pickup_money.rdf;player;1;2;-;none\n"
      "mix_sparks sparks iskra3;12;0.2;6;30;1;0.6;none\n"
      "mix_blast s_explosion1 fire.tga;;-;1;10;4;4;4;20;2;2;0.5;0.2;1,0.7,0.3;spark;12;"
      "smoke;4;;none\n";

  struct Kind {
    const char* name;
    // Metres its flight covers in a frame, per second of frame time.
    float speed;
    // Launched with the car as owner, at an offset and along a direction in
    // the car's frame.
    bool onCar;
    // Its direction's z is an elevation in radians.
    bool ballistic;
  };
  static constexpr float kTracerSpeed = 150;
  static constexpr std::array<Kind, 8> kKinds{{
      {"mix_tracer", kTracerSpeed, false, false},
      {"mix_gauss", 200, false, false},
      {"mix_ball", 80, false, false},
      {"mix_charge", kTracerSpeed, true, false},
      {"mix_rocket", 60 * CPRocketShot::kTimeScale, false, true},
      {"mix_homing", 60, false, false},
      {"mix_simple", kTracerSpeed, false, false},
      {"mix_sparks", kTracerSpeed, false, false},
  }};
  // The ballistic rockets' elevation, radians.
  static constexpr float kElevation = 0.15f;
  // The charge's pieces and their radius, as its prototype line gives them,
  // and its first atlas frame (of 4 x 4).
  static constexpr int kChargePieces = 6;
  static constexpr float kChargeRadius = 0.8f;
  static constexpr std::array<float, 4> kChargeFirstFrame{0, 0, 0.25f, 0.25f};

  // `count` launches taking the kinds in turn (or only the kind of that
  // index), from points ahead of the car.
  MixedProjectiles(const CPGameObject& car, int count, float frameSeconds, int onlyKind = -1) {
    SRand(5);
    const PVector3 at = car.GetPosition();
    for (int i = 0; i < count; ++i) {
      const Kind& kind = kKinds[onlyKind >= 0 ? size_t(onlyKind) : size_t(i) % kKinds.size()];
      Launch launch;
      launch.kind = &kind;
      launch.position = at + PVector3(150 * Random01(), 6 * Random01() - 3, 0.5f + Random01());
      launch.rayDirection = Vec3Normalize(PVector3(1, 0.2f * Random01() - 0.1f, 0));
      launch.direction = launch.rayDirection;
      if (kind.ballistic) {
        launch.direction.z = kElevation;
      } else if (kind.onCar) {
        // Beside the car's front, pointing ahead (its front is local -y).
        launch.position = PVector3(Random01() - 0.5f, -2, 1);
        launch.direction = PVector3(0, -1, 0);
        launch.rayDirection =
            Vec3Normalize(Vec3TransformNormal(launch.direction, car.GetWorldMatrix()));
        launch.rayOrigin = Vec3TransformCoord(launch.position, car.GetWorldMatrix());
      }
      if (!kind.onCar) {
        launch.rayOrigin = launch.position;
      }
      launch.rayLength = kind.speed * frameSeconds;
      m_launches.push_back(launch);
    }
    const auto charges = std::count_if(m_launches.begin(), m_launches.end(),
                                       [](const Launch& launch) { return launch.kind->onCar; });
    m_plainCharges = std::make_unique<PlainCharges>(int(charges), kChargePieces, kChargeRadius);
  }

  void LaunchAll(CPWeaponsSystem& weapons, const CPSmartPtr<CPGameObject>& car) const {
    for (const Launch& launch : m_launches) {
      weapons.CreateShot(launch.kind->name, launch.position, launch.direction, -1,
                         launch.kind->onCar ? car : CPSmartPtr<CPGameObject>(), 0);
    }
  }

  // The charges' part of a frame just launched on the car: a bound of their
  // boxes.
  float PlaceChargesPlainly(const CPGameObject& car) {
    PlainCharges::Matrix carMatrix;
    const PMatrix& world = car.GetWorldMatrix();
    for (size_t row = 0; row < 4; ++row) {
      for (size_t column = 0; column < 4; ++column) {
        carMatrix[row * 4 + column] = world.m[row][column];
      }
    }
    return m_plainCharges->Frame(carMatrix, 1, kChargeFirstFrame);
  }

  // Calls `cast(origin, direction, length)` for the segment of each launch
  // that flies; the number of calls that answered true.
  template <class Cast>
  int CastRays(Cast&& cast) const {
    int hits = 0;
    for (const Launch& launch : m_launches) {
      if (!launch.kind->onCar) {
        hits += cast(launch.rayOrigin, launch.rayDirection, launch.rayLength) ? 1 : 0;
      }
    }
    return hits;
  }

  // The segments through the level's tree: the number that hit something.
  int CastBareRays(CPLevelBranch& tree) const {
    return CastRays([&tree](const PVector3& origin, const PVector3& direction, float length) {
      CPRay ray;
      ray.origin = origin;
      ray.direction = direction;
      ray.length = length;
      return tree.RayTest(ray);
    });
  }

 private:
  struct Launch {
    const Kind* kind = nullptr;
    PVector3 position;
    PVector3 direction;
    PVector3 rayOrigin;
    PVector3 rayDirection;
    float rayLength = 0;
  };

  static float Random01() { return float(Rand()) / float(kRandMax); }

  std::vector<Launch> m_launches;
  std::unique_ptr<PlainCharges> m_plainCharges;
};
