#include "engine/PSkippedLines.h"

#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.h"

// A skipped line's reason holds text from the file, whatever bytes it has:
// each is logged whole, a NUL byte escaped like any other control byte
// rather than ending the line early.
TEST(SkippedLines, EveryByteOfTheReasonIsLogged) {
  const struct {
    const char* name;
    std::string why;
    std::string logged;
  } cases[] = {
      {"plain", "no setting is named \"x\"", "no setting is named \"x\""},
      {"NUL inside", std::string("no setting is named \"screen\0Width\"", 34),
       "no setting is named \"screen\\x00Width\""},
      {"NUL first", std::string("\0tail", 5), "\\x00tail"},
      {"escape and NUL", std::string("\x1B\0", 2), "\\x1B\\x00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CPSkippedLines skipped("config.cfg");
    skipped.Skip(7, c.why);
    EXPECT_EQ(log.Text(), "config.cfg: line 7: " + c.logged + "\n");
  }
}
