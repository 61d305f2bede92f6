#include "engine/PObject.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// The live objects by serial: an open-addressed table, probed linearly from a
// home slot scattered by a multiplicative hash. Serials are handed out in
// order; with their low bits as the home, a block of long-lived objects (a
// level's) filled one long run of slots, and every short-lived object whose
// serial came round into that run probed to its end. Scattered, a lookup
// (every handle a script passes) is one or two probes, without a division.
class CSerialTable {
 public:
  void Insert(uint64_t serial, CPObject* object) {
    if ((m_count + 1) * 2 > m_slots.size()) {
      Grow();
    }
    Place(serial, object);
    ++m_count;
  }

  CPObject* Find(uint64_t serial) const {
    if (m_slots.empty()) {
      return nullptr;
    }
    for (size_t i = Home(serial);; i = (i + 1) & Mask()) {
      const Slot& slot = m_slots[i];
      if (slot.serial == serial) {
        return slot.object;
      }
      if (slot.serial == 0) {
        return nullptr;
      }
    }
  }

  // Removal shifts later members of the run back, so no probe ever needs a
  // marker for a removed slot.
  void Erase(uint64_t serial) {
    if (m_slots.empty()) {
      return;
    }
    size_t hole = Home(serial);
    while (m_slots[hole].serial != serial) {
      if (m_slots[hole].serial == 0) {
        return;
      }
      hole = (hole + 1) & Mask();
    }
    --m_count;
    for (size_t i = (hole + 1) & Mask();; i = (i + 1) & Mask()) {
      const Slot slot = m_slots[i];
      if (slot.serial == 0) {
        break;
      }
      // A member may fill the hole when its home slot is not between the hole
      // and its place (cyclically).
      const size_t home = Home(slot.serial);
      if (((i - home) & Mask()) >= ((i - hole) & Mask())) {
        m_slots[hole] = slot;
        hole = i;
      }
    }
    m_slots[hole] = Slot();
  }

  size_t Size() const { return m_count; }

  template <class F>
  void ForEach(F visit) const {
    for (const Slot& slot : m_slots) {
      if (slot.serial != 0) {
        visit(slot.object);
      }
    }
  }

  void Clear() {
    m_slots.clear();
    m_count = 0;
  }

 private:
  struct Slot {
    uint64_t serial = 0;
    CPObject* object = nullptr;
  };

  size_t Mask() const { return m_slots.size() - 1; }
  // The top bits of the serial times 2^64 over the golden ratio: consecutive
  // serials land far apart and evenly spread over the table.
  size_t Home(uint64_t serial) const { return size_t((serial * 0x9E3779B97F4A7C15ull) >> m_shift); }

  void Place(uint64_t serial, CPObject* object) {
    size_t i = Home(serial);
    while (m_slots[i].serial != 0) {
      i = (i + 1) & Mask();
    }
    m_slots[i] = {serial, object};
  }

  void Grow() {
    std::vector<Slot> old(std::max<size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    m_shift = 64 - std::countr_zero(m_slots.size());
    for (const Slot& slot : old) {
      if (slot.serial != 0) {
        Place(slot.serial, slot.object);
      }
    }
  }

  std::vector<Slot> m_slots;
  size_t m_count = 0;
  // 64 minus the table's power of two.
  int m_shift = 64;
};

// The slots smart pointers check. A freed slot is reused first (last freed,
// first reused), so the objects a frame makes and deletes share a few cache
// lines of generations. A slot whose generation would reach kRetired again is
// never reused, so no generation ever comes round to a stale ticket's.
class CSlotTable {
 public:
  static constexpr uint32_t kRetired = 0xFFFFFFFFu;

  uint32_t Acquire() {
    if (!m_free.empty()) {
      const uint32_t slot = m_free.back();
      m_free.pop_back();
      return slot;
    }
    m_generations.push_back(0);
    g_objectSlotGenerations = m_generations.data();
    return uint32_t(m_generations.size() - 1);
  }

  void Release(uint32_t slot) {
    uint32_t& generation = m_generations[slot];
    if (generation == kRetired) {
      return;
    }
    if (++generation != kRetired) {
      m_free.push_back(slot);
    }
  }

