// Reading the parameter list of one "Data\weapons.dat" line for a shot kind.
// The file is outside input: every entry a kind reads is checked here (numbers
// with the engine's checked readers, then against the range the kind can
// use), and the first entry that does not fit is remembered with its reason,
// so a kind reads all it needs, asks IsGood once, and the loader skips the
// line with the reason in the log. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class CPShotParamReader {
 public:
  explicit CPShotParamReader(const std::vector<std::string>& params) : m_params(params) {}

  size_t GetCount() const { return m_params.size(); }
  // Fails unless the list holds at least `count` entries (the launch sound,
  // always last, included).
  void RequireCount(size_t count);
  // The entry as written; fails when it is missing or, unless `mayBeEmpty`,
  // empty.
  std::string Text(size_t index, const char* what, bool mayBeEmpty = false);
  // A decimal number from `low` to `high`; 0 when it fails.
  float Float(size_t index, const char* what, float low, float high);
  int32_t Int(size_t index, const char* what, int32_t low, int32_t high);
  // Three numbers "r,g,b" from 0 to 100 (alpha 1); black when it fails.
  PColorValue Color(size_t index, const char* what);
  // The entries from `first` on, unchecked (a kind built on another hands
  // them to it).
  std::vector<std::string> From(size_t first) const {
    return first < m_params.size()
               ? std::vector<std::string>(m_params.begin() + long(first), m_params.end())
               : std::vector<std::string>();
  }
  // The last entry (the launch sound), unchecked; "" for an empty list.
  std::string Last() const { return m_params.empty() ? std::string() : m_params.back(); }

  bool IsGood() const { return m_error.empty(); }
  // Why the list was refused: the first failure.
  const std::string& GetError() const { return m_error; }
  // Records a failure of the kind's own (the first one wins).
  void Fail(const std::string& reason);

 private:
  const std::string* Entry(size_t index, const char* what);

  const std::vector<std::string>& m_params;
  std::string m_error;
};
