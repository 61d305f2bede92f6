#include "scriptapi/CameraScriptFunctions.h"

#include <memory>

#include "Render/PBaseCamera.h"
#include "Render/PRender.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/ScriptObjectStore.h"

namespace {

constexpr float kDefaultFov = 1.2217305f;  // 70 degrees
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 1000.0f;

int SetDefaultCamera(lua_State*) {
  CPRender* render = GetRender();
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  if (!render || !store) {
    return 0;
  }
  auto camera = std::make_unique<CPPerspectiveCamera>();
  camera->SetFov(kDefaultFov);
  camera->SetNear(kDefaultNear);
  camera->SetFar(kDefaultFar);
  camera->SetEye(PVector3(0, 0, 0));
  camera->SetTarget(PVector3(1, 0, 0));
  camera->SetUp(PVector3(0, 0, 1));
  camera->Update();
  // The layer takes the new camera before the store deletes the old one.
  render->SetLayerCamera(kDefaultCameraLayer, camera.get());
  store->ReplaceCamera(std::move(camera));
  return 0;
}

int ChangeGameCamera(lua_State* L) {
  CPLevel* level = GetLevel();
  if (!level) {
    lua_pushnumber(L, -1);
    return 1;
  }
  const int mode = level->GetCameraMode() >= 2 ? 0 : level->GetCameraMode() + 1;
  level->SetCameraMode(mode);
  lua_pushnumber(L, mode);
  return 1;
}

int SetCameraPlayer(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    level->SetCameraMode(lua_toboolean(L, 1) ? 1 : 0);
  }
  return 0;
}

// "GetCameraPositions"() -> the view camera's eye, then the fixed camera's
// target or the chase camera's focus; nothing without a level.
int GetCameraPositions(lua_State* L) {
  CPLevel* level = GetLevel();
  CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  if (!camera) {
    return 0;
  }
  ScriptPushVector(L, camera->GetViewCamera()->GetEye());
  ScriptPushVector(L, camera->IsFixed() ? camera->GetFixedTarget() : camera->GetFocus());
  return 6;
}

int SetFOV(lua_State* L) {
  CPLevel* level = GetLevel();
  if (CPCamera* camera = level ? level->GetCameraObject() : nullptr) {
    camera->SetFieldOfView(ScriptFloat(L, 1));
  }
  return 0;
}

int SetMotionBlur(lua_State* L) {
  if (CPRender* render = GetRender()) {
    const float amount = ScriptFloat(L, 1);
    render->SetMotionBlur(amount != 0 ? 1 : 0);
    render->SetMotionBlurAmount(amount != 0 ? amount : 0.0f);
  }
  return 0;
}

int SetRadialBlur(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->SetBlurAmount(ScriptFloat(L, 1));
  }
  return 0;
}

int SetLightCoeff(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->SetLightIntensity(ScriptFloat(L, 1));
  }
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"SetDefaultCamera", SetDefaultCamera},
    {"ChangeGameCamera", ChangeGameCamera},
    {"SetCameraPlayer", SetCameraPlayer},
    {"GetCameraPositions", GetCameraPositions},
    {"SetFOV", SetFOV},
    {"SetMotionBlur", SetMotionBlur},
    {"SetRadialBlur", SetRadialBlur},
    {"SetLightCoeff", SetLightCoeff},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* CameraScriptFunctions() {
  return kFunctions;
}
