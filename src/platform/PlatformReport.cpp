#include "platform/PlatformReport.h"

#include <cstdio>

namespace {

void WriteToStderr(const char* source, int line, const char* errorName, const char* description) {
  std::fprintf(stderr, "DXError if %s on line %d\n%s\n%s\n", source ? source : "", line,
               errorName ? errorName : "", description ? description : "");
}

// Constant-initialised, so a sink installed by another unit's static
// initialiser is never overwritten by this one.
PlatformErrorSink g_sink = nullptr;

}  // namespace

void SetPlatformErrorSink(PlatformErrorSink sink) {
  g_sink = sink;
}

void ReportPlatformFailure(const char* source, int line, const char* errorName,
                           const char* description) {
  (g_sink ? g_sink : WriteToStderr)(source, line, errorName, description);
}
