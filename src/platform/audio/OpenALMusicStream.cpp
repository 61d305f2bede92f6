// The music stream: libsndfile decoding into a queue of OpenAL buffers.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio/AlOutput.h"
#include "platform/audio/MusicStream.h"

namespace {

// Four buffers of 4096 frames hold about 0.4 s at 44.1 kHz; the thread tops
// them up every 10 ms.
constexpr int kBufferCount = 4;
// Sizes each decode read and each OpenAL buffer; m_decode holds this many frames in the file's own
// channel count.
constexpr sf_count_t kFramesPerBuffer = 4096;
constexpr auto kServicePeriod = std::chrono::milliseconds(10);

class AlMusicStream;

// The live streams. The music task lives until the process ends, so its
// stream is never destroyed: at exit its thread is ended before the audio
// library shuts down under it. Never destroyed itself, for the same reason.
struct StreamRegistry {
  std::mutex mutex;
  // Each stream adds itself on construction and removes itself at the start of its destructor; the
  // exit hook walks this set under the mutex.
  std::set<AlMusicStream*> streams;
};

StreamRegistry& Streams() {
  // Built once on first use, thread-safely as a function-local static, and never freed, so it is
  // still valid when the exit hook runs.
  static auto* registry = new StreamRegistry();
  return *registry;
}

void EndStreamThreadsAtExit();

class AlMusicStream final : public IMusicStream {
 public:
  explicit AlMusicStream(std::shared_ptr<AlOutput> output) : m_output(std::move(output)) {
    static std::once_flag hook;
    // The exit hook is registered once, by the first stream made.
    std::call_once(hook, [] { std::atexit(EndStreamThreadsAtExit); });
    std::lock_guard<std::mutex> lock(Streams().mutex);
    Streams().streams.insert(this);
  }

  ~AlMusicStream() override {
    {
      std::lock_guard<std::mutex> lock(Streams().mutex);
      // Leaving the registry before ending the thread keeps the exit hook from reaching a stream
      // being destroyed.
      Streams().streams.erase(this);
    }
    // The thread must be joined before its context, source and buffers go away, since it uses
    // them.
    EndThread();
    if (m_context) {
      {
        ScopedAlContext scope(m_context);
        if (m_source) {
          // The source is deleted before the buffers it may still have queued.
          alSourceStop(m_source);
          alDeleteSources(1, &m_source);
        }
        alDeleteBuffers(kBufferCount, m_buffers);
        TakeAlError();
      }
      m_output->DestroyContext(m_context);
    }
    if (m_file) {
      sf_close(m_file);
    }
  }

  AudioResult Open(const std::string& path) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Either handle being set means Open has run before.
    if (m_file || m_context) {
      return kAudioErrInvalidCall;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
      // sf_error(nullptr) gives the error of the failed open: an operating-system failure reads as
      // a missing file, anything else as an undecodable one.
      return sf_error(nullptr) == SF_ERR_SYSTEM ? kAudioErrFileNotFound : kAudioErrCannotDecode;
    }
    if (info.channels < 1 || info.samplerate < 1) {
      sf_close(file);
      return kAudioErrCannotDecode;
    }
    m_context = m_output->CreateContext();
    if (!m_context) {
      sf_close(file);
      return kAudioErrNoDevice;
    }
    {
      ScopedAlContext scope(m_context);
      TakeAlError();
      alGenBuffers(kBufferCount, m_buffers);
      alGenSources(1, &m_source);
      // Fixed at the listener with rolloff 0, so music is never positioned or attenuated by
      // distance.
      alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(m_source, AL_POSITION, 0, 0, 0);
      alSourcef(m_source, AL_ROLLOFF_FACTOR, 0);
      if (AudioResult result = TakeAlError(); AudioFailed(result)) {
        sf_close(file);
        return result;
      }
    }
    try {
      // The thread starts while this call still holds m_mutex, so it cannot service until Open
      // returns, and m_state is still kStopped then.
      m_thread = std::thread(&AlMusicStream::ThreadMain, this);
    } catch (const std::system_error&) {
      sf_close(file);
      return kAudioErrThread;
    }
    // Only an open stream has a file; the calls below test for it.
    m_file = file;
    m_info = info;
    // More than two channels play their first two.
    m_outChannels = std::min(info.channels, 2);
    // Room for a full read in the file's channel count: 4096 frames * 6 channels = 24576 shorts.
    m_decode.resize(static_cast<size_t>(kFramesPerBuffer * info.channels));
    m_free.assign(m_buffers, m_buffers + kBufferCount);
    return kAudioOk;
  }

