#include "engine/PObject.h"

#include <unordered_set>
#include <vector>

namespace {

// Allocated on first use and never destroyed, so objects with static storage
// duration can still unregister during process exit.
std::unordered_set<CPObject*>& Registry() {
  static auto* registry = new std::unordered_set<CPObject*>();
  return *registry;
}

std::vector<CPObject*>& DeferredDeletes() {
  static auto* list = new std::vector<CPObject*>();
  return *list;
}

}  // namespace

CPObject::CPObject() {
  Registry().insert(this);
}

CPObject::CPObject(const CPObject&) : CPObject() {}

CPObject::~CPObject() {
  Registry().erase(this);
}

bool IsLiveObject(const void* address) {
  return FindLiveObjectBase(address) != nullptr;
}

CPObject* FindLiveObjectBase(const void* address) {
  // Compared as an address only: a stale pointer is never dereferenced.
  auto& registry = Registry();
  const auto it = registry.find(static_cast<CPObject*>(const_cast<void*>(address)));
  return it == registry.end() ? nullptr : *it;
}

size_t GetLiveObjectCount() {
  return Registry().size();
}

void DeferDelete(CPObject* object) {
  if (object) {
    DeferredDeletes().push_back(object);
  }
}

void FlushDeferredDeletes() {
  std::vector<CPObject*> pending;
  pending.swap(DeferredDeletes());
  for (CPObject* object : pending) {
    delete object;
  }
}

void ReleaseObjectLists() {
  FlushDeferredDeletes();
  Registry().clear();
}
