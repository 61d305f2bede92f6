// Intrusive pointer to a CPObject: AddRef on taking an object, Release on
// letting it go. It never deletes: lifetime belongs to the owner. It also keeps
// the object's ticket (its registry slot and generation), so once the object
// is deleted the pointer reads as null and releases nothing (the ownership rule in
// engine/PObject.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/PObject.h"

template <class T>
class CPSmartPtr {
 public:
  CPSmartPtr() = default;
  CPSmartPtr(std::nullptr_t) {}
  CPSmartPtr(T* object) { Take(object); }
  CPSmartPtr(const CPSmartPtr& other) { Take(other.Get()); }
  // Moves the reference over: no AddRef, no Release.
  CPSmartPtr(CPSmartPtr&& other) noexcept : m_object(other.m_object), m_ticket(other.m_ticket) {
    other.m_object = nullptr;
    other.m_ticket = 0;
  }
  template <class U>
  CPSmartPtr(const CPSmartPtr<U>& other) {
    Take(other.Get());
  }
  ~CPSmartPtr() { ReleaseHeld(); }

  // Releases the held object first, then takes the new one, so assigning an
  // object to the pointer that holds it leaves its counter at 1.
  CPSmartPtr& operator=(T* object) {
    ReleaseHeld();
    Take(object);
    return *this;
  }
  CPSmartPtr& operator=(const CPSmartPtr& other) { return *this = other.Get(); }
  // Releases the held object and takes the other's reference over, as the
  // move constructor does: no AddRef.
  CPSmartPtr& operator=(CPSmartPtr&& other) noexcept {
    if (this != &other) {
      ReleaseHeld();
      m_object = std::exchange(other.m_object, nullptr);
      m_ticket = std::exchange(other.m_ticket, 0);
    }
    return *this;
  }
  template <class U>
  CPSmartPtr& operator=(const CPSmartPtr<U>& other) {
    return *this = other.Get();
  }

  // The object, or null when there is none or it was deleted.
  T* Get() const { return m_object && IsLiveTicket(m_ticket) ? m_object : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // True when it was given an object that has since been deleted.
  bool IsDangling() const { return m_object && !IsLiveTicket(m_ticket); }

  friend bool operator==(const CPSmartPtr& a, const CPSmartPtr& b) { return a.Get() == b.Get(); }
  friend bool operator==(const CPSmartPtr& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const CPSmartPtr& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  void Take(T* object) {
    m_object = object;
    m_ticket = 0;
    if (object) {
      m_ticket = static_cast<const CPObject*>(object)->GetTicket();
      object->AddRef();
    }
  }
  void ReleaseHeld() {
    if (T* object = Get()) {
      object->Release();
    }
    m_object = nullptr;
    m_ticket = 0;
  }

  T* m_object = nullptr;
  uint64_t m_ticket = 0;
};

// A separately allocated cell holding one smart pointer, for containers that
// store their references in cells of their own.
struct CPSmartPtrHolder {
  explicit CPSmartPtrHolder(const CPSmartPtr<CPObject>& pointer) : held(pointer) {}
  CPSmartPtr<CPObject> held;
};
