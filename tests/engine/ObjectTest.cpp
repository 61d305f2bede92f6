#include "engine/PObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace

TEST(Object, CounterIsAMarkNotAnOwnershipCount) {
  Thing thing;
  EXPECT_EQ(thing.GetCounter(), 0);
  thing.AddRef();
  thing.AddRef();
  EXPECT_EQ(thing.GetCounter(), 2);
  thing.Release();
  EXPECT_EQ(thing.GetCounter(), 0);
  EXPECT_TRUE(IsLiveObject(GetObjectHandle(&thing)));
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
  const void* handle = GetObjectHandle(thing);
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

// Objects that live long among many short-lived ones share the registry's
// slots with later serials and later objects: every live object stays found
// and every deleted one stays gone, by serial and through pointers, whatever
// order they go in.
TEST(Object, RegistryFindsEveryLiveObjectThroughGrowthAndScatteredDeletes) {
  const size_t before = GetLiveObjectCount();
  std::vector<std::unique_ptr<Thing>> things;
  for (int i = 0; i < 3000; ++i) {
    things.push_back(std::make_unique<Thing>());
  }
  const uint64_t first = things.front()->GetSerial();
  // Every seventh stays, and every fifth of 20000 more: their serials span
  // more than the table's slots, so later ones fall on the survivors' slots.
  for (size_t i = 0; i < things.size(); ++i) {
    if (i % 7 != 0) {
      things[i].reset();
    }
  }
  for (int i = 0; i < 20000; ++i) {
    things.push_back(std::make_unique<Thing>());
    if (i % 5 != 0) {
      things.back().reset();
    }
  }
  things.push_back(std::make_unique<Thing>());
  uint64_t last = things.back()->GetSerial();
  // A pointer to each: deleted objects' slots went to later objects.
  std::vector<CPSmartPtr<Thing>> held;
  for (const auto& thing : things) {
    held.emplace_back(thing.get());
  }
  uint32_t seed = 12345;
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < things.size(); ++i) {
      seed = seed * 214013 + 2531011;
      if ((seed >> 16) % 3 == 0) {
        things[i].reset();
      }
    }
    size_t live = 0;
    std::vector<const Thing*> bySerial(last - first + 1, nullptr);
    for (const auto& thing : things) {
      if (thing) {
        bySerial[thing->GetSerial() - first] = thing.get();
        ++live;
      }
    }
    ASSERT_EQ(GetLiveObjectCount(), before + live);
    for (size_t i = 0; i < bySerial.size(); ++i) {
      ASSERT_EQ(FindLiveSerial(first + i), bySerial[i]) << "round " << round << ", serial " << i;
    }
    for (size_t i = 0; i < things.size(); ++i) {
      ASSERT_EQ(held[i].Get(), things[i].get()) << "round " << round << ", object " << i;
    }
    // Objects made now take the freed slots; the old pointers stay null.
    for (int i = 0; i < 1000; ++i) {
      things.push_back(std::make_unique<Thing>());
      held.emplace_back(things.back().get());
    }
    last = things.back()->GetSerial();
  }
  things.clear();
  EXPECT_EQ(GetLiveObjectCount(), before);
}

TEST(Object, SerialsAreNeverReused) {
  auto* first = new Thing;
  const uint64_t firstSerial = first->GetSerial();
  const void* firstHandle = GetObjectHandle(first);
  delete first;
  // Usually the same block again; a different object either way.
  auto* second = new Thing;
  EXPECT_GT(second->GetSerial(), firstSerial);
  EXPECT_EQ(FindLiveObject<Thing>(firstHandle), nullptr);
  EXPECT_EQ(FindLiveObject<Thing>(GetObjectHandle(second)), second);
  Thing copy(*second);  // a copy is a new object
  EXPECT_NE(copy.GetSerial(), second->GetSerial());
  delete second;
}

TEST(Object, SmartPointerToADeletedObjectReadsAsNullAndReleasesNothing) {
  auto* thing = new Thing;
  CPSmartPtr<Thing> held(thing);
  CPSmartPtr<Thing> copy(held);
  EXPECT_EQ(held.Get(), thing);
  const uint64_t ticket = thing->GetTicket();
  delete thing;
  // A new object in the freed block, and in the freed registry slot, is not
  // the held one.
  auto* next = new Thing;
  ASSERT_EQ(next->GetTicket() >> 32, ticket >> 32);
  next->AddRef();
  EXPECT_FALSE(held);
  EXPECT_EQ(held.Get(), nullptr);
  EXPECT_TRUE(held == copy);
  held = nullptr;  // releases nothing: the mark of the new object stays
  copy = copy;
  EXPECT_EQ(next->GetCounter(), 1);
  delete next;
}

