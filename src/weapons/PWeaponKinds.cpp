/*
 * Holds the fixed weapon table and answers lookups on it. A name is found by a linear scan of the
 * rows, and its family and crosshair are read from the row or from a table indexed by family.
 * WeaponSpreadAbout turns an aim into the axis and angle that WeaponSpread needs to build a random
 * pellet direction from Rand.
 */
#include "weapons/PWeaponKinds.h"

#include "engine/Helpers.h"
#include "platform/Random.h"

namespace {

// Cone half angles in radians for the heavy gun's and the shotguns' rows, and the pellets an
// enemy's shotgun fires each volley.
constexpr float kHeavyGunSpread = 0.1f;
constexpr float kShotgunSpread = 0.4f;
constexpr int32_t kEnemyShotgunPellets = 8;

using L = EWeaponLaunch;
using S = EWeaponSpread;

// name, family, launch, player's shot, enemy's shot, every third, blast,
// car's spread, cone, pellets from the record, an enemy's pellets, casing.
constexpr CPWeaponKind kWeapons[] = {
    {"lgun", WEAPON_MACHINE_GUN, L::kStraight, "trasser11", "trasser21", nullptr, nullptr, S::kNone,
     0, false, 1, true},
    {"mgun", WEAPON_MACHINE_GUN, L::kStraight, "trasser11", "trasser21", nullptr, nullptr, S::kNone,
     0, false, 1, true},
    {"mgun2x", WEAPON_MACHINE_GUN, L::kStraight, "trasser11", "trasser21", nullptr, nullptr,
     S::kNone, 0, false, 1, true},
    {"lgun2x", WEAPON_TWIN_GUN, L::kStraight, "trasser11", "trasser21", nullptr, nullptr, S::kNone,
     0, false, 1, true},
    {"hmgun", WEAPON_HEAVY_GUN, L::kStraight, "trasser12", "trasser22", nullptr, nullptr,
     S::kAboutAim, kHeavyGunSpread, false, 1, true},
    {"ssrlauncher", WEAPON_SMALL_ROCKETS, L::kStraight, "srocket1", "srocket2", nullptr, nullptr,
     S::kNone, 0, false, 1, false},
    {"rlauncher", WEAPON_ROCKETS, L::kBallistic, "rocket1", nullptr, nullptr, nullptr, S::kNone, 0,
     false, 1, false},
    {"plasma", WEAPON_PLASMA, L::kOnFlare, "plazma", "plazma_shot2", nullptr, nullptr, S::kNone, 0,
     false, 1, false},
    {"shotgun", WEAPON_SHOTGUN, L::kStraight, "trasser13", "trasser23", nullptr, nullptr,
     S::kShotgun, kShotgunSpread, true, kEnemyShotgunPellets, true},
    {"autoshotgun", WEAPON_SHOTGUN, L::kStraight, "trasser13", "trasser23", nullptr, nullptr,
     S::kShotgun, kShotgunSpread, true, kEnemyShotgunPellets, true},
    {"gauss", WEAPON_GAUSS, L::kStraight, "gauss1", nullptr, nullptr, nullptr, S::kNone, 0, false,
     1, false},
    {"firethrower", WEAPON_FLAMETHROWER, L::kFlame, nullptr, nullptr, nullptr, nullptr, S::kNone, 0,
     false, 1, false},
    // Enemies' only: rockets and plasma in turn, and the blast of one that
    // blows itself up.
    {"rocket", WEAPON_NONE, L::kNone, nullptr, "plazma_shot2", "srocket2", nullptr, S::kNone, 0,
     false, 1, false},
    {"explosion", WEAPON_NONE, L::kNone, nullptr, nullptr, nullptr, "rocket_exp2", S::kNone, 0,
     false, 1, false},
};

// By family, 0 to 9.
constexpr const char* kCrosshairs[] = {"bullet", "bullet", "bullet", "rocket",  "rocket",
                                       "plazma", "bullet", "plazma", "shotgun", nullptr};

}  // namespace

const CPWeaponKind* FindWeaponKind(const std::string& name) {
  // An exact, case-sensitive comparison; the first matching row is returned.
  for (const CPWeaponKind& kind : kWeapons) {
    if (name == kind.name) {
      return &kind;
    }
  }
  return nullptr;
}

EWeaponKind WeaponKindOf(const std::string& name) {
  const CPWeaponKind* kind = FindWeaponKind(name);
  // "autoshotgun" gives WEAPON_SHOTGUN. "rocket" has a row, but its family is WEAPON_NONE, the
  // same as an unknown name.
  return kind ? kind->family : WEAPON_NONE;
}

std::span<const CPWeaponKind> WeaponKinds() {
  return kWeapons;
}

const char* WeaponCrosshair(int32_t family) {
  // A negative family or one past the table's ten entries gives null, and so does family 9.
  return family >= 0 && family < int32_t(std::size(kCrosshairs)) ? kCrosshairs[family] : nullptr;
}

PVector3 WeaponSpread(float cone, const PVector3& axis, float angle) {
  // r and spin each run from 0 to 1. The tilt away from y is r times the cone, uniform in angle,
  // and the spin places it anywhere around y. With a cone of 0.4, the pellet leans between 0 and
  // 0.4 radians off the cone's centre before the last turn moves that centre.
  const float r = float(Rand()) / float(kRandMax);
  PVector3 v = Vec3TransformNormal(PVector3(0, 1, 0), MatrixRotationZ(r * cone));
  const float spin = float(Rand()) / float(kRandMax);
  v = Vec3TransformNormal(v, MatrixRotationY(spin * 2 * kPi));
  return Vec3TransformNormal(v, MatrixRotationAxis(axis, angle));
}

PVector3 WeaponSpreadAbout(float cone, const PVector3& aim) {
  PVector3 axis = Vec3Cross(PVector3(0, 1, 0), aim);
  // Straight along y the turn has no axis of its own: any across y will do.
  if (Vec3LengthSq(axis) < 1e-12f) {
    axis = PVector3(0, 0, 1);
  }
  // The axis, y crossed with the aim, lies across both, and for a unit aim acos(aim.y) is the
  // angle between them: an aim of (0, 0, 1) gives the axis (1, 0, 0) and the angle π/2.
  return WeaponSpread(cone, axis, SafeAcos(aim.y));
}
