#include "scriptapi/ScriptObjectStore.h"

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
