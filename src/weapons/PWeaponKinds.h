// The weapons cars and animated enemies carry, one row per weapon name: its
// firing family, the shots it sends off and how they leave. The names are
// the weapon catalogue's (a car's slots) and the enemy types' "weapon" words;
// a new weapon is one row here and its prototypes in "Data\weapons.dat".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Math3D.h"

// Firing families of the weapons (the weapon kind scripts and the panel
// read); a name without a row fires nothing.
enum EWeaponKind : int32_t {
  WEAPON_MACHINE_GUN = 0,  // "lgun", "mgun", "mgun2x"
  WEAPON_TWIN_GUN = 1,     // "lgun2x"
  WEAPON_HEAVY_GUN = 2,    // "hmgun": spinning barrels, a little spread
  WEAPON_SMALL_ROCKETS = 3,
  WEAPON_ROCKETS = 4,  // launched at a high ballistic elevation
  WEAPON_PLASMA = 5,
  WEAPON_SHOTGUN = 6,  // "shotgun", "autoshotgun": one tracer a pellet
  WEAPON_GAUSS = 7,
  WEAPON_FLAMETHROWER = 8,  // "firethrower": flame particles
  WEAPON_NONE = 9,          // any other name fires nothing
};

// How a car's weapon sends its shots off.
enum class EWeaponLaunch : uint8_t {
  kNone,       // an enemy's weapon only: a car with it fires nothing
  kStraight,   // from the next muzzle flare along the aim
  kBallistic,  // the same, the direction's third component the elevation
  kOnFlare,    // a charge that gathers on the muzzle flare itself
  kFlame,      // flame particles that set what they touch burning
};

// How each pellet of a car's weapon is turned off the aim.
enum class EWeaponSpread : uint8_t {
  kNone,
  kAboutAim,  // within the cone about the aim
  kShotgun,   // the shotgun's turn, whose axis counts the aim's height as -0.2
};

struct CPWeaponKind {
  const char* name;
  EWeaponKind family;
  EWeaponLaunch launch;
  // The prototype a player's car fires; an animated enemy, or a computer
  // car, fires `enemyShot` when there is one (those can hit the player).
  const char* playerShot;
  const char* enemyShot;
  // An enemy's every third volley is this or `enemyShot`, one in two.
  const char* thirdShot;
  // An enemy with it goes up with its first blow, launching this.
  const char* blastShot;
  EWeaponSpread carSpread;
  // The cone of each pellet, radians.
  float spread;
  // Pellets of a car's shot come from its catalogue record; an enemy fires
  // `enemyPellets` each volley.
  bool pelletsFromRecord;
  int32_t enemyPellets;
  // One cartridge case per pellet.
  bool casing;
};

// The row of a weapon name, or null for a name that fires nothing.
const CPWeaponKind* FindWeaponKind(const std::string& name);
// The firing family of a weapon name; WEAPON_NONE without a row.
EWeaponKind WeaponKindOf(const std::string& name);
// Every row, in the table's order.
std::span<const CPWeaponKind> WeaponKinds();
// The panel's crosshair for a family ("bullet", "rocket", "plazma",
// "shotgun"); null for a family that leaves the crosshair as it is.
const char* WeaponCrosshair(int32_t family);

// (0, 1, 0) spread at random within the cone about z, spun at random about y,
// then turned by the rotation about `axis` by `angle`: a pellet's direction.
PVector3 WeaponSpread(float cone, const PVector3& axis, float angle);
// A pellet's direction within the cone about the aim direction (unit length).
PVector3 WeaponSpreadAbout(float cone, const PVector3& aim);
