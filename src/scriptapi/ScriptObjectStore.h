// What the script functions make on behalf of the scripts and own: the models
// "LoadRenderObject" and "CreateArrow" load, the interface screens
// "CreateInterface" makes, the copies "Clone" makes and the menu camera
// "SetDefaultCamera" makes.
// Scripts hold only handles and have no call that deletes a model or a
// screen, so the store keeps every one until it is deleted itself; the shell makes
// it before the scripts run and deletes it after the script manager and
// before the renderer, the object loader and the material manager. Without a
// store "LoadRenderObject" and "CreateArrow" load nothing, "CreateInterface"
// makes no screen and "SetDefaultCamera" makes no camera. It keeps at most
// kMaxObjects live models, screens and copies: past that the functions that
// make one raise a script error. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "Render/PBaseCamera.h"
#include "engine/PSmartPtr.h"
#include "world/PGameObject.h"

struct lua_State;

class CScriptObjectStore {
 public:
  // What the scripts may keep at once: the demo's make fifteen, a game's
  // menus and level models a few dozen.
  static constexpr size_t kMaxObjects = 1024;

  CScriptObjectStore();
  // Deletes every kept model that is still alive, and the camera.
  ~CScriptObjectStore();
  CScriptObjectStore(const CScriptObjectStore&) = delete;
  CScriptObjectStore& operator=(const CScriptObjectStore&) = delete;

  static CScriptObjectStore* Instance() { return s_instance; }

  // Takes over a loaded root or a screen (and with it its tree).
  void Keep(CPGameObject* object);
  size_t GetObjectCount() const { return m_objects.size(); }
  // False while kMaxObjects kept objects are alive (those already gone are
  // forgotten first).
  bool HasRoom();

  // Makes the camera the store's camera and deletes the previous one; the
  // caller has moved every user of the previous camera on to the new one.
  CPPerspectiveCamera* ReplaceCamera(std::unique_ptr<CPPerspectiveCamera> camera);
  CPPerspectiveCamera* GetCamera() const { return m_camera.get(); }

 private:
  static CScriptObjectStore* s_instance;

  std::vector<CPSmartPtr<CPGameObject>> m_objects;
  std::unique_ptr<CPPerspectiveCamera> m_camera;
};

// The script error of the function when the store has no room ("<function>:
// the scripts keep 1024 models, screens and copies, the most they may");
// returns while it has room or there is no store. Called before the function
// holds anything that needs its destructor: the error does not return.
void CheckScriptObjectRoom(lua_State* L, const char* function);
