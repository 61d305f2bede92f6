// The music task: plays one track at a time from "Data\Music", streamed by the
// audio layer on a thread of its own (so it plays on while the game is
// inactive). Once per kernel pass, at priority 12, it looks for the end of the
// track: a looping track starts again from its beginning; a track played once
// is dropped and the script "main" gets "stop_music" with the track's name.
//
// The shell creates it and adds it to the kernel before CNAudio::Init (which
// hands it the music volume). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/PTask.h"
#include "engine/Result.h"
#include "platform/audio/MusicStream.h"

class CPMusic : public CPTask {
 public:
  CPMusic();
  ~CPMusic() override;

  static CPMusic* Instance() { return s_instance; }

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPMusic"; }
  // Runs a loaded track; answers false when it cannot. Does not touch the
  // task's started flag, so the kernel may call it again.
  bool Start() override;
  // The end-of-track rule.
  void Update() override;
  // Stops a loaded track and drops it, without any command. Does not set the
  // kill flag.
  void Stop() override;
  int32_t GetTaskType() const override { return TASK_SYSTEM; }

  // Readies "Data\Music\<trackName>" (any file the decoder reads), stopped at
  // its start: Start plays it, and a looping track also starts at the next
  // Update. A failure is reported and answered; nothing is loaded then.
  HRESULT Play(const std::string& trackName, bool loop);
  // The music volume setting, 0 to 1; the current and later tracks use it.
  void SetVolume(float volume);
  // Drops the current track's stream.
  void ReleaseGraph();

  // The name given to the last Play, kept after the track ends.
  const std::string& GetTrackName() const { return m_trackName; }
  bool IsLoaded() const { return m_loaded; }
  bool IsRunning() const { return m_running; }
  bool IsLooping() const { return m_loop; }
  float GetVolume() const { return m_volume; }
  // The current track's stream; null when none was built.
  IMusicStream* GetStream() const { return m_stream.get(); }

 private:
  // Stops the loaded track and sets it back to its start; false (reported)
  // when either fails.
  bool StopAtStart();

  static CPMusic* s_instance;

  std::unique_ptr<IMusicStream> m_stream;
  bool m_loop = false;
  std::string m_trackName;
  bool m_loaded = false;
  float m_volume = 0.0f;
  bool m_running = false;
};
