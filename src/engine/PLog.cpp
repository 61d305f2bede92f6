#include "engine/PLog.h"

#include <cstdarg>
#include <vector>

#include "platform/PlatformReport.h"

namespace {

// Platform layers report through the log wherever the log is linked in.
[[maybe_unused]] const bool g_platformSinkInstalled =
    (SetPlatformErrorSink(&ReportPlatformError), true);

}  // namespace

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
  m_fileName = fileName;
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
  const std::string text(buffer.data(), static_cast<size_t>(length));

  if (!m_file && !m_fileFailed) {
    m_file = std::fopen(m_fileName.c_str(), "wb");
    m_fileFailed = m_file == nullptr;
  }
  if (m_file) {
    std::fwrite(text.data(), 1, text.size(), m_file);
    std::fflush(m_file);
  }
  if (m_echo) {
    std::fwrite(text.data(), 1, text.size(), stderr);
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
