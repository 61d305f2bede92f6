/*
 * Wraps a wave file in a device sound buffer with 2-D or 3-D control and keeps every created sound
 * in one list, so a global volume reaches all of them. A sound whose file or buffer cannot be made
 * has no buffer, and all of its play, stop and parameter calls then return S_OK and do nothing.
 * Frequency is always set relative to the buffer's base frequency: Play applies the global rate
 * factor, SetPitch an explicit factor. 3-D position and distances go through Change3D, which reads
 * the buffer's parameters, edits them and writes them back.
 */
#include "Sound/NSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Sound/AudioErrors.h"
#include "engine/PConfig.h"

// The volume last given to SetGlobalVolume, read by every ApplyVolume; at 0 new sounds start at
// -7000, silence, until a volume is set.
float g_soundVolumeApplied = 0.0f;
// Read only when a sound starts playing, so changing it leaves sounds already playing at their
// frequency.
float g_soundRate = 1.0f;

namespace {

// Every created sound, in creation order.
std::vector<CNSound*>& SoundList() {
  // A function-local static is built on first use, so it exists whenever the first sound
  // registers.
  static std::vector<CNSound*> list;
  return list;
}

// base * factor truncated to Hz. Rates that give less than 1 Hz (zero, negative,
// not a number) play at the base frequency, as a frequency of 0 means; too large
// a rate is left for the buffer to refuse.
uint32_t ScaledFrequency(uint32_t base, float factor) {
  // Example: base 22050 with factor 0.5 gives 11025; factor 0.00001 gives 0.22, truncated to 0, so
  // the base frequency is used.
  const double hz = std::trunc(static_cast<double>(base) * factor);
  if (!(hz >= 1.0)) {
    return kFrequencyOriginal;
  }
  return static_cast<uint32_t>(std::min<double>(hz, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

int32_t VolumeToHundredthsDb(float volume) {
  // Not a number counts as silence.
  const double v = volume >= 0.0f ? std::min(static_cast<double>(volume), 1.0) : 0.0;
  // A quartic curve from 0 at full volume to -7000 at zero: 0.5 gives -7000 * 0.0625 = -437.5,
  // truncated to -437.
  return static_cast<int32_t>(-7000.0 * std::pow(1.0 - v, 4));
}

void FillFromWave(CNWaveFile& wave, uint8_t* data, uint32_t size) {
  const PWaveFormat* format = wave.GetFormat();
  // 8-bit PCM is unsigned, centred on 128; other sizes are silent at zero.
  const uint8_t silence = format && format->bitsPerSample == 8 ? 128 : 0;
  // A short read keeps what did come.
  uint32_t read = 0;
  // If the file cannot be rewound nothing is read, and the whole buffer is filled with silence.
  if (Succeeded(wave.ResetFile())) {
    wave.Read(data, size, &read);
  }
  std::memset(data + read, silence, size - read);
}

CNSound::CNSound(IAudioDevice* device, const std::string& path, int32_t mode)
    : m_wave(std::make_unique<CNWaveFile>()),
      m_mode(mode),
      m_path(path),
      m_className("CNSound_" + path) {
  // On failure the sound has no buffer, is not listed and ignores every later call.
  if (Failed(m_wave->Open(path.c_str(), nullptr, 1))) {
    return;
  }
  m_bufferBytes = m_wave->GetSize();

  PSoundBufferDesc desc;
  // Only mode 1 asks for a 3-D buffer, with a lighter HRTF at output bitrates other than 16.
  desc.flags = kSoundCtrlFrequency | kSoundCtrlVolume | (mode == 1 ? kSoundCtrl3D : 0);
  desc.bytes = m_bufferBytes;
  if (const PWaveFormat* format = m_wave->GetFormat()) {
    desc.format = *format;
  }
  if (mode == 1) {
    desc.algorithm = g_Settings.bitrate == 16 ? E3DAlgorithm::kHrtfFull : E3DAlgorithm::kHrtfLight;
  }
  // Without a device the sound stays bufferless, like a failed file.
  if (!device) {
    return;
  }
  if (const AudioResult result = device->CreateSoundBuffer(desc, &m_buffer); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
    return;
  }

  Fill();
  if (const AudioResult result = m_buffer->SetCurrentPosition(0); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  m_buffer3D = m_buffer->Get3DBuffer();
  // 3-D parameters are set only for a non-zero mode whose buffer exposes a 3-D interface.
  if (mode != 0 && m_buffer3D) {
    AudioResult result = m_buffer3D->GetAllParameters(&m_params3D);
    if (!AudioFailed(result)) {
      m_params3D.mode = kSound3DModeNormal;
      result = m_buffer3D->SetAllParameters(m_params3D);
    }
    if (AudioFailed(result)) {
      ReportAudioError(kSourceSound, __LINE__, result);
    }
  }

  // Registered only once the buffer exists, and before ApplyVolume, so it gets the current global
  // volume.
  SoundList().push_back(this);
  m_created = true;
  ApplyVolume();
}

CNSound::~CNSound() {
  // The 3-D interface comes from the buffer, so it is dropped before the buffer is released.
  m_buffer3D = nullptr;
  m_buffer.reset();
  m_wave.reset();
  // Only sounds that were registered are searched for and removed.
  if (m_created) {
    std::vector<CNSound*>& list = SoundList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void CNSound::Fill() {
  uint8_t* data = nullptr;
  uint32_t bytes = 0;
  if (const AudioResult result = m_buffer->Lock(&data, &bytes); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
    return;
  }
  // The whole locked region is filled, padding past the wave data with silence.
  FillFromWave(*m_wave, data, bytes);
  if (const AudioResult result = m_buffer->Unlock(); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  // The base frequency, which every later frequency change scales, is read after filling.
  if (const AudioResult result = m_buffer->GetFrequency(&m_baseFrequency); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
}

HRESULT CNSound::ApplyFrequency(float factor) {
  const AudioResult result = m_buffer->SetFrequency(ScaledFrequency(m_baseFrequency, factor));
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

HRESULT CNSound::Play(uint32_t priority, uint32_t flags) {
  if (!m_buffer) {
    return S_OK;
  }
  // The global rate replaces any SetPitch factor each time the sound starts.
  if (const HRESULT result = ApplyFrequency(g_soundRate); Failed(result)) {
    return result;
  }
  const AudioResult result = m_buffer->Play(priority, flags);
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

HRESULT CNSound::Stop() {
  if (!m_buffer) {
    return S_OK;
  }
  const AudioResult result = m_buffer->Stop();
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

HRESULT CNSound::Rewind() {
  if (!m_buffer) {
    return S_OK;
  }
  const AudioResult result = m_buffer->SetCurrentPosition(0);
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

bool CNSound::IsPlaying() const {
  if (!m_buffer) {
    return false;
  }
  uint32_t status = 0;
  // A failed status read counts as not playing.
  if (const AudioResult result = m_buffer->GetStatus(&status); AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
    return false;
  }
  return (status & kSoundStatusPlaying) != 0;
}

// The factor scales the base frequency, not the global rate; the next Play replaces it with the
// global rate.
HRESULT CNSound::SetPitch(float factor) {
  if (!m_buffer) {
    return S_OK;
  }
  return ApplyFrequency(factor);
}

HRESULT CNSound::ApplyVolume() {
  if (!m_buffer) {
    return S_OK;
  }
  const AudioResult result = m_buffer->SetVolume(VolumeToHundredthsDb(g_soundVolumeApplied));
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

const std::vector<CNSound*>& CNSound::GetSoundList() {
  return SoundList();
}

void CNSound::SetGlobalVolume(float volume) {
  g_soundVolumeApplied = volume;
  // Sounds created later get the value from their constructor's ApplyVolume.
  for (CNSound* sound : SoundList()) {
    sound->ApplyVolume();
  }
}

void CNSound::SetGlobalRateFactor(float factor) {
  g_soundRate = factor;
}

// Bufferless and 2-D sounds return S_OK without calling the change.
HRESULT CNSound::Change3D(const std::function<void(P3DBufferParams&)>& change) {
  if (!m_buffer3D) {
    return S_OK;
  }
  AudioResult result = m_buffer3D->GetAllParameters(&m_params3D);
  if (!AudioFailed(result)) {
    change(m_params3D);
    result = m_buffer3D->SetAllParameters(m_params3D);
  }
  if (AudioFailed(result)) {
    ReportAudioError(kSourceSound, __LINE__, result);
  }
  return result;
}

// Static and null-tolerant, so callers can pass a sound that was never loaded.
HRESULT CNSound::SetPosition(CNSound* sound, const PVector3& position, const PVector3& velocity) {
  if (!sound) {
    return S_OK;
  }
  return sound->Change3D([&](P3DBufferParams& params) {
    params.position = position;
    params.velocity = velocity;
  });
}

HRESULT CNSound::SetDistances(CNSound* sound, float minimum, float maximum) {
  if (!sound) {
    return S_OK;
  }
  return sound->Change3D([&](P3DBufferParams& params) {
    params.minDistance = minimum;
    params.maxDistance = maximum;
  });
}
