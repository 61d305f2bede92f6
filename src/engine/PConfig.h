// The game's settings and the configuration store that loads and saves them.
//
// The settings are process-wide variables with built-in defaults, read and
// written directly by code everywhere through g_Settings (screen size, sound
// and music volumes from 0 to 1, and so on). CPConfig binds each one to its
// key in "config.cfg" through a dator, reads the file at start-up and writes it
// back at exit. Main thread only.
//
// "config.cfg" is plain text: "key = value" lines, and switch lines "+key"
// (sets 1) and "-key" or a bare "key" (sets 0). A line that names no setting,
// or whose value is not one whole number of the setting's kind, is skipped
// with a log line giving its number (the setting keeps its value), so a save
// writes exactly the known keys, one "%s = %s\r\n" line each. A UTF-8
// byte-order mark is skipped; a UTF-16 file is not read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "engine/Result.h"

// Every setting, named as its key (except "static"), with its default.
struct CPSettings {
  int32_t screenWidth = 640;   // window and back buffer, pixels
  int32_t screenHeight = 480;  // window and back buffer, pixels
  int32_t screenBPP = 16;      // colour depth of the full-screen back buffer
  int32_t fullScreen = 0;      // 0: a window; otherwise full screen
  int32_t weight_div = 0;      // divisor of loaded physics masses; 0 means none
  int32_t staticScene = 0;     // key "static": the level's static render block
  int32_t rolling = 0;
  int32_t texlod = -1;  // texture level of detail
  int32_t quadlevels = 0;
  int32_t bboxes = 0;
  int32_t channels = 2;       // primary sound buffer channels
  int32_t frequency = 22050;  // primary sound buffer rate, Hz
  int32_t bitrate = 8;        // bits per sample
  float soundVolume = 0.5f;   // 0 to 1
  float musicVolume = 0.5f;   // 0 to 1
  float mouse = 0.0f;         // mouse sensitivity
  float plane = 0.5f;         // brightness
  int32_t cam_speed = 0;      // the difficulty
  int32_t distance = 200;     // drawing distance
  int32_t startmenu = 1;      // not 0: show the start dialog
  float friction = 0.2f;
  float restitution = 0.0f;
  int32_t shadows = 1;
  int32_t bloom = 1;  // the bloom pass
  int32_t lensflare = 1;
  int32_t dust = 1;  // wheel dust particles
  int32_t wheel = 1;
  int32_t psystems = 25;  // rate of vehicle particle effects
  int32_t weather = 1;    // weather models at object loading
  int32_t blur = 1;       // the motion-blur pass
  int32_t contrast = 1;
  float aniso = 0.0f;  // above 0: anisotropic filtering
  // A script's slice that runs longer is stopped as a script error, seconds.
  int32_t scriptSeconds = 10;
  // What one script's Lua state may allocate, megabytes.
  int32_t scriptMegabytes = 512;
};

extern CPSettings g_Settings;

// One binding of a key to a variable, converting between it and text.
class CPDator : public CPObject {
 public:
  // Sets the variable from the number the text starts with (leading blanks
  // skipped, trailing text ignored: "44100abc" is 44100). Text without any
  // number leaves the variable unchanged.
  virtual void Set(const std::string& value) = 0;
  // Adds or subtracts the number the text starts with, as Set reads it.
  virtual void Add(const std::string& value) = 0;
  virtual void Subtract(const std::string& value) = 0;
  // Whether ToString gives exactly `value`.
  virtual bool Equals(const std::string& value) const;
  virtual bool NotEquals(const std::string& value) const { return !Equals(value); }
  // Whether the dator takes lists of values separated by ";".
  virtual bool IsList() const { return false; }
  // The variable as text: integers in decimal, floats with six significant
  // digits ("0.5").
  virtual void ToString(std::string& out) const = 0;
  // Whether `value` is one whole value of the variable's kind, blanks around it
  // allowed (ReadInt, ReadFloat): what a line of "config.cfg" must hold. Any
  // text, unless a dator kind says otherwise.
  virtual bool IsValue(const std::string& value) const;

  const char* GetClassName() const override { return "CPDator"; }
};

class CPIntDator final : public CPDator {
 public:
  explicit CPIntDator(int32_t* variable) : m_variable(variable) {}
  void Set(const std::string& value) override;
  void Add(const std::string& value) override;
  void Subtract(const std::string& value) override;
  void ToString(std::string& out) const override;
  bool IsValue(const std::string& value) const override;
  uint32_t GetSize() const override { return sizeof(*this); }

 private:
  int32_t* m_variable;
};

class CPFloatDator final : public CPDator {
 public:
  explicit CPFloatDator(float* variable) : m_variable(variable) {}
  void Set(const std::string& value) override;
  void Add(const std::string& value) override;
  void Subtract(const std::string& value) override;
  void ToString(std::string& out) const override;
  bool IsValue(const std::string& value) const override;
  uint32_t GetSize() const override { return sizeof(*this); }

 private:
  float* m_variable;
};

class CPConfig {
 public:
  // Registers every key of g_Settings.
  CPConfig();
  virtual ~CPConfig();
  CPConfig(const CPConfig&) = delete;
  CPConfig& operator=(const CPConfig&) = delete;

  static CPConfig* Instance() { return s_instance; }

  // Binds `name` (case-sensitive) to `dator`; the caller keeps ownership of a
  // dator it registers itself.
  void Register(const std::string& name, CPDator* dator);
  // Reads the file from the disk (never from a pack); a missing file changes
  // nothing. Lines longer than 1023 characters are skipped, with a log line.
  void Load(const std::string& fileName);
  // Reads lines from an open stream, as Load does; `source` names the file in
  // the log.
  void Read(std::FILE* stream, const std::string& source = "config.cfg");
  // Applies one line. False, with the reason in *problem, for a line that
  // names no setting or holds no value of its setting's kind (see IsValue;
  // the setting keeps its value); blank lines and list dators' values pass.
  bool ParseLine(const std::string& line, std::string* problem = nullptr);
  // Hands `value` to the dator of `name`; `mode` +1, -1 or 0 (Add, Subtract
  // or Set for list dators; other dators always Set). Unknown names are ignored.
  void Apply(const std::string& name, const std::string& value, int mode);
  // Writes every binding, plain, in registration order.
  HRESULT Save(const std::string& fileName);
  // Whether g_Settings differ from what the file held when it was last read
  // or written (or from the defaults before that), so that the caller writes
  // them at once: a setting must not wait for the exit to be kept. A failed
  // write counts as written (it is logged), so that it is not retried in a loop.
  bool HasUnsavedChanges() const;
  // Whether the last Load refused the file as UTF-16 and no save came since:
  // the file may hold the player's settings, so it is left alone until a
  // setting changes.
  bool IsFileRefused() const { return m_fileRefused; }
  // Lets go of the store's own references to its dators; the bindings stay.
  void ReleaseKeys();

  // The dator bound to `name`, or null.
  CPDator* GetDator(const std::string& name) const;
  size_t GetKeyCount() const { return m_order.size(); }

 private:
  void RegisterKeys();

  static CPConfig* s_instance;

  std::unordered_map<std::string, CPSmartPtr<CPDator>> m_map;
  std::vector<std::string> m_order;
  std::vector<std::unique_ptr<CPDator>> m_owned;
  // g_Settings as the file was last read or written.
  CPSettings m_saved;
  bool m_fileRefused = false;
};

inline CPConfig* GetConfig() {
  return CPConfig::Instance();
}
