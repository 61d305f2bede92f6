/*
 * Maps script names to scripts in an open-addressed table with linear probing. Slot counts start
 * at 64 and double, so they stay powers of two and the mask in SlotOf works.
 */
#include "engine/script/ScriptNameTable.h"

#include <algorithm>
#include <utility>

uint64_t CScriptNameTable::Hash(std::string_view name) {
  // FNV-1a: script names are short.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

size_t CScriptNameTable::SlotOf(std::string_view name, uint64_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (!slot.used || (slot.hash == hash && slot.name == name)) {
      return i;
    }
  }
}

void CScriptNameTable::Set(std::string_view name, CPLuaScript* script) {
  // At most half full, so every probe ends at a free slot.
  if ((m_count + 1) * 2 > m_slots.size()) {
    Grow();
  }
  const uint64_t hash = Hash(name);
  Slot& slot = m_slots[SlotOf(name, hash)];
  if (!slot.used) {
    slot.used = true;
    slot.hash = hash;
    slot.name = name;
    ++m_count;
  }
  // A name already present keeps its slot and count; only its script changes.
  slot.script = script;
}

const CPSmartPtr<CPLuaScript>* CScriptNameTable::Find(std::string_view name) const {
  if (m_slots.empty()) {
    return nullptr;
  }
  const Slot& slot = m_slots[SlotOf(name, Hash(name))];
  return slot.used ? &slot.script : nullptr;
}

void CScriptNameTable::Clear() {
  // With no slots, Find answers null and the next Set grows back to 64.
  m_slots.clear();
  m_count = 0;
}

void CScriptNameTable::Grow() {
  std::vector<Slot> old(std::max<size_t>(64, m_slots.size() * 2));
  old.swap(m_slots);
  for (Slot& slot : old) {
    if (slot.used) {
      // The stored hash is reused, so names are not hashed again.
      m_slots[SlotOf(slot.name, slot.hash)] = std::move(slot);
    }
  }
}
