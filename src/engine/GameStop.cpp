/*
 * Keeps one stop reason in a function-local static, which is built on first use.
 */
#include "engine/GameStop.h"

#include <utility>

namespace {

std::string& StopReason() {
  static std::string reason;
  return reason;
}

}  // namespace

void RecordGameStop(const std::string& reason) {
  if (StopReason().empty()) {
    StopReason() = reason;
  }
}

std::string TakeGameStop() {
  return std::exchange(StopReason(), std::string());
}
