/*
 * Keeps one OpenAL device and context for the process. Acquire hands it out through a weak pointer
 * under a mutex, so callers share it while any holds it, and the next Acquire after the last
 * release opens a new one. Extension entry points are looked up once into globals: thread-local
 * contexts are required, loopback is needed for Render, and device reset for SetFrequency. The
 * listener is kept so that 3-D sources registered later take its roll-off. ScopedAlContext makes
 * the main context current on the calling thread only while listener calls run.
 */
#include "platform/audio/AlOutput.h"

#include <AL/alext.h>

#include <bit>
#include <cmath>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "16-bit WAVE samples are handed to OpenAL as they are stored");

namespace {

std::mutex g_outputMutex;
std::weak_ptr<AlOutput> g_output;

LPALCLOOPBACKOPENDEVICESOFT g_loopbackOpen = nullptr;
LPALCRENDERSAMPLESSOFT g_renderSamples = nullptr;
LPALCRESETDEVICESOFT g_resetDevice = nullptr;
PFNALCSETTHREADCONTEXTPROC g_setThreadContext = nullptr;
PFNALCGETTHREADCONTEXTPROC g_getThreadContext = nullptr;

void LoadExtensions(ALCdevice* device) {
  // Each lookup happens once, while its pointer is still null; the reset function needs a device,
  // so Open calls this a second time once the device exists.
  if (!g_setThreadContext && alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
    g_setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcSetThreadContext"));
    g_getThreadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcGetThreadContext"));
  }
  if (!g_loopbackOpen && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    g_loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  }
  if (device && !g_resetDevice && alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
    g_resetDevice =
        reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
  }
}

// Loopback devices need their whole format named in every attribute list.
std::vector<ALCint> Attributes(bool loopback, uint32_t frequency) {
  // A loopback device at 44100 gives {channels, stereo, type, short, HRTF, false, frequency,
  // 44100, 0}; an ordinary device with frequency 0 gives just {0}.
  std::vector<ALCint> attrs;
  if (loopback) {
    attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
             ALC_SHORT_SOFT,           ALC_HRTF_SOFT,   ALC_FALSE};
  }
  if (frequency != 0) {
    attrs.push_back(ALC_FREQUENCY);
    attrs.push_back(static_cast<ALCint>(frequency));
  }
  attrs.push_back(0);
  return attrs;
}

AudioResult FromAlcError(ALCdevice* device) {
  switch (alcGetError(device)) {
    case ALC_NO_ERROR:
      return kAudioOk;
    case ALC_INVALID_VALUE:
    case ALC_INVALID_ENUM:
      return kAudioErrInvalidParam;
    case ALC_OUT_OF_MEMORY:
      return kAudioErrOutOfMemory;
    default:
      return kAudioErrGeneric;
  }
}

}  // namespace

// Reading the AL error also clears it.
AudioResult TakeAlError() {
  switch (alGetError()) {
    case AL_NO_ERROR:
      return kAudioOk;
    case AL_INVALID_VALUE:
    case AL_INVALID_ENUM:
      return kAudioErrInvalidParam;
    case AL_INVALID_OPERATION:
    case AL_INVALID_NAME:
      return kAudioErrInvalidCall;
    case AL_OUT_OF_MEMORY:
      return kAudioErrOutOfMemory;
    default:
      return kAudioErrGeneric;
  }
}

AudioResult SetSourceVolume(ALuint source, int32_t hundredthsDb) {
  if (hundredthsDb < kVolumeMin || hundredthsDb > kVolumeMax) {
    return kAudioErrInvalidParam;
  }
  // Clears earlier errors, so the result covers only this gain change.
  TakeAlError();
  alSourcef(source, AL_GAIN, HundredthsDbToGain(hundredthsDb));
  return TakeAlError();
}

AudioResult AlOutput::Acquire(const PAudioDeviceOptions& options, std::shared_ptr<AlOutput>* out) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  // While an output is alive, its options win and the new ones are ignored.
  std::shared_ptr<AlOutput> output = g_output.lock();
  if (!output) {
    output.reset(new AlOutput());
    const AudioResult result = output->Open(options);
    // The failed output is destroyed as `output` leaves scope, closing whatever it opened, and
    // g_output stays empty.
    if (AudioFailed(result)) {
      return result;
    }
    g_output = output;
  }
  *out = std::move(output);
  return kAudioOk;
}

