// A log line for something that can happen every frame (a launch refused, a
// command dropped): the first time it is written at once, later times are
// counted and written as one line a second at most, so the log names the
// event without growing with it. Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

class CPCountedLogLine {
 public:
  // The line is `text` followed by the count and a line break.
  explicit CPCountedLogLine(std::string text = {}) : m_text(std::move(text)) {}
  // For lines whose text is known only later (a script's name).
  void SetText(std::string text) { m_text = std::move(text); }

  // One more time: written at once the first time, else when a second has
  // passed since the last line.
  void Count();
  // Writes the times not yet written once a second has passed since the last
  // line, or with `now` at once (call it now and then, and at the end, so that
  // a last burst is not left unsaid).
  void Flush(bool now = false);

 private:
  // First what Flush reads each time it is called.
  size_t m_unwritten = 0;
  double m_lastWritten = 0;
  bool m_written = false;
  std::string m_text;
};