  // The slot's object stays alive but reads as gone from every ticket; the
  // slot is never reused.
  void Retire(uint32_t slot) { m_generations[slot] = kRetired; }

  uint32_t Generation(uint32_t slot) const { return m_generations[slot]; }

 private:
  std::vector<uint32_t> m_generations;
  std::vector<uint32_t> m_free;
};

// Allocated on first use and never destroyed, so objects with static storage
// duration can still unregister during process exit.
CSerialTable& Registry() {
  static auto* registry = new CSerialTable();
  return *registry;
}

CSlotTable& Slots() {
  static auto* slots = new CSlotTable();
  return *slots;
}

// The objects queued for deletion, in queue order, and each queued object's
// place in it by registry slot, so that queueing and leaving the queue take
// no search: a level's unload queues every object it made. An object deleted
// while queued leaves a null in its place; the flush skips it.
class CDeferredQueue {
 public:
  void Push(CPObject* object, uint32_t slot) {
    if (slot >= m_placeBySlot.size()) {
      m_placeBySlot.resize(size_t(slot) + 1, 0);
    }
    uint32_t& place = m_placeBySlot[slot];
    if (place == 0) {
      m_queue.push_back(object);
      place = uint32_t(m_queue.size());
    }
  }

  // Called by every destructor: a queued object leaves its place empty.
  void Leave(uint32_t slot) {
    if (slot < m_placeBySlot.size() && m_placeBySlot[slot] != 0) {
      m_queue[m_placeBySlot[slot] - 1] = nullptr;
      m_placeBySlot[slot] = 0;
    }
  }

  // Deletes the last queued object first, as long as any is left; objects
  // queued by a destructor go next. The deleted object stays in its place
  // until its destructor empties it, so it cannot be queued a second time
  // while it is being destroyed.
  void Flush() {
    while (!m_queue.empty()) {
      if (CPObject* last = m_queue.back()) {
        delete last;
      } else {
        m_queue.pop_back();
      }
    }
  }

 private:
  std::vector<CPObject*> m_queue;
  // One past the object's index in m_queue; 0 when it is not queued.
  std::vector<uint32_t> m_placeBySlot;
};

CDeferredQueue& DeferredDeletes() {
  static auto* queue = new CDeferredQueue();
  return *queue;
}

uint64_t g_lastSerial = 0;

}  // namespace

const uint32_t* g_objectSlotGenerations = nullptr;

CPObject::CPObject() : m_slot(Slots().Acquire()), m_serial(++g_lastSerial) {
  Registry().Insert(m_serial, this);
}

CPObject::CPObject(const CPObject&) : CPObject() {}

CPObject::~CPObject() {
  Registry().Erase(m_serial);
  // An object deleted by its owner before the flush leaves the queue, before
  // its slot can go to another object.
  DeferredDeletes().Leave(m_slot);
  Slots().Release(m_slot);
}

CPObject* FindLiveSerial(uint64_t serial) {
  if (serial == 0) {
    return nullptr;
  }
  return Registry().Find(serial);
}

uint64_t CPObject::GetTicket() const {
  uint32_t generation = Slots().Generation(m_slot);
  // A retired slot keeps kRetired for good: any other value never matches.
  if (generation == CSlotTable::kRetired) {
    generation = 0;
  }
  return (uint64_t(m_slot) << 32) | generation;
}

void* GetObjectHandle(const CPObject* object) {
  return object ? reinterpret_cast<void*>(static_cast<uintptr_t>(object->GetSerial())) : nullptr;
}

size_t GetLiveObjectCount() {
  return Registry().Size();
}

void DeferDelete(CPObject* object) {
  if (object) {
    DeferredDeletes().Push(object, uint32_t(object->GetTicket() >> 32));
  }
}

void FlushDeferredDeletes() {
  DeferredDeletes().Flush();
}

void ReleaseObjectLists() {
  FlushDeferredDeletes();
  Registry().ForEach([](CPObject* object) { Slots().Retire(uint32_t(object->GetTicket() >> 32)); });
  Registry().Clear();
}
