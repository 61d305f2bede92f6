/*
 * Keeps the installed level in one unowned pointer, initially null.
 */
#include "ai/PAILevel.h"

namespace {
IPAILevel* g_level = nullptr;
}  // namespace

IPAILevel* GetAILevel() {
  return g_level;
}

void SetAILevel(IPAILevel* level) {
  g_level = level;
}
