#include "engine/PLog.h"
#include "platform/PlatformReport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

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
  EXPECT_EQ(
      captured,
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

TEST(LogSafety, ControlBytesAndBrokenUtf8AreEscapedTextStays) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"plain text and line breaks", "a b\nc\n", "a b\nc\n"},
      {"Cyrillic stays", "Инициализация рендеринга\n", "Инициализация рендеринга\n"},
      {"terminal escape", "x\x1B[2Jy\n", "x\\x1B[2Jy\n"},
      {"bell, tab, carriage return, DEL", "\a\t\r\x7F", "\\x07\\x09\\x0D\\x7F"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"code page 1251 bytes", "\xC7\xE0", "\\xC7\\xE0"},
      {"cut sequence at the end", "ok\xD0", "ok\\xD0"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"C1 control (CSI)", "\xC2\x9B", "\\xC2\\x9B"},
      {"four-byte sequence stays", "\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeLogSafe(c.in), c.out) << c.name;
  }
}

TEST(LogSafety, LongLinesAreCutWithANoteAndLaterLinesStayWhole) {
  const std::string longLine(kMaxLogLineBytes + 5000, 'x');
  const std::string safe = MakeLogSafe("head\n" + longLine + "\ntail\n");
  const std::string expected = "head\n" + std::string(kMaxLogLineBytes, 'x') +
                               " [5000 more bytes of this line not logged]\ntail\n";
  EXPECT_EQ(safe, expected);
  // A multi-byte character is never split by the cut.
  std::string cyrillic;
  while (cyrillic.size() < kMaxLogLineBytes + 1) {
    cyrillic += "Ж";
  }
  const std::string cut = MakeLogSafe(cyrillic);
  EXPECT_EQ(cut.substr(0, kMaxLogLineBytes), cyrillic.substr(0, kMaxLogLineBytes));
  EXPECT_NE(cut.find(" [2 more bytes of this line not logged]"), std::string::npos) << cut.size();
}

TEST_F(LogTest, WritesDataTextSafely) {
  CPLog::Instance().Write(0, "Cannot read %s\n", "bad\x1B]0;title\x07.tga");
  EXPECT_EQ(captured, "Cannot read bad\\x1B]0;title\\x07.tga\n");
}

// Some fixed texts carry no line end of their own ("Инициализация рендеринга",
// the video mode list): the next message starts a line of its own all the same.
TEST_F(LogTest, AMessageWithoutALineEndIsNeverGluedToTheNext) {
  const struct {
    const char* name;
    std::vector<std::string> writes;
    std::string logged;
  } cases[] = {
      // each ends its last line, so the next starts afresh
      {"open line, then a report",
       {"Инициализация рендеринга", "DXError if x on line 1\na\nb\n"},
       "Инициализация рендеринга\nDXError if x on line 1\na\nb\n"},
      {"open line, then a script error, which starts with its own line end",
       {"Инициализация рендеринга", "\nScript Error!\nmain: boom\n"},
       "Инициализация рендеринга\nScript Error!\nmain: boom\n"},
      {"a list of open lines closed by a line end",
       {"\nДоступные видеорежимы", "640x480x16", "800x600x32", "\n"},
       "\nДоступные видеорежимы\n640x480x16\n800x600x32\n"},
      {"closed lines stay as they are", {"a\n", "b\n", "\n", "c\n"}, "a\nb\n\nc\n"},
      {"an empty message changes nothing", {"a", "", "b\n"}, "a\nb\n"},
  };
  for (const auto& c : cases) {
    captured.clear();
    for (const std::string& text : c.writes) {
      CPLog::Instance().Write(0, "%s", text.c_str());
    }
    EXPECT_EQ(captured, c.logged) << c.name;
  }
}

// A script's print can write lines without end: the file stops at its bound
// with a line that says so, and later lines still reach standard error (and
// the observer). A file of the log's name made executable before loses its
// execute bit: the game writes no file that can be run.
TEST_F(LogTest, TheFileStaysWithinItsBoundAndIsNeverExecutable) {
  const std::string name = "log-bound-" + std::to_string(getpid()) + ".txt";
  std::ofstream(name) << "old";
  chmod(name.c_str(), 0755);
  CPLog::Instance().SetFileName(name);
  const std::string line(1000, 'p');
  for (size_t written = 0; written <= kMaxLogFileBytes; written += line.size() + 1) {
    CPLog::Instance().Write(0, "%s\n", line.c_str());
  }
  CPLog::Instance().Write(0, "%s\n", "past the bound");
  CPLog::Instance().SetFileName("log.txt");

  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);
  EXPECT_LE(static_cast<size_t>(info.st_size), kMaxLogFileBytes);
  EXPECT_GT(static_cast<size_t>(info.st_size), kMaxLogFileBytes - 2 * line.size());
  std::ifstream file(name, std::ios::binary);
  file.seekg(-200, std::ios::end);
  const std::string tail(std::istreambuf_iterator<char>(file), {});
  const std::string note = name + " reached its bound of " + std::to_string(kMaxLogFileBytes) +
                           " bytes: later lines go to standard error only\n";
  EXPECT_EQ(tail.substr(tail.size() - note.size()), note);
  EXPECT_EQ(captured.find(note), captured.rfind(note));
  EXPECT_EQ(captured.substr(captured.size() - 15), "past the bound\n");
  file.close();
  std::remove(name.c_str());
}

// Past the file's bound lines go to standard error only, which a script's
// print in a loop must not fill without end either: it takes as much again
// as the file, then one line says so and later lines reach it no more.
TEST_F(LogTest, StandardErrorStaysWithinItsBoundPastTheFile) {
  const std::string name = "log-stderr-" + std::to_string(getpid()) + ".txt";
  const std::string errName = "stderr-" + std::to_string(getpid()) + ".txt";
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(err, 0);
  dup2(err, STDERR_FILENO);
  close(err);
  CPLog::Instance().SetEchoToStderr(true);
  CPLog::Instance().SetObserver(nullptr);
  CPLog::Instance().SetFileName(name);
  const std::string line(4000, 'p');
  for (size_t written = 0; written <= 2 * kMaxLogFileBytes; written += line.size() + 1) {
    CPLog::Instance().Write(0, "%s\n", line.c_str());
  }
  CPLog::Instance().Write(0, "%s\n", "past both bounds");
  CPLog::Instance().SetFileName("log.txt");
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);

  std::string echoed(static_cast<size_t>(std::filesystem::file_size(errName)), '\0');
  std::ifstream file(errName, std::ios::binary);
  file.read(echoed.data(), static_cast<std::streamsize>(echoed.size()));
  file.close();
  std::remove(errName.c_str());
  std::remove(name.c_str());
  const std::string fileNote = name + " reached its bound of " + std::to_string(kMaxLogFileBytes) +
                               " bytes: later lines go to standard error only\n";
  const std::string note = "standard error reached its bound of " +
                           std::to_string(kMaxLogFileBytes) + " bytes beyond " + name +
                           ": later lines are not logged\n";
  const size_t fileFull = echoed.find(fileNote);
  ASSERT_NE(fileFull, std::string::npos);
  ASSERT_GE(echoed.size(), note.size());
  EXPECT_EQ(echoed.substr(echoed.size() - note.size()), note);
  EXPECT_LE(echoed.size() - fileFull - fileNote.size(), kMaxLogFileBytes);
  EXPECT_GT(echoed.size() - fileFull - fileNote.size(), kMaxLogFileBytes - 2 * line.size());
}
