// The sound and music code's report of a failed audio call.
#pragma once

#include "engine/PLog.h"
#include "platform/audio/AudioTypes.h"

// Source units named in the reports.
inline constexpr const char kSourceSound[] = "Sound\\NSound";
inline constexpr const char kSourceAudio[] = "Sound\\NAudio";
inline constexpr const char kSourceMusic[] = "Sound\\PMusic";

// "DXError if <source> on line <line>" with the audio layer's error texts.
inline void ReportAudioError(const char* source, int line, AudioResult result) {
  ReportPlatformError(source, line, AudioErrorName(result), AudioErrorDescription(result));
}