  AudioResult Run() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
      return kAudioErrInvalidCall;
    }
    ScopedAlContext scope(m_context);
    TakeAlError();
    m_state = EMusicState::kRunning;
    // Running again at the end completes again.
    m_completed = false;
    // Servicing now fills and starts the source without waiting for the thread's next 10 ms tick;
    // the notify also wakes the thread early.
    ServiceLocked();
    m_wake.notify_all();
    return TakeAlError();
  }

  AudioResult Stop() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
      return kAudioErrInvalidCall;
    }
    ScopedAlContext scope(m_context);
    TakeAlError();
    m_state = EMusicState::kStopped;
    // Paused, so the queued buffers and the offset within them survive for the next Run; the
    // thread stops servicing once m_state is kStopped.
    alSourcePause(m_source);
    return TakeAlError();
  }

  AudioResult SetPosition(double seconds) override {
    // Written as !(seconds >= 0) so NaN is rejected along with negatives.
    if (!(seconds >= 0)) {
      return kAudioErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
      return kAudioErrInvalidCall;
    }
    ScopedAlContext scope(m_context);
    TakeAlError();
    // Stopping marks every queued buffer processed, so all can be taken back.
    alSourceStop(m_source);
    UnqueueProcessed();
    // Seconds become a track frame, clamped to the end: 3.5 s at 48000 Hz is frame 168000. At the
    // end the next read returns nothing, so a running stream completes on its next service.
    const sf_count_t frame =
        std::min<sf_count_t>(static_cast<sf_count_t>(seconds * m_info.samplerate), m_info.frames);
    if (sf_seek(m_file, frame, SEEK_SET) < 0) {
      return kAudioErrGeneric;
    }
    // The emptied queue now starts at the new frame, so GetPosition counts from it.
    m_queueStartFrame = frame;
    m_eof = false;
    m_completed = false;
    if (m_state == EMusicState::kRunning) {
      ServiceLocked();
    }
    return TakeAlError();
  }

  AudioResult GetPosition(double* seconds) override {
    if (!seconds) {
      return kAudioErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
      return kAudioErrInvalidCall;
    }
    ScopedAlContext scope(m_context);
    TakeAlError();
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    *seconds = static_cast<double>(m_queueStartFrame + offset) / m_info.samplerate;
    return TakeAlError();
  }

  AudioResult GetState(EMusicState* state) override {
    if (!state) {
      return kAudioErrInvalidParam;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    *state = m_state;
    return kAudioOk;
  }

  bool GetEvent(EMusicEvent* event) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null event pointer takes nothing, leaving the event queued.
    if (m_events.empty() || !event) {
      return false;
    }
    *event = m_events.front();
    m_events.pop_front();
    return true;
  }

  AudioResult SetVolume(int32_t hundredthsDb) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) {
      return kAudioErrInvalidCall;
    }
    ScopedAlContext scope(m_context);
    const AudioResult result = SetSourceVolume(m_source, hundredthsDb);
    if (!AudioFailed(result)) {
      m_volume = hundredthsDb;
    }
    return result;
  }

  AudioResult GetVolume(int32_t* hundredthsDb) override {
    if (!hundredthsDb) {
      return kAudioErrInvalidParam;
    }
    // Answers even before Open, with the stored or initial level.
    std::lock_guard<std::mutex> lock(m_mutex);
    *hundredthsDb = m_volume;
    return kAudioOk;
  }

  // A thread can be joined only once, so the exit hook and the destructor may both call this; the
  // flag is set under the lock so the thread sees it on its next check.
  void EndThread() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

 private:
  void ThreadMain() {
    ScopedAlContext scope(m_context);
    // The lock is held throughout except while waiting, so each service runs with the main
    // thread's calls shut out.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
      if (m_state == EMusicState::kRunning) {
        ServiceLocked();
        // Nobody reports the stream thread's errors; keep them from piling up.
        TakeAlError();
      }
      m_wake.wait_for(lock, kServicePeriod);
    }
  }

  // Each played buffer returns to the free list and moves m_queueStartFrame forward by its frame
  // count, so position stays measured from the oldest buffer still queued.
  void UnqueueProcessed() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !m_queuedFrames.empty(); --processed) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(m_source, 1, &buffer);
      m_free.push_back(buffer);
      m_queueStartFrame += m_queuedFrames.front();
      m_queuedFrames.pop_front();
    }
  }

  // Takes back played buffers, refills them, keeps the source playing and
  // raises the completion once everything decoded has been heard. Holds the
  // lock, with the stream's context current.
  void ServiceLocked() {
    UnqueueProcessed();
    // Fills until no buffer is free or the decoder is exhausted; a read of 0 frames, or an error,
    // marks the end.
    while (!m_free.empty() && !m_eof) {
      const sf_count_t frames = sf_readf_short(m_file, m_decode.data(), kFramesPerBuffer);
      if (frames <= 0) {
        m_eof = true;
        break;
      }
      // Keeps the first two channels in place; moving forward works because frame i writes at 2i
      // and 2i + 1, never ahead of what later frames read at i * channels.
      if (m_info.channels > 2) {
        for (sf_count_t i = 0; i < frames; ++i) {
          m_decode[2 * i] = m_decode[i * m_info.channels];
          m_decode[2 * i + 1] = m_decode[i * m_info.channels + 1];
        }
      }
      const ALuint buffer = m_free.back();
      // 16-bit samples, so the byte size is frames * channels * 2: a full stereo buffer is 16384
      // bytes.
      alBufferData(buffer, m_outChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                   m_decode.data(), static_cast<ALsizei>(frames * m_outChannels * 2),
                   m_info.samplerate);
      alSourceQueueBuffers(m_source, 1, &buffer);
      m_free.pop_back();
      m_queuedFrames.push_back(frames);
    }
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Starts the stream, resumes it, or restarts it after it ran dry.
    if (!m_queuedFrames.empty() && state != AL_PLAYING) {
      alSourcePlay(m_source);
    }
    // m_completed limits the event to once per run or seek; it is raised only when every queued
    // buffer has also been played and taken back.
    if (m_eof && m_queuedFrames.empty() && !m_completed) {
      m_completed = true;
      m_events.push_back(EMusicEvent::kComplete);
    }
  }

  std::shared_ptr<AlOutput> m_output;
  ALCcontext* m_context = nullptr;
  ALuint m_source = 0;
  ALuint m_buffers[kBufferCount] = {};
  SNDFILE* m_file = nullptr;
  SF_INFO m_info{};
  int m_outChannels = 2;
  std::vector<short> m_decode;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::thread m_thread;
  bool m_quit = false;

  EMusicState m_state = EMusicState::kStopped;
  std::vector<ALuint> m_free;
  // Frames in each queued buffer, oldest first.
  std::deque<sf_count_t> m_queuedFrames;
  // The track frame at which the oldest queued buffer starts.
  sf_count_t m_queueStartFrame = 0;
  bool m_eof = false;
  bool m_completed = false;
  std::deque<EMusicEvent> m_events;
  int32_t m_volume = kVolumeMax;
};

// Only ends the threads; the streams themselves stay alive.
void EndStreamThreadsAtExit() {
  std::lock_guard<std::mutex> lock(Streams().mutex);
  for (AlMusicStream* stream : Streams().streams) {
    stream->EndThread();
  }
}

}  // namespace

AudioResult CreateMusicStream(std::unique_ptr<IMusicStream>* stream) {
  if (!stream) {
    return kAudioErrInvalidParam;
  }
  stream->reset();
  std::shared_ptr<AlOutput> output;
  const AudioResult result = AlOutput::Acquire(PAudioDeviceOptions{}, &output);
  if (AudioFailed(result)) {
    return result;
  }
  *stream = std::make_unique<AlMusicStream>(std::move(output));
  return kAudioOk;
}
