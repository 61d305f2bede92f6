#include "engine/PLog.h"
#include "platform/PlatformReport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPLog::Instance().SetEchoToStderr(false);
    CPLog::Instance().SetObserver([this](const std::string& text) { captured += text; });
  }
  void TearDown() override {
    CPLog::Instance().SetObserver(nullptr);
    CPLog::Instance().SetEchoToStderr(true);
  }
  std::string captured;
};

}  // namespace

TEST_F(LogTest, PlatformFailureReportFormat) {
  ReportPlatformError("Render\\PRender", 123, "GL_INVALID_ENUM", "An unacceptable value.");
  EXPECT_EQ(captured,
            "DXError if Render\\PRender on line 123\nGL_INVALID_ENUM\nAn unacceptable value.\n");
}

// Platform layers cannot see the log; their reports reach it through the sink
// the log installs, in the same format.
TEST_F(LogTest, PlatformLayersReportThroughTheLog) {
  ReportPlatformFailure("engine\\AppWindow", 43, "SDL_CreateWindow", "No available video device");
  EXPECT_EQ(captured,
            "DXError if engine\\AppWindow on line 43\nSDL_CreateWindow\nNo available video device\n");
}

TEST_F(LogTest, ScriptErrorFormatAndFormatCharactersInMessages) {
  ReportScriptError("main.lua:3: attempt to call nil %s %d");
  EXPECT_EQ(captured, "\nScript Error!\nmain.lua:3: attempt to call nil %s %d\n");
}

TEST_F(LogTest, WritesUtf8ToLogFile) {
  // A file of this test's own: test processes run in parallel in one directory.
  const std::string name = "log-" + std::to_string(getpid()) + ".txt";
  CPLog::Instance().SetFileName(name);
  CPLog::Instance().Write(0, "%s\n", "Загрузка завершена");
  CPLog::Instance().SetFileName("log.txt");
  std::ifstream file(name, std::ios::binary);
  ASSERT_TRUE(file.good());
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "Загрузка завершена\n");
  file.close();
  std::remove(name.c_str());
}
