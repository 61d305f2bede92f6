#include "engine/PLog.h"

#include <gtest/gtest.h>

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

TEST_F(LogTest, ScriptErrorFormatAndFormatCharactersInMessages) {
  ReportScriptError("main.lua:3: attempt to call nil %s %d");
  EXPECT_EQ(captured, "\nScript Error!\nmain.lua:3: attempt to call nil %s %d\n");
}

TEST_F(LogTest, WritesUtf8ToLogFile) {
  CPLog::Instance().Write(0, "%s\n", "Загрузка завершена");
  std::ifstream file("log.txt", std::ios::binary);
  ASSERT_TRUE(file.good());
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_NE(content.str().find("Загрузка завершена\n"), std::string::npos);
}
