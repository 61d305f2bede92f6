// The game's script functions that move, turn, push, find, copy, animate and
// ray-test scene objects. They stand in the first game table among the
// player's and the vehicles' functions (VehicleScriptFunctions.cpp lists them
// in their order):
// "CrossPlayerRay"(ox, oy, oz, dx, dy, dz) -> clear, x, y, z;
// "CrossInterfaceRay"(sx, sy) -> hit, object, gx, gy, 0;
// "GetObjectSpeed"(object) -> speed of its rigid body (0 without one);
// "SetPosition"(object, x, y, z), "SetRotation"(object, ax, ay, az);
// "GetPosition"(object) -> x, y, z; "GetBBoxInfo"(object) -> the cull box's
// centre, minimum and maximum (nothing for a missing object);
// "ApplyImpulse"(car, ix, iy, iz); "Clone"(object) -> a copy the script
// object store keeps; "FindObject"(object, name) -> the descendant;
// "SetObjectVisible"(object, on); "StartAnimation"(object, name, loop,
// listener); "IsRigid"(object); "Jump"(object, ix, iy, iz).
//
// A handle that names no live object of the expected class is a missing
// object: the call does nothing, or answers as the table above says.
#pragma once

struct lua_State;

namespace scriptfn {

int CrossPlayerRay(lua_State* L);
int CrossInterfaceRay(lua_State* L);
int GetObjectSpeed(lua_State* L);
int SetPosition(lua_State* L);
int GetPosition(lua_State* L);
int SetRotation(lua_State* L);
int GetBBoxInfo(lua_State* L);
int ApplyImpulse(lua_State* L);
int Clone(lua_State* L);
int FindObject(lua_State* L);
int SetObjectVisible(lua_State* L);
int StartAnimation(lua_State* L);
int IsRigid(lua_State* L);
int Jump(lua_State* L);

}  // namespace scriptfn
