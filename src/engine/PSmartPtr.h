// Intrusive pointer to a CPObject: one pointer wide, AddRef on taking an object,
// Release on letting it go. It never deletes: lifetime belongs to the owner.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/PObject.h"

template <class T>
class CPSmartPtr {
 public:
  CPSmartPtr() = default;
  CPSmartPtr(std::nullptr_t) {}
  CPSmartPtr(T* object) : m_object(object) { AddRefHeld(); }
  CPSmartPtr(const CPSmartPtr& other) : m_object(other.m_object) { AddRefHeld(); }
  template <class U>
  CPSmartPtr(const CPSmartPtr<U>& other) : m_object(other.Get()) {
    AddRefHeld();
  }
  ~CPSmartPtr() { ReleaseHeld(); }

  // Releases the held object first, then takes the new one, so assigning an
  // object to the pointer that holds it leaves its counter at 1.
  CPSmartPtr& operator=(T* object) {
    ReleaseHeld();
    m_object = object;
    AddRefHeld();
    return *this;
  }
  CPSmartPtr& operator=(const CPSmartPtr& other) { return *this = other.m_object; }
  template <class U>
  CPSmartPtr& operator=(const CPSmartPtr<U>& other) {
    return *this = other.Get();
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  friend bool operator==(const CPSmartPtr& a, const CPSmartPtr& b) {
    return a.m_object == b.m_object;
  }
  friend bool operator==(const CPSmartPtr& a, const T* b) { return a.m_object == b; }
  friend bool operator==(const CPSmartPtr& a, std::nullptr_t) { return a.m_object == nullptr; }

 private:
  void AddRefHeld() {
    if (m_object) {
      m_object->AddRef();
    }
  }
  void ReleaseHeld() {
    if (m_object) {
      m_object->Release();
    }
  }

  T* m_object = nullptr;
};

// A separately allocated cell holding one smart pointer, for containers that
// store their references in cells of their own.
struct CPSmartPtrHolder {
  explicit CPSmartPtrHolder(const CPSmartPtr<CPObject>& pointer) : held(pointer) {}
  CPSmartPtr<CPObject> held;
};
