/*
 * Keeps every live device object in one list and walks it to pass on device loss and reset; each
 * object stores its own list position, so it can unlink itself in constant time.
 */
#include "Render/PDeviceObject.h"

namespace {

// Never destroyed, so objects that die during process exit can still unlink.
std::list<CPDeviceObject*>& Registry() {
  static auto* registry = new std::list<CPDeviceObject*>();
  return *registry;
}

template <class Call>
void Notify(Call call) {
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end();) {
    CPDeviceObject* object = *it;
    // The iterator moves past the object before the call, so an object that erases itself in its
    // handler leaves the walk on a valid node.
    ++it;
    call(object);
  }
}

}  // namespace

CPDeviceObject::CPDeviceObject() : m_node(Registry().insert(Registry().end(), this)) {}

CPDeviceObject::CPDeviceObject(const CPDeviceObject&)
    : m_node(Registry().insert(Registry().end(), this)) {}

CPDeviceObject::~CPDeviceObject() {
  Registry().erase(m_node);
}

void CPDeviceObject::NotifyLostDevice() {
  Notify([](CPDeviceObject* object) { object->OnLostDevice(); });
}

void CPDeviceObject::NotifyResetDevice() {
  Notify([](CPDeviceObject* object) { object->OnResetDevice(); });
}
