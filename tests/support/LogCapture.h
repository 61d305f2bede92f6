// Collects everything written to the log while it lives, without the echo to
// standard error.
#pragma once

#include <string>

#include "engine/PLog.h"

class LogCapture {
 public:
  LogCapture() {
    CPLog::Instance().SetEchoToStderr(false);
    CPLog::Instance().SetObserver([this](const std::string& text) { m_text += text; });
  }
  ~LogCapture() {
    CPLog::Instance().SetObserver(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::string& Text() const { return m_text; }
  bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
  void Clear() { m_text.clear(); }

 private:
  std::string m_text;
};