// A moved pointer keeps what it held, a deleted object included, so a holder
// moved within a container still reads as dangling.
TEST(Object, MoveAssignmentTakesTheReferenceOverAsItStands) {
  Thing a, b;
  CPSmartPtr<Thing> p(&a);
  CPSmartPtr<Thing> q(&b);
  q = std::move(p);
  EXPECT_EQ(q.Get(), &a);
  EXPECT_FALSE(p);
  EXPECT_EQ(a.GetCounter(), 1) << "taken over, not added";
  EXPECT_EQ(b.GetCounter(), 0) << "the held one is released";

  auto* gone = new Thing;
  CPSmartPtr<Thing> dangling(gone);
  delete gone;
  q = std::move(dangling);
  EXPECT_TRUE(q.IsDangling());
  EXPECT_FALSE(q);
  EXPECT_EQ(a.GetCounter(), 0);
}

TEST(Object, DeletingAQueuedObjectTakesItOffTheQueue) {
  auto* early = new Thing;
  auto* late = new Thing;
  const void* lateHandle = GetObjectHandle(late);
  DeferDelete(early);
  DeferDelete(late);
  DeferDelete(late);  // queued once
  delete early;       // its owner was quicker
  FlushDeferredDeletes();
  EXPECT_FALSE(IsLiveObject(lateHandle));
}

namespace {

// Writes its name to a log when deleted, and then queues or deletes the
// objects it was given, as a parent does with its parts.
class Logged : public CPObject {
 public:
  Logged(char name, std::string& log) : m_name(name), m_log(log) {}
  ~Logged() override {
    m_log += m_name;
    if (m_queues) {
      DeferDelete(m_queues);
    }
    delete m_deletes;
  }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "Logged"; }

  Logged* m_queues = nullptr;
  Logged* m_deletes = nullptr;

 private:
  char m_name;
  std::string& m_log;
};

}  // namespace

// The last queued goes first; what a destructor queues goes next; what a
// destructor deletes itself is not deleted again.
TEST(Object, AFlushDeletesTheLastQueuedFirstAndEachObjectOnce) {
  std::string log;
  auto* a = new Logged('a', log);
  auto* b = new Logged('b', log);
  auto* c = new Logged('c', log);
  auto* d = new Logged('d', log);
  auto* e = new Logged('e', log);
  c->m_queues = e;   // not queued before: goes right after c
  d->m_deletes = a;  // queued, but its owner deletes it first
  for (Logged* object : {a, b, c, d}) {
    DeferDelete(object);
  }
  DeferDelete(b);  // queued once, in its first place
  FlushDeferredDeletes();
  EXPECT_EQ(log, "daceb");
}

// An object deleted while queued hands its registry slot on; the next object
// in that slot is not taken for queued.
TEST(Object, TheNextObjectInADeletedQueuedObjectsSlotCanBeQueued) {
  std::string log;
  auto* first = new Logged('f', log);
  DeferDelete(first);
  const uint64_t slot = first->GetTicket() >> 32;
  delete first;
  auto* next = new Logged('n', log);
  ASSERT_EQ(next->GetTicket() >> 32, slot);
  DeferDelete(next);
  FlushDeferredDeletes();
  EXPECT_EQ(log, "fn");
}

TEST(Object, DeferredDeletesAndReleasingTheLists) {
  FlushDeferredDeletes();  // empty: nothing happens
  auto* thing = new Thing;
  const void* handle = GetObjectHandle(thing);
  DeferDelete(thing);
  EXPECT_TRUE(IsLiveObject(handle));
  FlushDeferredDeletes();
  EXPECT_FALSE(IsLiveObject(handle));

  Thing survivor;
  CPSmartPtr<Thing> heldBefore(&survivor);
  ReleaseObjectLists();
  ReleaseObjectLists();  // twice is harmless
  // The registry is emptied but no object is touched; pointers to what it
  // held, taken before or after, read as gone.
  EXPECT_EQ(GetLiveObjectCount(), 0u);
  EXPECT_STREQ(survivor.GetClassName(), "Thing");
  EXPECT_TRUE(heldBefore.IsDangling());
  CPSmartPtr<Thing> heldAfter(&survivor);
  EXPECT_TRUE(heldAfter.IsDangling());
  // Objects made afterwards are alive as ever.
  Thing later;
  CPSmartPtr<Thing> held(&later);
  EXPECT_EQ(held.Get(), &later);
  EXPECT_TRUE(IsLiveObject(GetObjectHandle(&later)));
}
