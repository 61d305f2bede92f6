/*
 * Event counts live in one heap object that Start creates and Finish writes out and deletes. Every
 * other call reads it only while it exists, so all of them do nothing before Start and after
 * Finish.
 */
#include "engine/PEventCounts.h"

#include <fstream>

#include "engine/PLog.h"

struct CPEventCounts::Counts {
  std::string file;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, int64_t, std::less<>> counts;
};

CPEventCounts::Counts* CPEventCounts::s_counts = nullptr;

void CPEventCounts::Start(const std::string& file) {
  // A second Start drops the counts so far, unwritten.
  delete s_counts;
  s_counts = new Counts{file, {}};
}

void CPEventCounts::Count(std::string_view event) {
  if (!s_counts) {
    return;
  }
  const auto found = s_counts->counts.find(event);
  if (found != s_counts->counts.end()) {
    ++found->second;
  } else {
    s_counts->counts.emplace(std::string(event), 1);
  }
}

void CPEventCounts::Count(std::string_view first, std::string_view second) {
  if (!s_counts) {
    return;
  }
  // The two parts are joined once and counted like one name: ("player", "death") counts as
  // "player.death".
  std::string event;
  event.reserve(first.size() + 1 + second.size());
  event.append(first).append(".").append(second);
  Count(event);
}

std::map<std::string, int64_t> CPEventCounts::Snapshot() {
  if (!s_counts) {
    return {};
  }
  return {s_counts->counts.begin(), s_counts->counts.end()};
}

void CPEventCounts::Finish() {
  if (!s_counts) {
    return;
  }
  std::ofstream out(s_counts->file, std::ios::binary | std::ios::trunc);
  for (const auto& [event, count] : s_counts->counts) {
    out << event << ' ' << count << '\n';
  }
  out.flush();
  // The stream reads false if the file could not be opened or written; the counts are dropped
  // either way.
  if (!out) {
    CPLog::Instance().Write(0, "The event counts cannot be written to %s\n",
                            s_counts->file.c_str());
  }
  delete s_counts;
  s_counts = nullptr;
}
