// How platform layers report a failed system or device call. The platform
// stands below the engine, so it cannot write the log itself: the engine's log
// installs itself as the sink when it is linked in, and until then (or in a
// program without the log) reports go to standard error in the same format.
#pragma once

// Receives every report: the calling source unit (for example
// "Render\\PRender"), its line, and the layer's own error name and description.
using PlatformErrorSink = void (*)(const char* source, int line, const char* errorName,
                                   const char* description);

// Replaces the sink; nullptr restores the standard-error default.
void SetPlatformErrorSink(PlatformErrorSink sink);

// Hands one failure to the sink. Reporting never changes the caller's course.
void ReportPlatformFailure(const char* source, int line, const char* errorName,
                           const char* description);
