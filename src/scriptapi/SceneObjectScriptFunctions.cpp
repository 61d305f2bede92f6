/*
 * Script functions over scene objects. The object functions resolve their first argument with
 * ScriptObject, as a CPGameObject or, for ApplyImpulse, a CPVehicle, and they do nothing or answer
 * defaults when the handle misses. The ray functions test against the level; speed, rigidity and
 * jumps go through the object's physic data, and GetObjectSpeed also asks the physics simulator.
 * Clone hands its copies to CScriptObjectStore.
 */
#include "scriptapi/SceneObjectScriptFunctions.h"

#include <cmath>
#include <string>

#include "engine/ObjectHandle.h"
#include "engine/script/ScriptValues.h"
#include "level/PCamera.h"
#include "level/PLevel.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/ScriptObjectStore.h"
#include "vehicles/PPhysics.h"
#include "vehicles/PVehicle.h"
#include "world/PPhysicData.h"

namespace scriptfn {

namespace {

constexpr float kInterfaceRayLength = 100000;
// A squared speed below this counts as still, so any speed under 0.001 reports 0.
constexpr float kStillSpeedSquared = 1e-6f;

bool IsFinite(const PVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

CPGameObject* GameObject(lua_State* L, int index) {
  return ScriptObject<CPGameObject>(L, index);
}

// The object's rigid body and the simulator it lives in; false without them.
bool RigidBody(const CPGameObject* object, IPhysicsSimulator** simulator, PBodyHandle* body) {
  const CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  CPPhysics* physics = GetPhysics();
  *simulator = physics ? physics->GetSimulator() : nullptr;
  *body = data ? data->GetRigidBody() : 0;
  // Both outputs are written even when this returns false; a nonzero body that the simulator no
  // longer knows counts as missing.
  return *simulator && *body && (*simulator)->IsBody(*body);
}

}  // namespace

int CrossPlayerRay(lua_State* L) {
  const PVector3 origin = ScriptVector(L, 1);
  const PVector3 vector = ScriptVector(L, 4);
  // Arguments 1 to 3 are the origin and 4 to 6 the ray's full extent, so the ray is as long as the
  // vector.
  const PVector3 unit = Vec3Normalize(vector);
  bool clear = false;
  // A ray that is not a number anywhere tests nothing, as without a level.
  CPLevel* level = GetLevel();
  if (level && IsFinite(origin) && IsFinite(vector)) {
    CPRay ray;
    ray.origin = origin;
    ray.direction = unit;
    ray.length = Vec3Length(vector);
    clear = !level->RayTest(ray);
  }
  lua_pushboolean(L, clear);
  // A clear ray answers the full vector and a blocked one the unit direction: (0, 0, 10) answers
  // 0, 0, 10 when clear and 0, 0, 1 when blocked.
  ScriptPushVector(L, clear ? vector : unit);
  return 4;
}

int CrossInterfaceRay(lua_State* L) {
  const float sx = ScriptFloat(L, 1);
  const float sy = ScriptFloat(L, 2);
  CPLevel* level = GetLevel();
  CPCamera* camera = level ? level->GetCameraObject() : nullptr;
  bool hit = false;
  const CPGameObject* object = nullptr;
  float gx = 0, gy = 0;
  if (camera) {
    const CPPerspectiveCamera& view = *camera->GetViewCamera();
    // sx and sy are screen fractions, turned into clip coordinates with y flipped: (0.5, 0.5)
    // gives (0, 0), and (0, 0) gives (-1, 1).
    const PVector4 clip(2 * sx - 1, 1 - 2 * sy, 1, 1);
    const PVector4 far = Vec4Transform(clip, view.GetViewProjectionInverse());
    const PVector3& eye = view.GetEye();
    // Dividing by w gives the world point at clip depth 1, and the direction runs from the eye to
    // that point.
    const PVector3 direction =
        Vec3Normalize(PVector3(far.x / far.w, far.y / far.w, far.z / far.w) - eye);
    if (IsFinite(direction) && IsFinite(eye)) {
      CPRay ray;
      ray.origin = eye;
      ray.direction = direction;
      ray.length = kInterfaceRayLength;
      hit = level->RayTestAll(ray);
      object = ray.hitObject;
    }
    // gx and gy are where the eye's line meets the plane z = 0, at t = -eye.z / direction.z; the
    // fifth answer is that point's z, which is 0.
    gx = eye.x - direction.x * eye.z / direction.z;
    gy = eye.y - direction.y * eye.z / direction.z;
  }
  lua_pushboolean(L, hit);
  PushObjectHandle(L, object);
  lua_pushnumber(L, gx);
  lua_pushnumber(L, gy);
  lua_pushnumber(L, 0);
  return 5;
}

int GetObjectSpeed(lua_State* L) {
  IPhysicsSimulator* simulator = nullptr;
  PBodyHandle body = 0;
  float speed = 0;
  if (RigidBody(GameObject(L, 1), &simulator, &body)) {
    const PVector3 velocity = simulator->GetVelocity(body);
    if (Vec3LengthSq(velocity) >= kStillSpeedSquared) {
      speed = Vec3Length(velocity);
    }
  }
  lua_pushnumber(L, speed);
  return 1;
}

int SetPosition(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    object->SetPosition(ScriptVector(L, 2));
    object->UpdateTransform();
  }
  return 0;
}

int GetPosition(lua_State* L) {
  const CPGameObject* object = GameObject(L, 1);
  if (!object) {
    return 0;
  }
  ScriptPushVector(L, object->GetPosition());
  return 3;
}

int SetRotation(lua_State* L) {
  // The angles are arguments 2 to 4, multiplied in the order X, Y, Z; with more than one nonzero
  // angle, a different order would give a different orientation.
  const PMatrix rotation = MatrixRotationX(ScriptFloat(L, 2)) * MatrixRotationY(ScriptFloat(L, 3)) *
                           MatrixRotationZ(ScriptFloat(L, 4));
  if (CPGameObject* object = GameObject(L, 1)) {
    object->SetOrientation(QuaternionRotationMatrix(rotation));
    object->UpdateTransform();
  }
  return 0;
}

int GetBBoxInfo(lua_State* L) {
  const CPGameObject* object = GameObject(L, 1);
  if (!object) {
    return 0;
  }
  const CPAxisBox& box = object->GetCullBox();
  ScriptPushVector(L, box.centre);
  ScriptPushVector(L, box.min);
  ScriptPushVector(L, box.max);
  return 9;
}

int ApplyImpulse(lua_State* L) {
  if (CPVehicle* car = ScriptObject<CPVehicle>(L, 1)) {
    // The impulse acts at the car's position and only vehicles qualify, whereas Jump accepts any
    // object with a rigid body.
    car->ApplyImpulse(car->GetPosition(), ScriptVector(L, 2));
  }
  return 0;
}

int Clone(lua_State* L) {
  CheckScriptObjectRoom(L, "Clone");
  const CPGameObject* source = GameObject(L, 1);
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  CPGameObject* copy = nullptr;
  // The store owns every copy, as it owns the loaded models: scripts have no
  // call that deletes one.
  if (source && store) {
    copy = new CPGameObject(source->GetName());
    copy->CopyFrom(*source);
    store->Keep(copy);
  }
  PushObjectHandle(L, copy);
  return 1;
}

int FindObject(lua_State* L) {
  size_t size = 0;
  // The name keeps its length so that NUL bytes stay part of it, and it is read before the object
  // is looked up.
  const char* text = ScriptCheckString(L, 2, &size);
  const CPGameObject* object = GameObject(L, 1);
  const CPGameObject* found = object ? object->FindChild(std::string(text, size)).Get() : nullptr;
  PushObjectHandle(L, found);
  return 1;
}

int SetObjectVisible(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    object->SetVisible(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int StartAnimation(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  std::string name;
  // The name is required; without one there is nothing to play.
  if (!object || lua_type(L, 2) != LUA_TSTRING || !ScriptString(L, 2, name)) {
    return 0;
  }
  CPAnimationRequest request;
  request.name = name;
  request.speed = 1.0f;
  request.loop = ScriptInt(L, 3);
  request.listener = ScriptObject<CPObject>(L, 4);
  object->PlayAnimation(request, false);
  return 0;
}

int IsRigid(lua_State* L) {
  const CPGameObject* object = GameObject(L, 1);
  const CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  // True for any nonzero rigid body, without asking the simulator as GetObjectSpeed does.
  lua_pushboolean(L, data && data->GetRigidBody());
  return 1;
}

int Jump(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  CPPhysicData* data = object ? object->GetPhysicData() : nullptr;
  if (data && data->GetRigidBody()) {
    data->ApplyImpulse(object->GetPosition(), ScriptVector(L, 2));
  }
  return 0;
}

}  // namespace scriptfn
