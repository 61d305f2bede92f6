#include "engine/PLog.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "platform/PlatformReport.h"

namespace {

// Platform layers report through the log wherever the log is linked in.
[[maybe_unused]] const bool g_platformSinkInstalled =
    (SetPlatformErrorSink(&ReportPlatformError), true);

}  // namespace

namespace {

// The length of the valid UTF-8 sequence of two or more bytes at text[i], or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not valid.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t min = 0, cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      return 0;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  // The C1 controls (U+0080 to U+009F) act on terminals as escapes do.
  if (cp >= 0x80 && cp <= 0x9F) {
    return 0;
  }
  return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace

std::string MakeLogSafe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t lineBytes = 0;  // of the current line, as given
  size_t cutBytes = 0;   // of the current line, past the limit
  const auto endLine = [&] {
    if (cutBytes > 0) {
      out += " [" + std::to_string(cutBytes) + " more bytes of this line not logged]";
    }
    lineBytes = cutBytes = 0;
  };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      endLine();
      out += '\n';
      ++i;
      continue;
    }
    const size_t sequence = c >= 0x80 ? Utf8SequenceLength(text, i) : 0;
    const size_t length = sequence > 0 ? sequence : 1;
    if (lineBytes + length > kMaxLogLineBytes) {
      cutBytes += length;
    } else if (sequence > 0) {
      out.append(text, i, sequence);
    } else if (c < 0x20 || c >= 0x7F) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
    lineBytes += length;
    i += length;
  }
  endLine();
  return out;
}

CPLog& CPLog::Instance() {
  // Never destroyed, so destructors that run during process exit can still log.
  static CPLog* log = new CPLog();
  return *log;
}

void CPLog::SetObserver(std::function<void(const std::string&)> observer) {
  m_observer = std::move(observer);
}

void CPLog::SetFileName(const std::string& fileName) {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_fileFailed = false;
  m_fileBytes = 0;
  m_fileFull = false;
  m_stderrOnlyBytes = 0;
  m_stderrFull = false;
  m_fileName = fileName;
}

void CPLog::OpenFile() {
  m_file = std::fopen(m_fileName.c_str(), "wb");
  m_fileFailed = m_file == nullptr;
  // A file of that name made executable before keeps its mode through "wb".
  struct stat info;
  if (m_file && fstat(fileno(m_file), &info) == 0 && (info.st_mode & 0111) != 0) {
    fchmod(fileno(m_file), info.st_mode & 0666);
  }
}

namespace {

// Room kept below a bound for the line that says it is reached.
constexpr size_t kNoteRoom = 256;

}  // namespace

bool CPLog::WriteToFile(const std::string& text) {
  if (!m_file || m_fileFull) {
    return false;
  }
  if (m_fileBytes + text.size() + kNoteRoom > kMaxLogFileBytes) {
    m_fileFull = true;
    const std::string note = "\n" + MakeLogSafe(m_fileName) + " reached its bound of " +
                             std::to_string(kMaxLogFileBytes) +
                             " bytes: later lines go to standard error only\n";
    std::fwrite(note.data(), 1, note.size(), m_file);
    std::fflush(m_file);
    if (m_echo) {
      std::fwrite(note.data(), 1, note.size(), stderr);
    }
    if (m_observer) {
      m_observer(note);
    }
    return false;
  }
  m_fileBytes += text.size();
  std::fwrite(text.data(), 1, text.size(), m_file);
  std::fflush(m_file);
  return true;
}

void CPLog::WriteToStderr(const std::string& text, bool inFile) {
  if (!inFile) {
    if (m_stderrFull) {
      return;
    }
    if (m_stderrOnlyBytes + text.size() + kNoteRoom > kMaxLogFileBytes) {
      m_stderrFull = true;
      const std::string note = "\nstandard error reached its bound of " +
                               std::to_string(kMaxLogFileBytes) + " bytes beyond " +
                               MakeLogSafe(m_fileName) + ": later lines are not logged\n";
      std::fwrite(note.data(), 1, note.size(), stderr);
      if (m_observer) {
        m_observer(note);
      }
      return;
    }
    m_stderrOnlyBytes += text.size();
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void CPLog::Write(int level, const char* format, ...) {
  (void)level;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  WriteText(std::string(buffer.data(), static_cast<size_t>(length)));
}

void CPLog::WriteText(std::string text) {
  text = MakeLogSafe(text);
  if (!m_file && !m_fileFailed) {
    OpenFile();
  }
  if (text.empty()) {
    return;
  }
  // A message that left its line open (a fixed text without a line end) gets
  // its end from the next one, so that one line never holds two messages.
  if (m_lineOpen && text.front() != '\n') {
    text.insert(text.begin(), '\n');
  }
  m_lineOpen = text.back() != '\n';
  const bool inFile = WriteToFile(text);
  if (m_echo) {
    WriteToStderr(text, inFile);
  }
  if (m_observer) {
    m_observer(text);
  }
}

void ReportPlatformError(const char* source, int line, const char* errorName,
                         const char* description) {
  CPLog::Instance().Write(0, "DXError if %s on line %d\n%s\n%s\n", source, line,
                          errorName ? errorName : "", description ? description : "");
}

void ReportScriptError(const char* message) {
  CPLog::Instance().Write(0, "\nScript Error!\n%s\n", message ? message : "");
}
