// Test hook: counts of what happens in play ("launched.trasser",
// "contact.repair", "player.death", ...), kept only once a file is named for
// them (the shell does so for MUD_EVENT_COUNTS_FILE) and written there when
// the game ends, one "<event> <count>" line per event in name order. While no
// file is named, counting costs one test. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class CPEventCounts {
 public:
  // Counting starts; Finish writes to `file`.
  static void Start(const std::string& file);
  static bool IsCounting() { return s_counts != nullptr; }
  // One more of the event, or of "<first>.<second>".
  static void Count(std::string_view event);
  static void Count(std::string_view first, std::string_view second);
  // The counts so far (empty while not counting).
  static std::map<std::string, int64_t> Snapshot();
  // Writes the file and stops counting; a file that cannot be written is
  // named in the log.
  static void Finish();

 private:
  struct Counts;
  static Counts* s_counts;
};
