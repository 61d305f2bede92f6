// The sound device on OpenAL Soft.
#include <AL/al.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AlOutput.h"
#include "platform/audio/AudioDevice.h"

namespace {

// True when no coordinate is NaN or infinite; vectors reach OpenAL only after this holds.
bool IsFinite(const PVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What a sound buffer or the output can play: PCM, mono or stereo, 8 or 16 bits.
bool IsPlayableFormat(const PWaveFormat& format) {
  // blockAlign must match the layout exactly (16-bit stereo needs 4), so the later divisions by it
  // never see 0 and every byte offset counts whole frames.
  return format.formatTag == kWaveFormatPcm && (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         format.blockAlign == format.channels * (format.bitsPerSample / 8) &&
         format.samplesPerSec >= kFrequencyMin && format.samplesPerSec <= kFrequencyMax;
}

// Averages the two channels of interleaved stereo into mono, in place.
void MixDownToMono(std::vector<uint8_t>& data, uint32_t frames, uint16_t bits) {
  // Working forward in place holds because frame i writes at or below the bytes it reads. 8-bit
  // samples are unsigned, so averaging 200 and 100 gives 150 with no sign handling; 16-bit sums
  // are done in int and cannot overflow before halving.
  if (bits == 8) {
    for (uint32_t i = 0; i < frames; ++i) {
      data[i] = static_cast<uint8_t>((data[2 * i] + data[2 * i + 1]) / 2);
    }
  } else {
    for (uint32_t i = 0; i < frames; ++i) {
      int16_t left, right;
      std::memcpy(&left, &data[4 * i], 2);
      std::memcpy(&right, &data[4 * i + 2], 2);
      const int16_t mono = static_cast<int16_t>((left + right) / 2);
      std::memcpy(&data[2 * i], &mono, 2);
    }
  }
}

// One object serves both interfaces; Get3DBuffer hands out this same object only when kSoundCtrl3D
// was asked for. It owns one OpenAL buffer and one source, and keeps volume, frequency and 3-D
// parameters so they can be read back.
class AlSoundBuffer final : public ISoundBuffer, public ISound3DBuffer {
 public:
  AlSoundBuffer(std::shared_ptr<AlOutput> output, const PSoundBufferDesc& desc)
      : m_output(std::move(output)), m_desc(desc), m_frequency(desc.format.samplesPerSec) {}

  // The source is stopped and deleted before the buffer, since OpenAL will not delete a buffer
  // still attached to a source; ids left 0 by a failed Create are skipped.
  ~AlSoundBuffer() override {
    if (m_source) {
      m_output->Unregister3DSource(m_source);
      alSourceStop(m_source);
      alDeleteSources(1, &m_source);
    }
    if (m_buffer) {
      alDeleteBuffers(1, &m_buffer);
    }
    TakeAlError();
  }

  AudioResult Create() {
    // Clears any earlier pending error so each check reports only the call before it; a failed
    // generation zeroes the id so the destructor does not delete it.
    TakeAlError();
    alGenBuffers(1, &m_buffer);
    if (AudioResult result = TakeAlError(); AudioFailed(result)) {
      m_buffer = 0;
      return result;
    }
    alGenSources(1, &m_source);
    if (AudioResult result = TakeAlError(); AudioFailed(result)) {
      m_source = 0;
      return result;
    }
    // A 3-D buffer is registered with the shared output and has the default P3DBufferParams pushed
    // to its source at once.
    if (Get3DBuffer()) {
      m_output->Register3DSource(m_source);
      return SetAllParameters(m_params);
    }
    // A plain buffer is heard at the listener, unattenuated.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
    return TakeAlError();
  }

  AudioResult Lock(uint8_t** data, uint32_t* bytes) override {
    if (!data || !bytes) {
      return kAudioErrInvalidParam;
    }
    if (m_locked) {
      return kAudioErrInvalidCall;
    }
    // Each Lock starts from a fresh zero-filled block of the full size; nothing an earlier Lock
    // wrote is kept, because Unlock releases the staging memory.
    m_staging.assign(m_desc.bytes, 0);
    m_locked = true;
    *data = m_staging.data();
    *bytes = m_desc.bytes;
    return kAudioOk;
  }

  AudioResult Unlock() override {
    if (!m_locked) {
      return kAudioErrInvalidCall;
    }
    m_locked = false;
    const PWaveFormat& format = m_desc.format;
    const uint32_t frames = Frames();
    uint16_t channels = format.channels;
    // Only 3-D buffers are mixed down: a 4000-byte 16-bit stereo 3-D buffer has 1000 frames and
    // hands OpenAL 1000 * 1 * 2 = 2000 bytes.
    if (channels == 2 && Get3DBuffer()) {
      MixDownToMono(m_staging, frames, format.bitsPerSample);
      channels = 1;
    }
    const ALenum alFormat = format.bitsPerSample == 8
                                ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                                : (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    const ALsizei size = static_cast<ALsizei>(frames * channels * (format.bitsPerSample / 8));

    TakeAlError();
    // A buffer cannot take new data while a source holds it.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    alBufferData(m_buffer, alFormat, m_staging.data(), size,
                 static_cast<ALsizei>(format.samplesPerSec));
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
    // Swapping with an empty vector frees the staging memory, not just its contents.
    std::vector<uint8_t>().swap(m_staging);
    // A new fill plays from the start, whatever position was set before.
    m_pendingFrame = 0;
    return TakeAlError();
  }

  AudioResult GetStatus(uint32_t* status) override {
    if (!status) {
      return kAudioErrInvalidParam;
    }
    *status = 0;
    // A paused or finished buffer reports 0; looping is reported only while it plays.
    if (State() == AL_PLAYING) {
      *status = kSoundStatusPlaying | (m_looping ? kSoundStatusLooping : 0);
    }
    return TakeAlError();
  }

  AudioResult Play(uint32_t priority, uint32_t flags) override {
    TakeAlError();
    m_looping = (flags & kSoundPlayLooping) != 0;
    alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    const ALint state = State();
    if (state != AL_PLAYING) {
      // A paused source resumes where it paused, so the stored start frame applies only to a
      // source that is new or stopped (run to its end, or stopped by Unlock).
      if ((state == AL_INITIAL || state == AL_STOPPED) && m_pendingFrame != 0) {
        // Applied by OpenAL when the source starts.
        alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(m_pendingFrame));
      }
      alSourcePlay(m_source);
      // Cleared once used, so a later Play after the buffer runs out starts from frame 0.
      m_pendingFrame = 0;
    }
    return TakeAlError();
  }

  AudioResult Stop() override {
    TakeAlError();
    // Paused, not stopped: OpenAL's stop would forget the position.
    if (State() == AL_PLAYING) {
      alSourcePause(m_source);
    }
    return TakeAlError();
  }

  AudioResult SetCurrentPosition(uint32_t byteOffset) override {
    // Offsets round down to a frame: with blockAlign 4, byte 10 is frame 2 and reads back as 8. A
    // frame at or past the end is rejected.
    const uint32_t frame = byteOffset / m_desc.format.blockAlign;
    if (frame >= Frames()) {
      return kAudioErrInvalidParam;
    }
    TakeAlError();
    const ALint state = State();
    // A started source takes the offset directly; otherwise it waits for the next Play.
    if (state == AL_PLAYING || state == AL_PAUSED) {
      alSourcei(m_source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    } else {
      m_pendingFrame = frame;
    }
    return TakeAlError();
  }

  AudioResult GetCurrentPosition(uint32_t* byteOffset) override {
    if (!byteOffset) {
      return kAudioErrInvalidParam;
    }
    TakeAlError();
    const ALint state = State();
    // Before the source starts, the stored start frame is what the next Play will use, so that is
    // what is reported.
    uint32_t frame = m_pendingFrame;
    if (state == AL_PLAYING || state == AL_PAUSED) {
      ALint offset = 0;
      alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
      frame = static_cast<uint32_t>(offset);
    }
    *byteOffset = frame * m_desc.format.blockAlign;
    return TakeAlError();
  }

  AudioResult SetFrequency(uint32_t hz) override {
    if (!(m_desc.flags & kSoundCtrlFrequency)) {
      return kAudioErrControlUnavailable;
    }
    // 0 restores the buffer's own rate, which then passes the range check like any other value.
    if (hz == kFrequencyOriginal) {
      hz = m_desc.format.samplesPerSec;
    }
    if (hz < kFrequencyMin || hz > kFrequencyMax) {
      return kAudioErrInvalidParam;
    }
    TakeAlError();
    // Pitch is the ratio to the data's rate: a 22050 Hz buffer set to 44100 plays at pitch 2.
    alSourcef(m_source, AL_PITCH,
              static_cast<float>(static_cast<double>(hz) / m_desc.format.samplesPerSec));
    const AudioResult result = TakeAlError();
    if (!AudioFailed(result)) {
      // Stored only when OpenAL accepted the pitch, so GetFrequency matches what plays.
      m_frequency = hz;
    }
    return result;
  }

  AudioResult GetFrequency(uint32_t* hz) override {
    if (!hz) {
      return kAudioErrInvalidParam;
    }
    if (!(m_desc.flags & kSoundCtrlFrequency)) {
      return kAudioErrControlUnavailable;
    }
    *hz = m_frequency;
    return kAudioOk;
  }

  AudioResult SetVolume(int32_t hundredthsDb) override {
    if (!(m_desc.flags & kSoundCtrlVolume)) {
      return kAudioErrControlUnavailable;
    }
    const AudioResult result = SetSourceVolume(m_source, hundredthsDb);
    if (!AudioFailed(result)) {
      // Kept only on success, for GetVolume.
      m_volume = hundredthsDb;
    }
    return result;
  }

  AudioResult GetVolume(int32_t* hundredthsDb) override {
    if (!hundredthsDb) {
      return kAudioErrInvalidParam;
    }
    if (!(m_desc.flags & kSoundCtrlVolume)) {
      return kAudioErrControlUnavailable;
    }
    *hundredthsDb = m_volume;
    return kAudioOk;
  }

  ISound3DBuffer* Get3DBuffer() override { return (m_desc.flags & kSoundCtrl3D) ? this : nullptr; }

  E3DAlgorithm Get3DAlgorithm() const override { return m_desc.algorithm; }

  AudioResult GetAllParameters(P3DBufferParams* params) override {
    if (!params) {
      return kAudioErrInvalidParam;
    }
    *params = m_params;
    return kAudioOk;
  }

  AudioResult SetAllParameters(const P3DBufferParams& params) override {
    // Written as !(x > 0) so NaN distances fail too; everything is checked before any source state
    // changes.
    if (!IsFinite(params.position) || !IsFinite(params.velocity) ||
        !IsFinite(params.coneOrientation) || !(params.minDistance > 0) ||
        !(params.maxDistance > 0) || !std::isfinite(params.minDistance) ||
        !std::isfinite(params.maxDistance) || params.insideConeAngle > 360 ||
        params.outsideConeAngle > 360 || params.coneOutsideVolume < kVolumeMin ||
        params.coneOutsideVolume > kVolumeMax || params.mode > kSound3DModeDisable) {
      return kAudioErrInvalidParam;
    }
    // A disabled buffer sits on the listener, where distance does not attenuate.
    const bool disabled = params.mode == kSound3DModeDisable;
    // direction is always filled below, so only position and velocity need zeros.
    ALfloat position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}, direction[3];
    if (!disabled) {
      MirrorToAl(params.position, position);
      MirrorToAl(params.velocity, velocity);
    }
    MirrorToAl(params.coneOrientation, direction);

    TakeAlError();
    // Only normal mode uses world coordinates; head-relative and disabled place the source
    // relative to the listener, the latter at the origin with no velocity.
    alSourcei(m_source, AL_SOURCE_RELATIVE, params.mode == kSound3DModeNormal ? AL_FALSE : AL_TRUE);
    alSourcefv(m_source, AL_POSITION, position);
    alSourcefv(m_source, AL_VELOCITY, velocity);
    alSourcefv(m_source, AL_DIRECTION, direction);
    alSourcef(m_source, AL_CONE_INNER_ANGLE, static_cast<float>(params.insideConeAngle));
    alSourcef(m_source, AL_CONE_OUTER_ANGLE, static_cast<float>(params.outsideConeAngle));
    // The outside volume becomes a linear gain: -2000 hundredths gives 0.1.
    alSourcef(m_source, AL_CONE_OUTER_GAIN, HundredthsDbToGain(params.coneOutsideVolume));
    alSourcef(m_source, AL_REFERENCE_DISTANCE, params.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, params.maxDistance);
    const AudioResult result = TakeAlError();
    if (!AudioFailed(result)) {
      // Stored only when OpenAL raised no error, so GetAllParameters returns the last accepted
      // set.
      m_params = params;
    }
    return result;
  }

 private:
  // Whole frames in the buffer; blockAlign is nonzero because the format passed IsPlayableFormat.
  uint32_t Frames() const { return m_desc.bytes / m_desc.format.blockAlign; }

  ALint State() const {
    // AL_INITIAL stands if the query writes nothing.
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state;
  }

  std::shared_ptr<AlOutput> m_output;
  PSoundBufferDesc m_desc;
  ALuint m_buffer = 0;
  ALuint m_source = 0;
  std::vector<uint8_t> m_staging;
  bool m_locked = false;
  bool m_looping = false;
  // Starts at the format's rate; changed only by a successful SetFrequency.
  uint32_t m_frequency;
  int32_t m_volume = kVolumeMax;
  // The start position set while the source is not started; OpenAL reads 0 then.
  uint32_t m_pendingFrame = 0;
  P3DBufferParams m_params;
};

// Device and listener are one object; the listener settings are read from and written to the
// shared output, not kept here.
class AlAudioDevice final : public IAudioDevice, public IAudioListener {
 public:
  explicit AlAudioDevice(std::shared_ptr<AlOutput> output) : m_output(std::move(output)) {}

  AudioResult CreateSoundBuffer(const PSoundBufferDesc& desc,
                                std::unique_ptr<ISoundBuffer>* buffer) override {
    if (!buffer) {
      return kAudioErrInvalidParam;
    }
    // The out pointer is cleared first, so the caller holds null after any failure.
    buffer->reset();
    if (desc.bytes < kSoundBufferMinBytes || desc.bytes > kSoundBufferMaxBytes) {
      return kAudioErrInvalidParam;
    }
    if (!IsPlayableFormat(desc.format)) {
      return kAudioErrBadFormat;
    }
    // A buffer must hold at least one whole frame.
    if (desc.bytes < desc.format.blockAlign) {
      return kAudioErrInvalidParam;
    }
    auto made = std::make_unique<AlSoundBuffer>(m_output, desc);
    const AudioResult result = made->Create();
    if (AudioFailed(result)) {
      return result;
    }
    *buffer = std::move(made);
    return kAudioOk;
  }

  AudioResult SetOutputFormat(const PWaveFormat& format) override {
    if (!IsPlayableFormat(format)) {
      return kAudioErrBadFormat;
    }
    const AudioResult result = m_output->SetFrequency(format.samplesPerSec);
    if (!AudioFailed(result)) {
      m_format = format;
    }
    return result;
  }

  AudioResult GetOutputFormat(PWaveFormat* format) override {
    if (!format) {
      return kAudioErrInvalidParam;
    }
    *format = m_format;
    return kAudioOk;
  }

  IAudioListener* GetListener() override { return this; }

  AudioResult RenderSamples(int16_t* out, uint32_t frames) override {
    return m_output->Render(out, frames);
  }

  AudioResult GetAllParameters(P3DListenerParams* params) override {
    if (!params) {
      return kAudioErrInvalidParam;
    }
    *params = m_output->GetListener();
    return kAudioOk;
  }

  AudioResult SetAllParameters(const P3DListenerParams& params) override {
    return m_output->SetListener(params);
  }

 private:
  std::shared_ptr<AlOutput> m_output;
  // A new output starts as 22050 Hz, 8-bit stereo.
  PWaveFormat m_format = MakePcmFormat(2, 22050, 8);
};

}  // namespace

AudioResult CreateAudioDevice(const PAudioDeviceOptions& options,
                              std::unique_ptr<IAudioDevice>* device) {
  if (!device) {
    return kAudioErrInvalidParam;
  }
  // Cleared first so the caller holds null when Acquire fails.
  device->reset();
  std::shared_ptr<AlOutput> output;
  const AudioResult result = AlOutput::Acquire(options, &output);
  if (AudioFailed(result)) {
    return result;
  }
  *device = std::make_unique<AlAudioDevice>(std::move(output));
  return kAudioOk;
}
