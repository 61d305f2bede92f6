#include "weapons/PShotKinds.h"

#include "weapons/PBonusShot.h"
#include "weapons/PEmpShot.h"
#include "weapons/PGaussShot.h"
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

template <uint8_t Variant>
CPShot* MakeExplosion(const std::string& prototypeName) {
  return new CPSExplosionShot(prototypeName, Variant);
}

const CPShotKind kKinds[] = {
    {"simple", "CPSimpleShot", &Make<CPSimpleShot>},
    {"s_explosion", "CPSExplosionShot", &MakeExplosion<0>},
    {"s_explosion1", "CPSExplosionShot", &MakeExplosion<1>},
    {"g_explosion", "CPGExplosionShot", nullptr},
    {"rocket", "CPRocketShot", &Make<CPRocketShot>},
    {"s_rocket", "CPSRocketShot", &Make<CPSRocketShot>},
    {"trasser", "CPTrasserShot", &Make<CPTrasserShot>},
    {"gauss", "CPGaussShot", &Make<CPGaussShot>},
    {"gib", "CPGibShot", nullptr},
    {"gib1", "CPGib1Shot", nullptr},
    {"plazma", "CPPlazmaShot", &Make<CPPlazmaShot>},
    {"s_plazma", "CPSPlazmaShot", &Make<CPSPlazmaShot>},
    {"sparks", "CPSparksShot", &Make<CPSparksShot>},
    {"blood", "CPSplashShot", &Make<CPSplashShot>},
    {"oil", "CPSplashShot", &Make<CPSplashShot>},
    {"alien", "CPSplashShot", &Make<CPSplashShot>},
    {"mine", "CPMineShot", &Make<CPMineShot>},
    {"emp", "CPEmpShot", &Make<CPEmpShot>},
    {"bonus", "CPBonusShot", &Make<CPBonusShot>},
    {"super", "CPSuperShot", &Make<CPSuperShot>},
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
