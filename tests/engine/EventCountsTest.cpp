// The play's event counts: nothing is kept before a file is named, events
// are counted by name (the two-part form joined by a dot) and written one a
// line in name order, and writing ends the counting.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/PEventCounts.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

TEST(EventCounts, NothingIsKeptBeforeAFileIsNamed) {
  TempDir dir;
  CPEventCounts::Count("launched.trasser");
  EXPECT_FALSE(CPEventCounts::IsCounting());
  EXPECT_TRUE(CPEventCounts::Snapshot().empty());
  // Finishing without a file writes none.
  CPEventCounts::Finish();
  EXPECT_FALSE(std::filesystem::exists("log.txt") && std::filesystem::file_size("log.txt") > 0);
}

TEST(EventCounts, EventsAreWrittenOneALineInNameOrderAndCountingEnds) {
  TempDir dir;
  CPEventCounts::Start("counts.txt");
  CPEventCounts::Count("struck", "gauss");
  CPEventCounts::Count("launched.trasser");
  CPEventCounts::Count("launched", "trasser");
  CPEventCounts::Count("contact", "repair");
  EXPECT_EQ(CPEventCounts::Snapshot().at("launched.trasser"), 2);
  CPEventCounts::Finish();
  EXPECT_EQ(TempDir::ReadFile("counts.txt"),
            "contact.repair 1\nlaunched.trasser 2\nstruck.gauss 1\n");
  EXPECT_FALSE(CPEventCounts::IsCounting());
  CPEventCounts::Count("launched.trasser");
  EXPECT_TRUE(CPEventCounts::Snapshot().empty());
}

TEST(EventCounts, AFileThatCannotBeWrittenIsNamedInTheLog) {
  TempDir dir;
  LogCapture log;
  std::filesystem::create_directory("taken");
  CPEventCounts::Start("taken");
  CPEventCounts::Count("save");
  CPEventCounts::Finish();
  EXPECT_TRUE(log.Contains("The event counts cannot be written to taken")) << log.Text();
}
