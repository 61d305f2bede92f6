// The process log. Every line goes to "log.txt" in the current directory (opened
// on the first write, flushed after each) and to standard error, as UTF-8.
// Text from data files can hold anything, so the log writes it safe for a
// terminal and an editor: control characters and bytes that are no valid UTF-8
// are written as escapes ("\x1B"), line breaks and valid UTF-8 stay as they are,
// and a line longer than kMaxLogLineBytes is cut with a note of the cut length.
// The file grows to kMaxLogFileBytes at most (a script's print must not fill
// the disk): a line that would pass it is written to standard error only,
// and the file ends with a line that says so. Standard error takes as much
// again of the lines the file does not hold (past its bound, or with no file
// open), then ends with a line that says so and takes no more. The file never
// carries an execute bit.
// Reporting never changes the caller's course: report, then take your own
// failure path. Main thread only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// The longest line the log writes whole, in bytes of the text as given.
inline constexpr size_t kMaxLogLineBytes = 4096;
// The most bytes the log file holds.
inline constexpr size_t kMaxLogFileBytes = size_t(32) << 20;

// The text as the log writes it (see above).
std::string MakeLogSafe(const std::string& text);

class CPLog {
 public:
  static CPLog& Instance();

  // printf-style; every report of the game passes level 0. Never pass text from
  // data or scripts as the format: use "%s".
  void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Writes the text as Write writes a formatted one, every byte of it: a NUL
  // byte is escaped, not the end of the text.
  void WriteText(std::string text);

  // Receives every written text as well (tests read the log this way); empty to stop.
  void SetObserver(std::function<void(const std::string&)> observer);
  // Standard error echo, on by default.
  void SetEchoToStderr(bool echo) { m_echo = echo; }
  // Closes the current log file; the next write starts the named one afresh
  // ("log.txt" unless changed).
  void SetFileName(const std::string& fileName);

 private:
  CPLog() = default;
  ~CPLog() = default;

  std::string m_fileName = "log.txt";
  // Opens the file on the first write.
  void OpenFile();
  // Writes the text to the file while it stays within its bound; false when
  // the file did not take it.
  bool WriteToFile(const std::string& text);
  // Echoes the text to standard error; what the file did not take counts
  // against standard error's own bound.
  void WriteToStderr(const std::string& text, bool inFile);

  FILE* m_file = nullptr;
  bool m_fileFailed = false;
  // Bytes written to the file, and whether it reached its bound.
  size_t m_fileBytes = 0;
  bool m_fileFull = false;
  // Bytes standard error took that the file did not, and whether they
  // reached their bound.
  size_t m_stderrOnlyBytes = 0;
  bool m_stderrFull = false;
  bool m_echo = true;
  // The last text written did not end its line.
  bool m_lineOpen = false;
  std::function<void(const std::string&)> m_observer;
};

// The one report of a failed platform call: "DXError if %s on line %d\n%s\n%s\n"
// with the calling source unit (for example "Render\\PRender"), its line, and the
// platform layer's own error name and description.
void ReportPlatformError(const char* source, int line, const char* errorName,
                         const char* description);

// A script's error or compile error: "\nScript Error!\n%s\n".
void ReportScriptError(const char* message);
