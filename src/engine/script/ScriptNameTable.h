// The scripts by name, for the senders that look a script up by name for
// every command: one open-addressed array whose slots hold the names
// themselves, so a lookup hashes the name once and compares it in place,
// without a node to chase or a division. Names are never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PSmartPtr.h"
#include "engine/script/PLuaScript.h"

class CScriptNameTable {
 public:
  // Gives the name its script, in place of the one it had.
  void Set(std::string_view name, CPLuaScript* script);
  // The script held for the name, or null when the name was never set.
  const CPSmartPtr<CPLuaScript>* Find(std::string_view name) const;
  size_t Size() const { return m_count; }
  void Clear();

  // Calls visit(name, script) for every name, in no particular order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : m_slots) {
      if (slot.used) {
        visit(slot.name, slot.script);
      }
    }
  }

 private:
  struct Slot {
    bool used = false;
    uint64_t hash = 0;
    std::string name;
    CPSmartPtr<CPLuaScript> script;
  };

  static uint64_t Hash(std::string_view name);
  // The slot holding the name, or the free slot where it belongs.
  size_t SlotOf(std::string_view name, uint64_t hash) const;
  void Grow();

  std::vector<Slot> m_slots;
  size_t m_count = 0;
};
