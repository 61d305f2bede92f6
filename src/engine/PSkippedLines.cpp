/*
 * Writes each skipped line up to kMaxLogged and only counts the rest; Finish, guarded to run once
 * and also called by the destructor, reports that surplus.
 */
#include "engine/PSkippedLines.h"

#include <utility>

#include "engine/PLog.h"

CPSkippedLines::CPSkippedLines(std::string source) : m_source(std::move(source)) {}

CPSkippedLines::~CPSkippedLines() {
  Finish();
}

void CPSkippedLines::Skip(int number, const std::string& why) {
  // Every skip is counted; with kMaxLogged 20, a 25th skip writes nothing and Finish later reports
  // 5 more.
  if (++m_count <= kMaxLogged) {
    CPLog::Instance().WriteText(m_source + ": line " + std::to_string(number) + ": " + why + "\n");
  }
}

void CPSkippedLines::Finish() {
  if (m_finished) {
    return;
  }
  m_finished = true;
  if (m_count > kMaxLogged) {
    CPLog::Instance().Write(0, "%s: %d more lines skipped\n", m_source.c_str(),
                            m_count - kMaxLogged);
  }
}
