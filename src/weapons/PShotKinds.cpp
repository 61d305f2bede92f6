#include "weapons/PShotKinds.h"

#include "weapons/PTrasserShot.h"

namespace {

template <class Kind>
CPShot* Make(const std::string& prototypeName) {
  return new Kind(prototypeName);
}

const CPShotKind kKinds[] = {
    {"simple", "CPSimpleShot", nullptr},
    {"s_explosion", "CPSExplosionShot", nullptr},
    {"s_explosion1", "CPSExplosionShot", nullptr},
    {"g_explosion", "CPGExplosionShot", nullptr},
    {"rocket", "CPRocketShot", nullptr},
    {"s_rocket", "CPSRocketShot", nullptr},
    {"trasser", "CPTrasserShot", &Make<CPTrasserShot>},
    {"gauss", "CPGaussShot", nullptr},
    {"gib", "CPGibShot", nullptr},
    {"gib1", "CPGib1Shot", nullptr},
    {"plazma", "CPPlazmaShot", nullptr},
    {"s_plazma", "CPSPlazmaShot", nullptr},
    {"sparks", "CPSparksShot", nullptr},
    {"blood", "CPSplashShot", nullptr},
    {"oil", "CPSplashShot", nullptr},
    {"alien", "CPSplashShot", nullptr},
    {"mine", "CPMineShot", nullptr},
    {"emp", "CPEmpShot", nullptr},
    {"bonus", "CPBonusShot", nullptr},
    {"super", "CPSuperShot", nullptr},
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
