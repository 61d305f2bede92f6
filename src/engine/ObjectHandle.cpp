#include "engine/ObjectHandle.h"

#include <cstdint>
#include <cstdlib>

std::string HandleToString(const void* object) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
}

void* StringToHandle(const std::string& text) {
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}
