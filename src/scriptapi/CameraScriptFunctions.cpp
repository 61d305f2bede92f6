/*
 * Implements the camera, view, light and blur script functions as Lua C functions and hands them
 * out as one null-terminated table. Each function looks up the level, the renderer or the script
 * object store at call time. When the one it needs is absent it does nothing or returns no values,
 * except ChangeGameCamera, which answers -1. The level camera functions work on the level's chase
 * camera. The two sun light functions share one mapping of fifteen script numbers onto light
 * fields, so reading and writing use the same order.
 */
#include "scriptapi/CameraScriptFunctions.h"

#include <array>
#include <memory>

#include "Render/PBaseCamera.h"
#include "Render/PRender.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "platform/Random.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/ScriptObjectStore.h"

namespace {

constexpr float kDefaultFov = 1.2217305f;  // 70 degrees
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 1000.0f;
// SetCamera picks one of these two tilts, the shallow one on about one draw in four.
constexpr float kLowTilt = -0.2617994f;  // -15 degrees
constexpr float kTopTilt = -1.5707964f;  // straight down

// The level's chase camera; null without a level or camera.
CPCamera* ChaseCamera() {
  CPLevel* level = GetLevel();
  return level ? level->GetCameraObject() : nullptr;
}

int SetDefaultCamera(lua_State*) {
  CPRender* render = GetRender();
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  if (!render || !store) {
    return 0;
  }
  // Update runs after every other setting, so whatever it derives sees the final fov, clip planes
  // and orientation.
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

int SetCameraPos(lua_State* L) {
  // A missing level or camera makes this a no-op; the script gets no return value either way.
  if (CPCamera* camera = ChaseCamera()) {
    camera->SetFocus(ScriptVector(L, 1));
  }
  return 0;
}

int SetCameraZAngle(lua_State* L) {
  if (CPCamera* camera = ChaseCamera()) {
    camera->SetYaw(ScriptFloat(L, 1));
  }
  return 0;
}

// "SetCamera"(orbit): the camera starts orbiting the car (true) or following
// it (false), with a new orbit direction and a tilt drawn at random; nothing
// when the behaviour does not change.
int SetCamera(lua_State* L) {
  CPLevel* level = GetLevel();
  CPCamera* camera = ChaseCamera();
  // Any truthy argument gives behaviour 1 and nil or false gives 0, so the comparison below only
  // ever sees those two values.
  const int32_t behaviour = lua_toboolean(L, 1) ? 1 : 0;
  // A non-null chase camera implies a level, so level is only dereferenced when it exists.
  // Repeating the current behaviour leaves the clock, orbit sign and tilt untouched.
  if (!camera || level->GetCameraBehaviour() == behaviour) {
    return 0;
  }
  level->SetCameraBehaviour(behaviour);
  level->SetLevelClock(0);
  // An even draw gives orbit sign -1, an odd one +1.
  level->SetOrbitSign(Rand() % 2 == 0 ? -1.0f : 1.0f);
  // Only the follow behaviour resets the yaw, to the level's heading; orbiting keeps the current
  // yaw.
  if (behaviour == 0) {
    camera->SetYaw(level->GetHeading());
  }
  // Draws divisible by 4 give the -15 degree tilt; all others look straight down.
  camera->SetTilt(Rand() % 4 == 0 ? kLowTilt : kTopTilt);
  return 0;
}

int ChangeGameCamera(lua_State* L) {
  CPLevel* level = GetLevel();
  if (!level) {
    // -1 tells the script there was no level whose mode could change.
    lua_pushnumber(L, -1);
    return 1;
  }
  // Modes cycle 0, 1, 2, 0: mode 2 becomes 0, and any mode above 2 also falls back to 0.
  const int mode = level->GetCameraMode() >= 2 ? 0 : level->GetCameraMode() + 1;
  level->SetCameraMode(mode);
  lua_pushnumber(L, mode);
  return 1;
}

int SetCameraPlayer(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    // Truthy gives mode 1, otherwise 0; mode 2 is reached only through ChangeGameCamera.
    level->SetCameraMode(lua_toboolean(L, 1) ? 1 : 0);
  }
  return 0;
}

int GetCameraPlayer(lua_State* L) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  lua_pushnumber(L, level->GetCameraMode());
  return 1;
}

