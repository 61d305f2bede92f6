// Owners of device resources that a device reset destroys (dynamic buffers,
// effects) derive from CPDeviceObject. Every live object is in one registry,
// in the order the objects were made; the renderer's reset tells each of them
// "lost" before and "reset" after (CPRender::ResetDevice). Main thread only.
#pragma once

#include <list>

class CPDeviceObject {
 public:
  CPDeviceObject();
  // A copy is a registered object of its own.
  CPDeviceObject(const CPDeviceObject&);
  CPDeviceObject& operator=(const CPDeviceObject&) { return *this; }
  virtual ~CPDeviceObject();

  // Release everything the device reset destroys.
  virtual void OnLostDevice() = 0;
  // Make it again after a successful reset.
  virtual void OnResetDevice() = 0;

  // OnLostDevice / OnResetDevice on every live object, oldest first. Objects
  // made during the walk are told as well; an object may destroy itself.
  static void NotifyLostDevice();
  static void NotifyResetDevice();

 private:
  std::list<CPDeviceObject*>::iterator m_node;
};
