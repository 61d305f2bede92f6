#include "engine/PObject.h"

#include <gtest/gtest.h>

#include "engine/PSmartPtr.h"

namespace {

class Thing : public CPObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Thing"; }
};

class Other : public CPObject {
 public:
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Other"; }
};

// Scripts hold objects as plain numbers; the volatile round trip keeps the
// compiler from treating the handle as the deleted pointer itself.
const void* AsHandle(uintptr_t address) {
  volatile uintptr_t stored = address;
  return reinterpret_cast<const void*>(stored);
}

}  // namespace

TEST(Object, CounterIsAMarkNotAnOwnershipCount) {
  Thing thing;
  EXPECT_EQ(thing.GetCounter(), 0);
  thing.AddRef();
  thing.AddRef();
  EXPECT_EQ(thing.GetCounter(), 2);
  thing.Release();
  EXPECT_EQ(thing.GetCounter(), 0);
  EXPECT_TRUE(IsLiveObject(&thing));
}

TEST(Object, SmartPointerSemantics) {
  Thing a, b;
  {
    CPSmartPtr<Thing> p(&a);
    EXPECT_EQ(a.GetCounter(), 1);
    CPSmartPtr<Thing> q(p);
    EXPECT_EQ(a.GetCounter(), 2);
    p = p;  // release first, then add: the counter ends at 1
    EXPECT_EQ(a.GetCounter(), 1);
    q = &b;
    EXPECT_EQ(a.GetCounter(), 0);
    EXPECT_EQ(b.GetCounter(), 1);
    EXPECT_TRUE(q == &b);
    EXPECT_FALSE(p == q);
    CPSmartPtr<CPObject> base(q);  // converts to a base pointer
    EXPECT_EQ(base.Get(), &b);
    EXPECT_EQ(b.GetCounter(), 2);
  }
  // Every holder is gone: both marks were cleared, neither object was freed.
  EXPECT_EQ(a.GetCounter(), 0);
  EXPECT_EQ(b.GetCounter(), 0);
  CPSmartPtr<Thing> empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(empty == nullptr);
}

TEST(Object, HolderReleasesOnDestruction) {
  Thing thing;
  CPSmartPtr<CPObject> pointer(&thing);
  auto* holder = new CPSmartPtrHolder(pointer);
  EXPECT_EQ(thing.GetCounter(), 2);
  delete holder;
  EXPECT_EQ(thing.GetCounter(), 0);
}

TEST(Object, RegistryTracksLiveObjectsAndChecksHandles) {
  const size_t before = GetLiveObjectCount();
  auto* thing = new Thing;
  const void* handle = AsHandle(reinterpret_cast<uintptr_t>(thing));
  EXPECT_EQ(GetLiveObjectCount(), before + 1);
  EXPECT_EQ(FindLiveObject<Thing>(handle), thing);
  EXPECT_EQ(FindLiveObject<CPObject>(handle), thing);
  EXPECT_EQ(FindLiveObject<Other>(handle), nullptr);  // wrong class
  EXPECT_EQ(FindLiveObject<Thing>(nullptr), nullptr);
  delete thing;
  // A stale handle reads as a missing object.
  EXPECT_FALSE(IsLiveObject(handle));
  EXPECT_EQ(FindLiveObject<Thing>(handle), nullptr);
  EXPECT_EQ(GetLiveObjectCount(), before);
  int notAnObject = 0;
  EXPECT_EQ(FindLiveObject<Thing>(&notAnObject), nullptr);
}

TEST(Object, DeferredDeletesAndReleasingTheLists) {
  FlushDeferredDeletes();  // empty: nothing happens
  auto* thing = new Thing;
  const void* handle = AsHandle(reinterpret_cast<uintptr_t>(thing));
  DeferDelete(thing);
  EXPECT_TRUE(IsLiveObject(handle));
  FlushDeferredDeletes();
  EXPECT_FALSE(IsLiveObject(handle));

  Thing survivor;
  ReleaseObjectLists();
  ReleaseObjectLists();  // twice is harmless
  // The registry is emptied but no object is touched.
  EXPECT_EQ(GetLiveObjectCount(), 0u);
  EXPECT_STREQ(survivor.GetClassName(), "Thing");
}