// "GetCameraPositions"() -> the view camera's eye, then the fixed camera's
// target or the chase camera's focus; nothing without a level.
int GetCameraPositions(lua_State* L) {
  CPLevel* level = GetLevel();
  CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  if (!camera) {
    return 0;
  }
  // Each vector goes out as three numbers, so the two vectors make the six values returned.
  ScriptPushVector(L, camera->GetViewCamera()->GetEye());
  ScriptPushVector(L, camera->IsFixed() ? camera->GetFixedTarget() : camera->GetFocus());
  return 6;
}

int GetCameraZAngle(lua_State* L) {
  const CPCamera* camera = ChaseCamera();
  if (!camera) {
    return 0;
  }
  lua_pushnumber(L, camera->GetYaw());
  return 1;
}

int SetFOV(lua_State* L) {
  CPLevel* level = GetLevel();
  if (CPCamera* camera = level ? level->GetCameraObject() : nullptr) {
    camera->SetFieldOfView(ScriptFloat(L, 1));
  }
  return 0;
}

// The "fov" of the car description's "camera" (1) or "camera2" (2) element.
int PushFov(lua_State* L, int settings) {
  const CPLevel* level = GetLevel();
  if (!level) {
    return 0;
  }
  // settings is kCameraSettings1 or kCameraSettings2, as passed by GetFov1 and GetFov2.
  lua_pushnumber(L, level->GetCameraSettings(settings).fov);
  return 1;
}

int GetFov1(lua_State* L) {
  return PushFov(L, kCameraSettings1);
}

int GetFov2(lua_State* L) {
  return PushFov(L, kCameraSettings2);
}

int SetMotionBlur(lua_State* L) {
  if (CPRender* render = GetRender()) {
    const float amount = ScriptFloat(L, 1);
    // Any non-zero amount, negative ones included, turns the blur on and is stored as the amount;
    // exactly 0 turns it off and stores 0.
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

int SetLensFlare(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    // The script vector is scaled by ten before the level gets it: (1, 2, 3) becomes (10, 20, 30).
    level->SetLensFlare(ScriptVector(L, 1) * 10.0f);
  }
  return 0;
}

// The sun light's fifteen numbers in script order: diffuse, specular and
// ambient red, green, blue and alpha, then the direction.
std::array<float*, 15> SunLightValues(PLight& light) {
  // The pointers aim into the level's own light, so writes through them change the level's sun
  // light directly; GetLight and SetLight both rely on this one order.
  return {&light.diffuse.r,   &light.diffuse.g,   &light.diffuse.b,  &light.diffuse.a,
          &light.specular.r,  &light.specular.g,  &light.specular.b, &light.specular.a,
          &light.ambient.r,   &light.ambient.g,   &light.ambient.b,  &light.ambient.a,
          &light.direction.x, &light.direction.y, &light.direction.z};
}

int GetLight(lua_State* L) {
  CPLevel* level = GetLevel();
  // lua_checkstack makes room for the fifteen pushes; when room cannot be had, nothing is pushed.
  if (!level || !lua_checkstack(L, 15)) {
    return 0;
  }
  for (const float* value : SunLightValues(level->GetSunLight())) {
    lua_pushnumber(L, *value);
  }
  return 15;
}

int SetLight(lua_State* L) {
  if (CPLevel* level = GetLevel()) {
    int index = 1;
    // Argument 1 goes to diffuse red and argument 15 to direction z, each read through
    // ScriptFloat.
    for (float* value : SunLightValues(level->GetSunLight())) {
      *value = ScriptFloat(L, index++);
    }
  }
  return 0;
}

int SetLightCoeff(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->SetLightIntensity(ScriptFloat(L, 1));
  }
  return 0;
}

// The entries appear in the order the game registers them; the final null pair ends the table and
// must stay last.
const luaL_Reg kFunctions[] = {
    {"SetDefaultCamera", SetDefaultCamera},
    {"SetCameraPos", SetCameraPos},
    {"SetCameraZAngle", SetCameraZAngle},
    {"SetCamera", SetCamera},
    {"ChangeGameCamera", ChangeGameCamera},
    {"SetCameraPlayer", SetCameraPlayer},
    {"GetCameraPlayer", GetCameraPlayer},
    {"GetCameraPositions", GetCameraPositions},
    {"GetCameraZAngle", GetCameraZAngle},
    {"SetFOV", SetFOV},
    {"GetFov1", GetFov1},
    {"GetFov2", GetFov2},
    {"SetMotionBlur", SetMotionBlur},
    {"SetRadialBlur", SetRadialBlur},
    {"SetLensFlare", SetLensFlare},
    {"GetLight", GetLight},
    {"SetLight", SetLight},
    {"SetLightCoeff", SetLightCoeff},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* CameraScriptFunctions() {
  return kFunctions;
}
