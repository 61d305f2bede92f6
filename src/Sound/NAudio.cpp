/*
 * Runs the game's audio setup: Init corrects the output settings, opens the device and loader,
 * sets the output format, fetches the listener and fills the named-sound table from
 * "Data\Sounds\Sounds.dat". The table owns its sounds; SetTableEntry and ClearSoundTable delete
 * them explicitly, while LoadSound hands new sounds to the caller. Listener changes go through
 * ChangeListener, which reads the device's parameters, edits them and writes them back. Volume
 * setters store the value in g_Settings and forward it to CNSound or CPMusic.
 */
#include "Sound/NAudio.h"

#include <algorithm>
#include <cctype>

#include "Sound/AudioErrors.h"
#include "Sound/PMusic.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"

// Set by the constructor; the destructor clears it only while it still points at that instance.
CNAudio* CNAudio::s_instance = nullptr;

CNAudio::CNAudio() {
  s_instance = this;
  // Sized ahead for a typical table; the map still grows past 100 names.
  m_soundTable.reserve(100);
}

CNAudio::~CNAudio() {
  // Dropped first so nothing reaches the listener after its device is gone; sounds go before the
  // loader and the device.
  m_listener = nullptr;
  ClearSoundTable();
  m_loader.reset();
  m_device.reset();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

namespace {

// Replaces a setting the output cannot use with one it can, and says so; the
// replacement is what "config.cfg" gets back.
void Correct(const char* key, int32_t* setting, int32_t usable) {
  // A usable setting is left as it is and logs nothing.
  if (*setting == usable) {
    return;
  }
  CPLog::Instance().Write(0, "The sound setting \"%s\" = %d cannot be used; %d is used instead\n",
                          key, *setting, usable);
  *setting = usable;
}

}  // namespace

void CNAudio::CorrectOutputSettings(CPSettings& settings) {
  const CPSettings defaults;
  // Copied first because the call below writes the same field it reads.
  const int32_t channels = settings.channels;
  Correct("channels", &settings.channels,
          channels == 1 || channels == 2 ? channels : defaults.channels);
  // Bitrates other than 8 and 16 round to the nearer one: 4 gives 8, 12 gives 16, 24 gives 16.
  Correct("bitrate", &settings.bitrate,
          settings.bitrate == 8 || settings.bitrate == 16 ? settings.bitrate
          : settings.bitrate < 12                         ? 8
                                                          : 16);
  // Out-of-range frequencies fall back to the default-constructed settings' frequency, not to the
  // nearer bound.
  const bool frequencyUsable =
      settings.frequency >= int32_t(kFrequencyMin) && settings.frequency <= int32_t(kFrequencyMax);
  Correct("frequency", &settings.frequency,
          frequencyUsable ? settings.frequency : defaults.frequency);
}

bool CNAudio::Init(void* window) {
  (void)window;
  // Volumes are applied before any sound exists; SetGlobalVolume stores the value, and each
  // CNSound picks it up when it is created.
  CNSound::SetGlobalVolume(g_Settings.soundVolume);
  if (CPMusic* music = CPMusic::Instance()) {
    music->SetVolume(g_Settings.musicVolume);
  }

  // Corrected before the wave format is built from the same settings.
  CorrectOutputSettings(g_Settings);
  if (const AudioResult result = CreateAudioDevice({}, &m_device); AudioFailed(result)) {
    ReportAudioError(kSourceAudio, __LINE__, result);
    return false;
  }
  m_loader = std::make_unique<CNSoundLoader>(m_device.get());

  PWaveFormat format;
  format.formatTag = kWaveFormatPcm;
  format.channels = static_cast<uint16_t>(g_Settings.channels);
  format.samplesPerSec = static_cast<uint32_t>(g_Settings.frequency);
  format.bitsPerSample = static_cast<uint16_t>(g_Settings.bitrate);
  // Example: 2 channels at 16 bits give 4 bytes per frame; at 44100 Hz that is 176400 bytes per
  // second.
  format.blockAlign = static_cast<uint16_t>(g_Settings.channels * (g_Settings.bitrate / 8));
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  if (const AudioResult result = m_device->SetOutputFormat(format); AudioFailed(result)) {
    ReportAudioError(kSourceAudio, __LINE__, result);
    return false;
  }

  m_listener = m_device->GetListener();
  if (const AudioResult result = m_listener->GetAllParameters(&m_listenerParams);
      AudioFailed(result)) {
    ReportAudioError(kSourceAudio, __LINE__, result);
    return false;
  }

  // Loaded last, because LoadSound needs the loader and sounds are created on the device.
  LoadSoundTable();
  return true;
}

void CNAudio::LoadSoundTable() {
  CPFileReader reader("Data\\Sounds\\Sounds.dat", false);
  if (Failed(reader.Load())) {
    return;
  }
  CPTextReader text(reader.GetData(), reader.GetSize(), "Data\\Sounds\\Sounds.dat");
  std::string line;
  // Each line is "name;file;type"; a type of "3d" in any letter case makes a 3-D sound, anything
  // else a 2-D one.
  while (text.ReadLine(line)) {
    CPTokenizer fields(line, ";", true);
    std::string name, file, type;
    fields.Next(name);
    fields.Next(file);
    fields.Next(type);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // force is true for every table sound; a file that fails still stores an empty entry under its
    // name.
    SetTableEntry(name, LoadSound(file, type == "3d", true));
  }
}

void CNAudio::SetTableEntry(const std::string& name, const CPSmartPtr<CNSound>& sound) {
  // operator[] adds the name when it is new.
  CPSmartPtr<CNSound>& entry = m_soundTable[name];
  // A later line of the same name replaces the earlier sound, which the table owned.
  if (CNSound* replaced = entry.Get(); replaced && replaced != sound.Get()) {
    entry = nullptr;
    delete replaced;
  }
  entry = sound;
}

CPSmartPtr<CNSound> CNAudio::GetSound(const std::string& name) {
  // Looked up without adding: asking for unknown names must not grow the table.
  const auto found = m_soundTable.find(name);
  return found == m_soundTable.end() ? CPSmartPtr<CNSound>() : found->second;
}

CPSmartPtr<CNSound> CNAudio::LoadSound(const std::string& file, bool is3D, bool force) {
  if (!m_loader) {
    return {};
  }
  return m_loader->Load(file, is3D ? 1 : 0, force);
}

void CNAudio::PlaySoundByName(const std::string& name, bool loop) {
  CPSmartPtr<CNSound> sound = GetSound(name);
  if (!sound) {
    return;
  }
  // Only a one-shot play restarts; calling with loop while playing just calls Play again on the
  // running buffer.
  if (sound->IsPlaying() && !loop) {
    sound->Stop();
    sound->Rewind();
  }
  sound->Play(0, loop ? kSoundPlayLooping : 0);
}

void CNAudio::ChangeListener(const std::function<void(P3DListenerParams&)>& change) {
  if (!m_listener) {
    return;
  }
  // Fresh parameters are read each time so fields the change does not touch keep the device's
  // values; a read failure skips the change and the write.
  AudioResult result = m_listener->GetAllParameters(&m_listenerParams);
  if (!AudioFailed(result)) {
    change(m_listenerParams);
    result = m_listener->SetAllParameters(m_listenerParams);
  }
  if (AudioFailed(result)) {
    ReportAudioError(kSourceAudio, __LINE__, result);
  }
}

void CNAudio::SetListenerPosition(const PVector3& position, const PVector3& velocity) {
  ChangeListener([&](P3DListenerParams& params) {
    params.position = position;
    params.velocity = velocity;
  });
}

void CNAudio::SetListenerOrientation(const PVector3& top, const PVector3& front) {
  ChangeListener([&](P3DListenerParams& params) {
    params.top = top;
    params.front = front;
  });
}

void CNAudio::SetSoundVolume(float volume) {
  // Stored so the setting persists, then pushed to every existing sound.
  g_Settings.soundVolume = volume;
  CNSound::SetGlobalVolume(volume);
}

void CNAudio::SetMusicVolume(float volume) {
  g_Settings.musicVolume = volume;
  if (CPMusic* music = CPMusic::Instance()) {
    music->SetVolume(volume);
  }
}

void CNAudio::ClearSoundTable() {
  for (auto& [name, sound] : m_soundTable) {
    CNSound* owned = sound.Get();
    // The entry is emptied before the delete, so it never holds a deleted sound.
    sound = nullptr;
    delete owned;
  }
  m_soundTable.clear();
}
