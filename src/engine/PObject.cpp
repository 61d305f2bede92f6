#include "engine/PObject.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Allocated on first use and never destroyed, so objects with static storage
// duration can still unregister during process exit.
std::unordered_map<uint64_t, CPObject*>& Registry() {
  static auto* registry = new std::unordered_map<uint64_t, CPObject*>();
  return *registry;
}

std::vector<CPObject*>& DeferredDeletes() {
  static auto* list = new std::vector<CPObject*>();
  return *list;
}

uint64_t g_lastSerial = 0;

}  // namespace

CPObject::CPObject() : m_serial(++g_lastSerial) {
  Registry().emplace(m_serial, this);
}

CPObject::CPObject(const CPObject&) : CPObject() {}

CPObject::~CPObject() {
  Registry().erase(m_serial);
  // An object deleted by its owner before the flush leaves the queue.
  auto& deferred = DeferredDeletes();
  deferred.erase(std::remove(deferred.begin(), deferred.end(), this), deferred.end());
}

CPObject* FindLiveSerial(uint64_t serial) {
  if (serial == 0) {
    return nullptr;
  }
  auto& registry = Registry();
  const auto it = registry.find(serial);
  return it == registry.end() ? nullptr : it->second;
}

void* GetObjectHandle(const CPObject* object) {
  return object ? reinterpret_cast<void*>(static_cast<uintptr_t>(object->GetSerial())) : nullptr;
}

size_t GetLiveObjectCount() {
  return Registry().size();
}

void DeferDelete(CPObject* object) {
  auto& deferred = DeferredDeletes();
  if (object && std::find(deferred.begin(), deferred.end(), object) == deferred.end()) {
    deferred.push_back(object);
  }
}

void FlushDeferredDeletes() {
  auto& deferred = DeferredDeletes();
  // Deleting may queue more objects; each destructor takes itself off the list.
  while (!deferred.empty()) {
    delete deferred.back();
  }
}

void ReleaseObjectLists() {
  FlushDeferredDeletes();
  Registry().clear();
}
