#include "world/PCarRoster.h"

namespace {

const std::array<CPCarModel, 6> kRoster = {{
    {kCarAudi, "audi_tt", ECarSide::kDark, {kCarGaz, kCarBmw, kCarUaz, kCarVolkswagen, kCarZil}},
    {kCarUaz, "uaz_469", ECarSide::kLight, {kCarBmw, kCarGaz, kCarAudi, kCarZil, kCarVolkswagen}},
    {kCarGaz, "gaz_z110", ECarSide::kLight, {kCarAudi, kCarZil, kCarVolkswagen, kCarUaz, kCarBmw}},
    {kCarVolkswagen, "volk_t", ECarSide::kDark, {kCarGaz, kCarBmw, kCarZil, kCarAudi, kCarUaz}},
    {kCarBmw, "bmw_i745", ECarSide::kDark, {kCarZil, kCarAudi, kCarUaz, kCarVolkswagen, kCarGaz}},
    {kCarZil, "zil_130", ECarSide::kLight, {kCarBmw, kCarGaz, kCarVolkswagen, kCarUaz, kCarAudi}},
}};

}  // namespace

const std::array<CPCarModel, 6>& GetCarRoster() {
  return kRoster;
}

const CPCarModel* FindCarModel(std::string_view key) {
  for (const CPCarModel& model : kRoster) {
    if (key == model.key) {
      return &model;
    }
  }
  return nullptr;
}

const CPCarModel* FindCarModelByDisplayKey(std::string_view displayKey) {
  for (const CPCarModel& model : kRoster) {
    if (displayKey == model.displayKey) {
      return &model;
    }
  }
  return nullptr;
}

ECarSide CarSide(std::string_view key) {
  const CPCarModel* model = FindCarModel(key);
  return model ? model->side : ECarSide::kNone;
}
