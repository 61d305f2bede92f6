// Root of every engine and game object that others hold references to.
//
// The reference counter is not an ownership count: Release sets it back to 0 and
// never frees. Objects are deleted only by their owner. Every live object is
// recorded in a process-wide registry so that handles coming from scripts can be
// checked before use (FindLiveObject); destruction unlinks the object.
#pragma once

#include <cstddef>
#include <cstdint>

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

  int32_t GetCounter() const { return m_counter; }

 private:
  int32_t m_counter = 0;
};

// True while an object constructed at this address has not been destroyed.
bool IsLiveObject(const void* address);
// The live object at this address, or null.
CPObject* FindLiveObjectBase(const void* address);

// The object at a script-supplied address when it is alive and of class T, else null.
template <class T>
T* FindLiveObject(const void* address) {
  return dynamic_cast<T*>(FindLiveObjectBase(address));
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
