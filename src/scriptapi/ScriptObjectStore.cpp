/*
 * Keeps the game objects and the one camera that script functions create, and deletes them all
 * when the store itself is deleted. The constructor records the instance that
 * CheckScriptObjectRoom reads. The destructor clears that record only if it still points here.
 * HasRoom limits how many live objects the scripts may hold.
 */
#include "scriptapi/ScriptObjectStore.h"

#include <lua.hpp>

CScriptObjectStore* CScriptObjectStore::s_instance = nullptr;

CScriptObjectStore::CScriptObjectStore() {
  s_instance = this;
}

CScriptObjectStore::~CScriptObjectStore() {
  if (s_instance == this) {
    s_instance = nullptr;
  }
  // A model's children go with their root; one already gone reads as null.
  for (CPSmartPtr<CPGameObject>& object : m_objects) {
    CPGameObject* alive = object.Get();
    // The slot is nulled before the delete, so it no longer refers to the object while that object
    // is destroyed. A child that its root already took with it reads as null, and deleting null
    // does nothing.
    object = nullptr;
    delete alive;
  }
}

void CScriptObjectStore::Keep(CPGameObject* object) {
  if (object) {
    m_objects.emplace_back(object);
  }
}

CPPerspectiveCamera* CScriptObjectStore::ReplaceCamera(
    std::unique_ptr<CPPerspectiveCamera> camera) {
  m_camera = std::move(camera);
  return m_camera.get();
}

bool CScriptObjectStore::HasRoom() {
  if (m_objects.size() < kMaxObjects) {
    return true;
  }
  // Dead entries are pruned only once the list is full. Example: 1024 entries with 10 dead shrink
  // to 1014, which leaves room again.
  std::erase_if(m_objects, [](const CPSmartPtr<CPGameObject>& object) { return !object; });
  return m_objects.size() < kMaxObjects;
}

void CheckScriptObjectRoom(lua_State* L, const char* function) {
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  if (store && !store->HasRoom()) {
    luaL_error(L, "%s: the scripts keep %d models, screens and copies, the most they may", function,
               int(CScriptObjectStore::kMaxObjects));
  }
}
