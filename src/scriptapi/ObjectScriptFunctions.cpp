/*
 * Lua C functions that act on game objects reached through script handles: placing them, finding
 * children and parents, showing, colliding, animating, activating, loading and queueing them for
 * drawing, plus the screen fade and interface button locks. Each one resolves argument 1 through
 * ScriptObject and does nothing, or pushes a null handle, when the lookup fails. LoadRenderObject
 * is the only function that creates an object: it loads through the object loader, hands the
 * result to the script object store, and returns a handle. ObjectScriptFunctions hands out the
 * null-terminated table.
 */
#include "scriptapi/ObjectScriptFunctions.h"

#include <string>
#include <vector>

#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/script/ScriptValues.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/ScriptObjectStore.h"
#include "ui/PInterface.h"
#include "world/PObjectLoader.h"

namespace {

// A failed lookup answers null, which every caller checks before using the object.
CPGameObject* GameObject(lua_State* L, int index) {
  return ScriptObject<CPGameObject>(L, index);
}

int SetPTransformation(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  if (!object) {
    return 0;
  }
  // Arguments are (object, x, y, z, yaw, pitch, roll); missing numbers are read by ScriptFloat.
  const PMatrix rotation =
      MatrixRotationYawPitchRoll(ScriptFloat(L, 5), ScriptFloat(L, 6), ScriptFloat(L, 7));
  const PMatrix translation =
      MatrixTranslation(ScriptFloat(L, 2), ScriptFloat(L, 3), ScriptFloat(L, 4));
  // Rotation is the left factor of the product and translation the right; the result replaces the
  // parent matrix and UpdateTransform then applies it.
  object->SetParentMatrix(MatrixMultiply(rotation, translation));
  object->UpdateTransform();
  return 0;
}

int GetChildObject(lua_State* L) {
  size_t size = 0;
  // The string is read before the object lookup and with its length, so a name containing NUL
  // bytes is matched in full.
  const char* text = ScriptCheckString(L, 2, &size);
  const void* found = nullptr;
  if (CPGameObject* object = GameObject(L, 1)) {
    const std::string name(text, size);
    std::vector<CPSmartPtr<CPGameObject>> objects;
    object->CollectObjects(objects);
    // The first object in CollectObjects order with an equal name wins; null entries are skipped
    // and a miss pushes a null handle.
    for (const CPSmartPtr<CPGameObject>& candidate : objects) {
      if (candidate && candidate->GetName() == name) {
        found = GetObjectHandle(candidate.Get());
        break;
      }
    }
  }
  PushHandle(L, found);
  return 1;
}

int SetVisible(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    object->SetVisible(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int SetCollision(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    object->SetCollision(lua_toboolean(L, 2) != 0);
  }
  return 0;
}

int LoadRenderObject(lua_State* L) {
  // This runs before any argument is read or anything is loaded.
  CheckScriptObjectRoom(L, "LoadRenderObject");
  size_t size = 0;
  const char* text = ScriptCheckString(L, 1, &size);
  ScriptCheckNumber(L, 2);
  // ScriptCheckNumber runs on argument 2 before ScriptInt reads the layer.
  const int32_t layer = ScriptInt(L, 2);
  CPObjectLoader* loader = CPObjectLoader::Instance();
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  CPGameObject* object = nullptr;
  // Without the loader or the store nothing is loaded and a null handle is pushed.
  if (loader && store) {
    object = loader->Load(std::string(text, size), layer).Get();
    store->Keep(object);
  }
  // The returned handle's object gets one AddRef here, separate from the store's Keep.
  if (object) {
    object->AddRef();
  }
  PushObjectHandle(L, object);
  return 1;
}

int DrawDynamicObject(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  CPRender* render = GetRender();
  if (!object || !render) {
    return 0;
  }
  // An object is queued only when the renderer has a render block; AddObjectTree takes the object
  // together with its tree.
  if (CPRenderBlock* block = render->GetRenderBlock().Get()) {
    block->AddObjectTree(object);
  }
  return 0;
}

int SetAnimation(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  // The name is required; without one there is nothing to play.
  if (!object || lua_type(L, 2) != LUA_TSTRING) {
    return 0;
  }
  // Arguments are (object, name, speed, loop, reportFrame, listener); an absent listener argument
  // gives a null listener.
  CPAnimationRequest request;
  request.name = lua_tostring(L, 2);
  request.speed = ScriptFloat(L, 3);
  request.loop = ScriptInt(L, 4);
  request.reportFrame = ScriptInt(L, 5);
  request.listener = ScriptObject<CPObject>(L, 6);
  request.startOffset = 0;
  object->PlayAnimation(request, false);
  return 0;
}

int GetParentObject(lua_State* L) {
  CPGameObject* object = GameObject(L, 1);
  // A root object or a failed lookup pushes a null handle.
  PushObjectHandle(L, object ? object->GetParent().Get() : nullptr);
  return 1;
}

int ActivateObject(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    // Argument 2 is passed to Activate as an integer.
    object->Activate(ScriptInt(L, 2));
  }
  return 0;
}

int DeactivateObject(lua_State* L) {
  if (CPGameObject* object = GameObject(L, 1)) {
    object->Deactivate();
  }
  return 0;
}

int SetFade(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->SetFade(ScriptFloat(L, 1));
  }
  return 0;
}

// The screen of argument 1 and the button name of argument 2; a name that is
// no string names no button.
CPInterface* ButtonScreen(lua_State* L, std::string& name) {
  // The out-parameter is filled only when both the screen and the string exist, so callers use it
  // only on a non-null result.
  CPInterface* screen = ScriptObject<CPInterface>(L, 1);
  if (!screen || lua_type(L, 2) != LUA_TSTRING) {
    return nullptr;
  }
  size_t size = 0;
  // lua_tolstring with a length keeps any NUL bytes inside the button name.
  const char* text = lua_tolstring(L, 2, &size);
  name.assign(text, size);
  return screen;
}

int LockButton(lua_State* L) {
  std::string name;
  if (CPInterface* screen = ButtonScreen(L, name)) {
    screen->LockButton(name);
  }
  return 0;
}

int UnlockButton(lua_State* L) {
  std::string name;
  if (CPInterface* screen = ButtonScreen(L, name)) {
    screen->UnlockButton(name);
  }
  return 0;
}

// The final null pair ends the table.
const luaL_Reg kFunctions[] = {
    {"SetPTransformation", SetPTransformation},
    {"GetChildObject", GetChildObject},
    {"SetVisible", SetVisible},
    {"SetCollision", SetCollision},
    {"LoadRenderObject", LoadRenderObject},
    {"DrawDynamicObject", DrawDynamicObject},
    {"SetAnimation", SetAnimation},
    {"GetParentObject", GetParentObject},
    {"ActivateObject", ActivateObject},
    {"DeactivateObject", DeactivateObject},
    {"SetFade", SetFade},
    {"LockButton", LockButton},
    {"UnlockButton", UnlockButton},
    {nullptr, nullptr},
};

}  // namespace

// The array is static, so the pointer stays valid for the program's lifetime.
const luaL_Reg* ObjectScriptFunctions() {
  return kFunctions;
}
