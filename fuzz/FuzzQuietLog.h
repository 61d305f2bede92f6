// The log of a fuzz target: nothing on stderr and nothing on disk, set up on
// the first input.
#pragma once

#include "engine/PLog.h"

inline void QuietFuzzLog() {
  static const bool quiet = [] {
    CPLog::Instance().SetEchoToStderr(false);
    CPLog::Instance().SetFileName("/dev/null");
    return true;
  }();
  (void)quiet;
}
