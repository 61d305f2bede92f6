// Reading the parameter list of one "Data\weapons.dat" line for a shot kind.
// The file is outside input: every entry a kind reads is checked here with
// the engine's checked readers. A line is refused (the first reason kept, the
// loader skips the line with it in the log) only when an entry is missing,
// is no number where a number belongs, or breaks a rule of the file format
// itself (an atlas of no columns, a step of no time). A number the game
// cannot use as it stands (beyond the world's range, a count past what one
// shot may make, a speed that would never end the shot) is taken as the
// nearest usable value, with a note the loader logs; every other number is
// taken as written. docs/weapons.md lists each limit. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class CPShotParamReader {
 public:
  // `first`: how many parameters of the line come before the list (a kind
  // built on another hands it the rest), so that log lines number them as
  // the line does.
  explicit CPShotParamReader(const std::vector<std::string>& params, size_t first = 0)
      : m_params(params), m_first(first) {}

  size_t GetCount() const { return m_params.size(); }
  // Fails unless the list holds at least `count` entries (the launch sound,
  // always last, included).
  void RequireCount(size_t count);
  // The entry as written; fails when it is missing or, unless `mayBeEmpty`,
  // empty.
  std::string Text(size_t index, const char* what, bool mayBeEmpty = false);
  // A decimal number; one beyond the world's range (kMaxDataCoordinate either
  // way) is taken as that bound, with a note. 0 when it fails.
  float Number(size_t index, const char* what);
  // A decimal number the kind can use from `low` to `high` only: one beyond
  // is taken as the nearer bound, with a note. 0 when it fails.
  float Float(size_t index, const char* what, float low, float high);
  // A number the line must give above `floor` (the format's rule): refused
  // at or below it; otherwise as Float.
  float FloatAbove(size_t index, const char* what, float floor, float low, float high);
  // A whole number, taken into `low` to `high` as Float does.
  int32_t Int(size_t index, const char* what, int32_t low, int32_t high);
  // A whole number the line must give at least `least` (the format's rule):
  // refused below it; beyond `high` taken as `high`, with a note.
  int32_t IntAtLeast(size_t index, const char* what, int32_t least, int32_t high);
  // Three numbers "r,g,b" (alpha 1), each as Number; black when it fails.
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
  // The values taken other than written, one line each, for the log.
  const std::vector<std::string>& GetNotes() const { return m_notes; }
  // Takes the notes of a reader of part of this list.
  void AddNotes(const std::vector<std::string>& notes) {
    m_notes.insert(m_notes.end(), notes.begin(), notes.end());
  }

 private:
  const std::string* Entry(size_t index, const char* what);
  // The entry as a finite number (a whole one); fails (no value) otherwise.
  std::optional<float> ReadNumber(size_t index, const char* what);
  std::optional<int32_t> ReadWhole(size_t index, const char* what);
  // "parameter N (what) "text"".
  std::string Named(size_t index, const char* what) const;
  void Note(size_t index, const char* what, const std::string& taken, const std::string& low,
            const std::string& high);

  const std::vector<std::string>& m_params;
  size_t m_first;
  std::string m_error;
  std::vector<std::string> m_notes;
};