AudioResult AlOutput::Open(const PAudioDeviceOptions& options) {
  LoadExtensions(nullptr);
  // Required, because ScopedAlContext calls it without a check.
  if (!g_setThreadContext) {
    return kAudioErrUnsupported;
  }
  m_loopback = options.loopback;
  if (m_loopback) {
    if (!g_loopbackOpen || !g_renderSamples) {
      return kAudioErrUnsupported;
    }
    // An ordinary device keeps m_frequency 0, so its attribute list names no rate.
    m_frequency = options.loopbackFrequency;
    m_device = g_loopbackOpen(nullptr);
  } else {
    m_device = alcOpenDevice(nullptr);
  }
  if (!m_device) {
    return kAudioErrNoDevice;
  }
  LoadExtensions(m_device);
  const std::vector<ALCint> attrs = Attributes(m_loopback, m_frequency);
  m_context = alcCreateContext(m_device, attrs.data());
  if (!m_context) {
    const AudioResult error = FromAlcError(m_device);
    // A failed create that records no error is still reported as no device.
    return error == kAudioOk ? kAudioErrNoDevice : error;
  }
  if (!alcMakeContextCurrent(m_context)) {
    return kAudioErrGeneric;
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Sends the default listener to the new context.
  return ApplyListener(m_listener);
}

AlOutput::~AlOutput() {
  if (m_context) {
    // The context is released as current before it is destroyed.
    if (alcGetCurrentContext() == m_context) {
      alcMakeContextCurrent(nullptr);
    }
    alcDestroyContext(m_context);
  }
  if (m_device) {
    alcCloseDevice(m_device);
  }
}

AudioResult AlOutput::SetFrequency(uint32_t hz) {
  if (hz < kFrequencyMin || hz > kFrequencyMax) {
    return kAudioErrInvalidParam;
  }
  // An ordinary device starts at 0, so its first valid rate always reaches the reset.
  if (hz == m_frequency) {
    return kAudioOk;
  }
  // Without the reset call the device keeps the rate it was opened with.
  if (!g_resetDevice) {
    return kAudioOk;
  }
  const std::vector<ALCint> attrs = Attributes(m_loopback, hz);
  if (!g_resetDevice(m_device, attrs.data())) {
    const AudioResult error = FromAlcError(m_device);
    return error == kAudioOk ? kAudioErrGeneric : error;
  }
  m_frequency = hz;
  return kAudioOk;
}

AudioResult AlOutput::Render(int16_t* out, uint32_t frames) {
  if (!m_loopback) {
    return kAudioErrUnsupported;
  }
  if (!out) {
    return kAudioErrInvalidParam;
  }
  // The loopback format is stereo 16-bit, so `out` must hold 2 × frames samples.
  g_renderSamples(m_device, out, static_cast<ALCsizei>(frames));
  return FromAlcError(m_device);
}

ALCcontext* AlOutput::CreateContext() {
  // A running ordinary device keeps its format; a loopback one must be told again.
  const std::vector<ALCint> attrs = Attributes(m_loopback, m_loopback ? m_frequency : 0);
  return alcCreateContext(m_device, m_loopback ? attrs.data() : nullptr);
}

void AlOutput::DestroyContext(ALCcontext* context) {
  if (context) {
    alcDestroyContext(context);
  }
}

AudioResult AlOutput::SetListener(const P3DListenerParams& params) {
  const PVector3* vectors[] = {&params.position, &params.velocity, &params.front, &params.top};
  for (const PVector3* v : vectors) {
    if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) {
      return kAudioErrInvalidParam;
    }
  }
  // Written as negated comparisons so that NaN fails as well; distanceFactor must be positive
  // because it divides the speed of sound.
  if (!(params.distanceFactor > 0) || !(params.rolloffFactor >= 0) ||
      !(params.dopplerFactor >= 0) || !std::isfinite(params.distanceFactor) ||
      !std::isfinite(params.rolloffFactor) || !std::isfinite(params.dopplerFactor)) {
    return kAudioErrInvalidParam;
  }
  const AudioResult result = ApplyListener(params);
  // Only a listener the context accepted is stored, so later registrations use the last good
  // roll-off.
  if (!AudioFailed(result)) {
    m_listener = params;
  }
  return result;
}

AudioResult AlOutput::ApplyListener(const P3DListenerParams& params) {
  ScopedAlContext scope(m_context);
  TakeAlError();
  ALfloat position[3], velocity[3], orientation[6];
  MirrorToAl(params.position, position);
  MirrorToAl(params.velocity, velocity);
  MirrorToAl(params.front, orientation);
  MirrorToAl(params.top, orientation + 3);
  alListenerfv(AL_POSITION, position);
  alListenerfv(AL_VELOCITY, velocity);
  alListenerfv(AL_ORIENTATION, orientation);
  alDopplerFactor(params.dopplerFactor);
  // The speed of sound in world units per second.
  alSpeedOfSound(343.3f / params.distanceFactor);
  for (ALuint source : m_3dSources) {
    alSourcef(source, AL_ROLLOFF_FACTOR, params.rolloffFactor);
  }
  return TakeAlError();
}

void AlOutput::Register3DSource(ALuint source) {
  // A set, so registering a source twice keeps one entry.
  m_3dSources.insert(source);
  ScopedAlContext scope(m_context);
  alSourcef(source, AL_ROLLOFF_FACTOR, m_listener.rolloffFactor);
}

void AlOutput::Unregister3DSource(ALuint source) {
  m_3dSources.erase(source);
}

// Saves the thread's previous context and restores it in the destructor, so scopes can nest.
ScopedAlContext::ScopedAlContext(ALCcontext* context) : m_previous(g_getThreadContext()) {
  g_setThreadContext(context);
}

ScopedAlContext::~ScopedAlContext() {
  g_setThreadContext(m_previous);
}
