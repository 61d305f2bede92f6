/*
 * Drives one music stream per track: Play builds and opens a new stream, Start runs it, and
 * Update, called each kernel pass, reads its events and state to rewind a looping track or drop a
 * finished one. m_loaded gates every call that touches the stream, and m_volume is kept apart from
 * it so a volume set before a track applies to it.
 */
#include "Sound/PMusic.h"

#include <string>

#include "Sound/AudioErrors.h"
#include "Sound/NSound.h"
#include "engine/PLog.h"
#include "engine/script/PScriptManager.h"
#include "platform/PathResolver.h"

CPMusic* CPMusic::s_instance = nullptr;

CPMusic::CPMusic() {
  s_instance = this;
}

CPMusic::~CPMusic() {
  ReleaseGraph();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

HRESULT CPMusic::Play(const std::string& trackName, bool loop) {
  ReleaseGraph();
  // Cleared before any step can fail, so a failed Play leaves nothing loaded.
  m_loaded = false;
  m_trackName = trackName;
  m_loop = loop;

  if (const AudioResult result = CreateMusicStream(&m_stream); AudioFailed(result)) {
    ReportAudioError(kSourceMusic, __LINE__, result);
    return result;
  }
  const std::string gamePath = "Data\\Music\\" + trackName;
  const ConfinedPath confined = ConfineGamePath(gamePath, PathUse::kRead);
  if (const char* refusal = DescribeRefusal(confined.verdict)) {
    CPLog::Instance().Write(0, "Music %s refused: %s\n", MakeLogSafe(gamePath).c_str(), refusal);
  }
  // A refused or missing path never reaches the stream and is reported as file not found.
  const AudioResult result = confined.found && confined.verdict == PathVerdict::kInside
                                 ? m_stream->Open(confined.disk)
                                 : kAudioErrFileNotFound;
  if (AudioFailed(result)) {
    ReportAudioError(kSourceMusic, __LINE__, result);
    // A stream that could not open is of no further use.
    ReleaseGraph();
    return result;
  }
  m_loaded = true;
  SetVolume(m_volume);
  return result;
}

bool CPMusic::Start() {
  if (m_loaded) {
    if (const AudioResult result = m_stream->Run(); AudioFailed(result)) {
      ReportAudioError(kSourceMusic, __LINE__, result);
      return false;
    }
    m_running = true;
  }
  // Applied even when nothing is loaded; Start then still answers true.
  SetVolume(m_volume);
  return true;
}

bool CPMusic::StopAtStart() {
  AudioResult result = m_stream->Stop();
  if (!AudioFailed(result)) {
    // The rewind is tried only when the stop worked.
    result = m_stream->SetPosition(0);
  }
  if (AudioFailed(result)) {
    ReportAudioError(kSourceMusic, __LINE__, result);
    return false;
  }
  return true;
}

void CPMusic::Stop() {
  // When stopping fails the track stays loaded and marked running.
  if (!m_loaded || !StopAtStart()) {
    return;
  }
  m_running = false;
  m_loaded = false;
}

void CPMusic::Update() {
  if (!m_loaded) {
    return;
  }
  EMusicEvent event;
  // A completion event stops and rewinds the track; the state check below then decides between
  // looping and dropping it.
  if (m_stream->GetEvent(&event) && event == EMusicEvent::kComplete && !StopAtStart()) {
    return;
  }
  EMusicState state;
  if (const AudioResult result = m_stream->GetState(&state); AudioFailed(result)) {
    ReportAudioError(kSourceMusic, __LINE__, result);
    return;
  }
  if (state == EMusicState::kRunning) {
    return;
  }
  if (m_loop) {
    AudioResult result = m_stream->SetPosition(0);
    if (!AudioFailed(result)) {
      result = m_stream->Run();
    }
    if (AudioFailed(result)) {
      ReportAudioError(kSourceMusic, __LINE__, result);
    }
    return;
  }
  m_loaded = false;
  if (CPScriptManager* scripts = CPScriptManager::Instance()) {
    scripts->SendCommandToScript("main", "stop_music", m_trackName);
  }
}

void CPMusic::SetVolume(float volume) {
  // Stored even without a stream, so the next Play applies it.
  m_volume = volume;
  if (!m_stream) {
    return;
  }
  if (const AudioResult result = m_stream->SetVolume(VolumeToHundredthsDb(volume));
      AudioFailed(result)) {
    ReportAudioError(kSourceMusic, __LINE__, result);
  }
}

void CPMusic::ReleaseGraph() {
  m_stream.reset();
}
