/*
 * Tests CPEndAfterGameTime. Its Update, called once a frame after g_FrameTime is set, adds up
 * frame time and calls the given callback once when the total reaches the limit. FromEnvironment
 * reads MUD_END_AFTER_SECONDS into an optional value and logs any text it rejects.
 */
#include "game/PEndAfterGameTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/PGlobalTimer.h"
#include "support/LogCapture.h"

namespace {

struct FramesCase {
  const char* name;
  double seconds;
  std::vector<float> frames;
  // The frame (from 1) at which the game ends; 0 for none.
  int endsAt;
};

}  // namespace

TEST(EndAfterGameTime, EndsOnceAtTheFrameThatReachesTheTimeCountingSlowFramesAsThePhysics) {
  // In the second case each long frame adds 0.1 s, giving 0.1, 0.2 and then 0.3, which reaches
  // 0.25 at frame 3.
  const FramesCase cases[] = {
      {"short frames add up", 0.05, {0.02f, 0.02f, 0.02f, 0.02f}, 3},
      // A load or a stall counts as one physics frame, not as its length.
      {"a long frame counts 0.1 s", 0.25, {3.0f, 0.5f, 0.5f, 0.5f}, 3},
      {"paused frames count nothing", 0.01, {0.0f, 0.0f, 0.0f}, 0},
      {"ends once", 0.01, {0.02f, 0.02f, 0.02f}, 1},
  };
  for (const FramesCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> ends;
    int frame = 0;
    // The callback captures frame by reference, so it records the number of the frame in which the
    // game ended.
    CPEndAfterGameTime hook(c.seconds, [&] { ends.push_back(frame); });
    for (const float time : c.frames) {
      ++frame;
      g_FrameTime = time;
      hook.Update();
    }
    EXPECT_EQ(ends, c.endsAt ? std::vector<int>{c.endsAt} : std::vector<int>{});
  }
  // Resets the global frame time so later tests do not inherit the last case's value.
  g_FrameTime = 0;
}

TEST(EndAfterGameTime, TheEnvironmentNamesPositiveSecondsOrNothing) {
  const struct {
    const char* value;  // null: not set
    std::optional<double> seconds;
    bool logged;
  } cases[] = {
      {nullptr, std::nullopt, false}, {"2.5", 2.5, false},         {" 4 ", 4.0, false},
      {"", std::nullopt, true},       {"ten", std::nullopt, true}, {"3s", std::nullopt, true},
      {"0", std::nullopt, true},      {"-1", std::nullopt, true},  {"inf", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("MUD_END_AFTER_SECONDS", c.value, 1);
    } else {
      unsetenv("MUD_END_AFTER_SECONDS");
    }
    // A new capture for each case means the log check sees only that case's output.
    LogCapture log;
    EXPECT_EQ(CPEndAfterGameTime::FromEnvironment(), c.seconds);
    EXPECT_EQ(log.Contains("MUD_END_AFTER_SECONDS"), c.logged) << log.Text();
  }
  // Leaves the variable unset so later tests are not affected by it.
  unsetenv("MUD_END_AFTER_SECONDS");
}
