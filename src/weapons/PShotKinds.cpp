/*
 * Maps each kind word of the weapons file to a maker that builds an empty shot of its class for a
 * prototype name, and FindShotKind scans the table in order and returns the first entry whose word
 * matches. Several words share a class: "blood", "oil" and "alien" all make a CPSplashShot, and
 * the two surface explosions differ only in the variant byte.
 */
#include "weapons/PShotKinds.h"

#include "weapons/PBonusShot.h"
#include "weapons/PEmpShot.h"
#include "weapons/PGExplosionShot.h"
#include "weapons/PGaussShot.h"
#include "weapons/PGibShot.h"
#include "weapons/PMineShot.h"
#include "weapons/PPlazmaShot.h"
#include "weapons/PRocketShot.h"
#include "weapons/PSExplosionShot.h"
#include "weapons/PSPlazmaShot.h"
#include "weapons/PSimpleShot.h"
#include "weapons/PSparksShot.h"
#include "weapons/PSplashShot.h"
#include "weapons/PSuperShot.h"
#include "weapons/PTrasserShot.h"

namespace {

template <class Kind>
CPShot* Make(const std::string& prototypeName) {
  return new Kind(prototypeName);
}

// The variant is a template argument, so each explosion word gets a plain function that matches
// the table's maker pointer.
template <uint8_t Variant>
CPShot* MakeExplosion(const std::string& prototypeName) {
  return new CPSExplosionShot(prototypeName, Variant);
}

const CPShotKind kKinds[] = {
    {"simple", &Make<CPSimpleShot>},     {"s_explosion", &MakeExplosion<0>},
    {"s_explosion1", &MakeExplosion<1>}, {"g_explosion", &Make<CPGExplosionShot>},
    {"rocket", &Make<CPRocketShot>},     {"s_rocket", &Make<CPSRocketShot>},
    {"trasser", &Make<CPTrasserShot>},   {"gauss", &Make<CPGaussShot>},
    {"gib", &Make<CPGibShot>},           {"gib1", &Make<CPGib1Shot>},
    {"plazma", &Make<CPPlazmaShot>},     {"s_plazma", &Make<CPSPlazmaShot>},
    {"sparks", &Make<CPSparksShot>},     {"blood", &Make<CPSplashShot>},
    {"oil", &Make<CPSplashShot>},        {"alien", &Make<CPSplashShot>},
    {"mine", &Make<CPMineShot>},         {"emp", &Make<CPEmpShot>},
    {"bonus", &Make<CPBonusShot>},       {"super", &Make<CPSuperShot>},
};

}  // namespace

const CPShotKind* FindShotKind(const std::string& word) {
  for (const CPShotKind& kind : kKinds) {
    if (word == kind.word) {
      return &kind;
    }
  }
  return nullptr;
}
