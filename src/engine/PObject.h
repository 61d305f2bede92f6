// Root of every engine and game object that others hold references to.
//
// The reference counter is not an ownership count: Release sets it back to 0 and
// never frees. Objects are deleted only by their owner. Every live object is
// recorded in a process-wide registry under its serial, a 64-bit number given at
// construction and never reused; destruction unlinks it. Scripts see objects
// only as handles carrying the serial (GetObjectHandle), so a handle to a
// deleted object stays a missing object even when its address is reused.
// Each live object also holds a slot in a dense table of generations, which
// smart pointers check instead of looking the serial up: a slot's generation
// moves on when its object goes, so a stale pointer reads one array entry.
//
// Ownership rule: nothing calls into an object after its owner deleted it.
// Whoever keeps a pointer beyond the current call (a frame's submissions, the
// sound table, texture blocks, the kernel's task lists) keeps a CPSmartPtr,
// which reads as null and releases nothing once its object is gone; holders
// skip null entries. Objects others may still hold during a kernel pass are
// queued with DeferDelete and deleted at the end of the pass.
#pragma once

#include <cstddef>
#include <cstdint>

class CPRenderable;
class CPRenderObject;

class CPObject {
 public:
  CPObject();
  CPObject(const CPObject&);
  CPObject& operator=(const CPObject&) { return *this; }
  virtual ~CPObject();

  virtual void AddRef() { ++m_counter; }
  virtual void Release() { m_counter = 0; }
  // Byte size of the concrete object.
  virtual uint32_t GetSize() const = 0;
  // The class name, for some classes followed by "-" or " - " and the object's name.
  virtual const char* GetClassName() const = 0;
  // The object as a renderable and as a mesh, or null: answered by those
  // classes themselves, so that a scene object given a visual (every copy of
  // a shot, several a launch) needs no dynamic_cast.
  virtual CPRenderable* AsRenderable() { return nullptr; }
  virtual CPRenderObject* AsMesh() { return nullptr; }

  int32_t GetCounter() const { return m_counter; }
  // Unique in the process; never 0.
  uint64_t GetSerial() const { return m_serial; }
  // What a smart pointer keeps to tell, in one read, whether the object is
  // still alive (IsLiveTicket): its slot and the slot's generation now.
  uint64_t GetTicket() const;

 private:
  int32_t m_counter = 0;
  uint32_t m_slot;
  uint64_t m_serial;
};

// The generation of every registry slot, indexed by slot (engine-internal:
// read it through IsLiveTicket). Main thread only.
extern const uint32_t* g_objectSlotGenerations;

// True while the object the ticket was taken from has not been destroyed
// (nor the registry emptied).
inline bool IsLiveTicket(uint64_t ticket) {
  return g_objectSlotGenerations[ticket >> 32] == static_cast<uint32_t>(ticket);
}

// The live object with this serial, or null (0, deleted, or never made).
CPObject* FindLiveSerial(uint64_t serial);
inline bool IsLiveSerial(uint64_t serial) {
  return FindLiveSerial(serial) != nullptr;
}

// The handle scripts hold for an object: its serial in a pointer-sized value
// (light userdata, or "%llu" in commands). Null for null.
void* GetObjectHandle(const CPObject* object);
// The serial a handle carries.
inline uint64_t HandleSerial(const void* handle) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
// True while the object a handle names has not been destroyed.
inline bool IsLiveObject(const void* handle) {
  return IsLiveSerial(HandleSerial(handle));
}
// An object pointer is no handle: keep a CPSmartPtr and ask it instead.
bool IsLiveObject(const CPObject* object) = delete;
// The live object a handle names, or null.
inline CPObject* FindLiveObjectBase(const void* handle) {
  return FindLiveSerial(HandleSerial(handle));
}

// The object a script-supplied handle names when it is alive and of class T, else null.
template <class T>
T* FindLiveObject(const void* handle) {
  return dynamic_cast<T*>(FindLiveObjectBase(handle));
}

// Deletes every object queued for deferred deletion and empties the queue.
void FlushDeferredDeletes();
// Queues an object to be deleted by the next FlushDeferredDeletes.
void DeferDelete(CPObject* object);
// FlushDeferredDeletes, then empties the registry; deletes no registered object.
// Harmless to call twice.
void ReleaseObjectLists();
// Number of objects in the registry (for leak checks in tests).
size_t GetLiveObjectCount();
