#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "engine/PConfig.h"
#include "support/FakeInputDevice.h"
#include "support/LogCapture.h"
#include "support/RecordingScreen.h"

namespace {

using Events = std::vector<std::string>;

class ActionsFileTest : public ::testing::Test {
 protected:
  // A task whose devices are a fake; Start is left to the test.
  CNInput& Input() {
    if (!m_input) {
      auto device = std::make_unique<FakeInputDevice>();
      m_device = device.get();
      m_input = std::make_unique<CNInput>(std::move(device));
    }
    return *m_input;
  }
  void WriteActions(const std::string& text) { TempDir::WriteFile("Actions.cfg", text); }
  // Loads the text as "Actions.cfg" and writes it back; the file's new text.
  std::string RoundTrip(const std::string& text) {
    WriteActions(text);
    EXPECT_EQ(Input().LoadActions("Actions.cfg"), S_OK);
    Input().SaveActions();
    return TempDir::ReadFile("Actions.cfg");
  }
  // Presses and releases the key with the bindings in play; what was sent.
  Events Tap(uint8_t code) {
    m_device->Press(code);
    m_input->Update();
    m_device->Release(code);
    m_input->Update();
    return m_record.Take();
  }

  EventRecord m_record;
  ScriptStage m_stage{m_record};
  FakeInputDevice* m_device = nullptr;
  std::unique_ptr<CNInput> m_input;
};

TEST_F(ActionsFileTest, CleanFileComesBackByteForByte) {
  const std::string text =
      "accelerate;Accelerate;Up;false\r\n"
      "fire;Fire;LCtrl;false\r\n"
      "enter2;Second enter;NumPad Enter;false\r\n"
      "odd1;Keypad comma;Numpad ,;false\r\n"
      "odd2;Comma;,;false\r\n"
      "odd3;Backslash;\\;false\r\n"
      "pad_fire;Pad fire;3;true\r\n"
      "pad_max;Pad button;255;true\r\n"
      "gone;Gone;undefined key;false\r\n";
  EXPECT_EQ(RoundTrip(text), text);
}

// Every key name but ";" (which the format cannot hold) and every number a
// numeric line can keep survive a load and a save, and each name binds its key.
TEST_F(ActionsFileTest, EveryKeyNameAndEveryNumberRoundTrips) {
  std::string text;
  for (int code = 1; code < kKeyNameCount; ++code) {
    const std::string& name = GetKeyName(code);
    if (name != "undefined key" && name != ";") {
      text += "k" + std::to_string(code) + ";Key;" + name + ";false\r\n";
    }
  }
  for (int number = 0; number < 256; ++number) {
    text += "n" + std::to_string(number) + ";Number;" + std::to_string(number) + ";true\r\n";
  }
  EXPECT_EQ(RoundTrip(text), text);
  for (int code = 1; code < kKeyNameCount; ++code) {
    const std::string& name = GetKeyName(code);
    if (name != "undefined key" && name != ";") {
      EXPECT_EQ(Input().GetScanBinding(static_cast<uint8_t>(code)).target,
                "k" + std::to_string(code))
          << name;
    }
  }
  EXPECT_EQ(Input().GetActionMap().at("n200").code, 200);
}

TEST_F(ActionsFileTest, WritingNormalisesTheText) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"comments and blank lines go, line ends become CR LF",
       "// my keys\n\n  fire;Fire;LCtrl;false  \n/* old\nx;X;X;false\n*/\nnitro;Nitro;Space;false",
       "fire;Fire;LCtrl;false\r\nnitro;Nitro;Space;false\r\n"},
      {"a numeric key is kept as one byte", "a;A;300;true\r\nb;B;-1;true\r\nc;C;abc;true\r\n",
       "a;A;44;true\r\nb;B;255;true\r\nc;C;0;true\r\n"},
      {"any flag but true means a key name", "a;A;Q;yes\r\nb;B;W\r\n",
       "a;A;Q;false\r\nb;B;W;false\r\n"},
      {"a repeated action is written twice with its later data",
       "fire;Fire;LCtrl;false\r\nfire;Shoot;RCtrl;false\r\n",
       "fire;Shoot;RCtrl;false\r\nfire;Shoot;RCtrl;false\r\n"},
      {"an unknown key name is kept", "fire;Fire;Left Mouse;false\r\n",
       "fire;Fire;Left Mouse;false\r\n"},
      {"the key \";\" splits its line and comes back empty", "semi;Semicolon;;;false\r\n",
       "semi;Semicolon;;false\r\n"},
      {"fields beyond the fourth are dropped", "fire;Fire;LCtrl;false;extra\r\n",
       "fire;Fire;LCtrl;false\r\n"},
      {"an empty file stays empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundTrip(c.in), c.out) << c.name;
  }
}

// A line that is no binding is skipped and named with its number; the rest of
// the file still binds, and the file written back holds only bindings.
TEST_F(ActionsFileTest, LinesThatAreNoBindingAreSkippedAndNamed) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::string logged;  // "" for nothing
  };
  const Case cases[] = {
      {"a lone word", "garbage\r\nnitro;Nitro;Space;false\r\n", "nitro;Nitro;Space;false\r\n",
       "Actions.cfg: line 1: \"garbage\" names no key: no binding (action;label;key;flag), "
       "skipped\n"},
      {"no key field", "nitro;Nitro;Space;false\r\nfire;Fire\r\n", "nitro;Nitro;Space;false\r\n",
       "Actions.cfg: line 2: \"fire;Fire\" names no key"},
      {"no action name", ";Nameless;Q;false\r\nnitro;Nitro;Space;false\r\n",
       "nitro;Nitro;Space;false\r\n", "Actions.cfg: line 1: \";Nameless;Q;false\" names no action"},
      {"control bytes", "nitro;Nitro;Space;false\r\n\x01\x9B;\x1B[2J;Q;false\r\n",
       "nitro;Nitro;Space;false\r\n", "Actions.cfg: line 2: control bytes"},
      {"the missing flag reads as false", "b;B;W\r\n", "b;B;W;false\r\n", ""},
      {"a code page 1251 label is a label", "fire;\xCE\xE3\xEE\xED\xFC;LCtrl;false\r\n",
       "fire;\xCE\xE3\xEE\xED\xFC;LCtrl;false\r\n", ""},
      {"a UTF-8 byte-order mark is not part of the first action",
       "\xEF\xBB\xBF"
       "accelerate;Accelerate;Up;false\r\n",
       "accelerate;Accelerate;Up;false\r\n", ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(RoundTrip(c.in), c.out) << c.name;
    if (c.logged.empty()) {
      EXPECT_EQ(log.Text(), "") << c.name;
    } else {
      EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
    }
  }
  EXPECT_EQ(Input().GetScanBinding(DIK_UP).target, "accelerate");
}

// What the demo's player gets from a file that binds no key: the demo's own
// bindings, said in the log, and written back in place of the junk (a UTF-16
// file, which may hold the player's keys, is left as it is).
TEST_F(ActionsFileTest, AFileThatBindsNoKeyGivesWayToTheDemosBindings) {
  const std::string demo = "accelerate;Accelerate;Up;false\r\nfire;Fire;LCtrl;false\r\n";
  std::string junk;
  for (int i = 0; i < 300; ++i) {
    junk += static_cast<char>((i * 7919) % 251 + 1);
  }
  struct Case {
    const char* name;
    std::string file;
    const char* logged;
    bool kept;  // the file is left as it was
  };
  const Case cases[] = {
      {"junk", junk,
       "Actions.cfg holds no key binding: the demo's bindings (Data\\Actions.cfg) "
       "are used and written back",
       false},
      {"empty", "", "the demo's bindings (Data\\Actions.cfg) are used and written back", false},
      {"numeric bindings reach no key", "pad;Pad;3;true\r\n", "the demo's bindings", false},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "f\0;\0F\0;\0Q\0\r\0\n\0",
                   16),
       "the demo's bindings (Data\\Actions.cfg) are used; the file is left as it is", true},
  };
  for (const Case& c : cases) {
    TempDir::WriteFile("Data/Actions.cfg", demo);
    WriteActions(c.file);
    m_input.reset();
    LogCapture log;
    ASSERT_TRUE(Input().Start()) << c.name;
    EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
    EXPECT_EQ(Input().GetScanBinding(DIK_UP).target, "accelerate") << c.name;
    EXPECT_EQ(Input().HasUnsavedBindings(), !c.kept) << c.name;
    Input().SaveActions();
    EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), c.kept ? c.file : demo) << c.name;
  }
  // The player's own rebinding is written even over the refused file.
  Input().SetAction("Fire", "Space", false);
  EXPECT_TRUE(Input().HasUnsavedBindings());
  Input().SaveActions();
  EXPECT_FALSE(Input().HasUnsavedBindings());
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"),
            "accelerate;Accelerate;Up;false\r\nfire;Fire;Space;false\r\n");
}

TEST_F(ActionsFileTest, WithoutTheDemosBindingsTheGameSaysNoKeyIsBound) {
  WriteActions("junk\r\n");
  LogCapture log;
  ASSERT_TRUE(Input().Start());
  EXPECT_FALSE(Input().HasKeyBinding());
  EXPECT_TRUE(
      log.Contains("Actions.cfg holds no key binding, nor do the demo's bindings "
                   "(Data\\Actions.cfg)"))
      << log.Text();
}

TEST_F(ActionsFileTest, BindingsDecideWhatKeysSend) {
  WriteActions(
      "fire;Fire;LCtrl;false\r\n"
      "shoot;Shoot;LCtrl;false\r\n"
      "pad;Pad;29;true\r\n"
      "lost;Lost;no such key;false\r\n");
  ASSERT_TRUE(Input().Start());
  // The later of two actions on one key wins; the numeric line binds nothing,
  // although 29 is the code of LCtrl.
  EXPECT_EQ(Tap(DIK_LCONTROL), (Events{"key_action shoot,1", "key_action shoot,0", "any_key "}));
  EXPECT_EQ(Input().GetActionMap().at("pad").code, 29);
  EXPECT_EQ(Input().GetActionMap().at("lost").keyName, "no such key");
  EXPECT_FALSE(Input().GetScanBinding(0).bound);
}

TEST_F(ActionsFileTest, SetActionTakesEffectAfterUpdateActions) {
  WriteActions(
      "fire;Fire;LCtrl;false\r\n"
      "nitro;Nitro;Space;false\r\n");
  ASSERT_TRUE(Input().Start());
  Input().SetAction("Fire", "Space", false);
  // Nothing changes in play until the bindings are rebuilt.
  EXPECT_EQ(Tap(DIK_LCONTROL), (Events{"key_action fire,1", "key_action fire,0", "any_key "}));
  EXPECT_EQ(Tap(DIK_SPACE), (Events{"key_action nitro,1", "key_action nitro,0", "any_key "}));

  Input().UpdateActions();
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"),
            "fire;Fire;Space;false\r\nnitro;Nitro;undefined key;false\r\n");
  EXPECT_EQ(Tap(DIK_SPACE), (Events{"key_action fire,1", "key_action fire,0", "any_key "}));
  EXPECT_EQ(Tap(DIK_LCONTROL), Events{"any_key "});
}

TEST_F(ActionsFileTest, SetActionEdgeCases) {
  struct Case {
    const char* name;
    const char* label;
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"unknown label only frees the key", "Nobody", "Space",
       "fire;Fire;LCtrl;false\r\nnitro;Nitro;undefined key;false\r\n"},
      {"unknown key name changes nothing", "Fire", "Space Bar",
       "fire;Fire;LCtrl;false\r\nnitro;Nitro;Space;false\r\n"},
      {"a key bound to its own action stays", "Fire", "LCtrl",
       "fire;Fire;LCtrl;false\r\nnitro;Nitro;Space;false\r\n"},
  };
  for (const Case& c : cases) {
    WriteActions("fire;Fire;LCtrl;false\r\nnitro;Nitro;Space;false\r\n");
    ASSERT_EQ(Input().LoadActions("Actions.cfg"), S_OK);
    Input().SetAction(c.label, c.key, true);
    Input().SaveActions();
    EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), c.expected) << c.name;
  }
}

TEST_F(ActionsFileTest, UnreadableFileKeepsTheBindings) {
  WriteActions("fire;Fire;LCtrl;false\r\n");
  ASSERT_TRUE(Input().Start());
  EXPECT_EQ(Input().LoadActions("no such file.cfg"), E_FAIL);
  EXPECT_EQ(Input().GetActionNames(), std::vector<std::string>{"fire"});
  EXPECT_EQ(Input().GetScanBinding(DIK_LCONTROL).target, "fire");
  // Paths from scripts stay inside the game directory.
  EXPECT_TRUE(Failed(Input().LoadActions("../Actions.cfg")));
  EXPECT_TRUE(Failed(Input().LoadActions("/etc/passwd")));
}

TEST_F(ActionsFileTest, MissingFileStopsTheStartAndLeavesAnEmptyFile) {
  LogCapture log;
  EXPECT_FALSE(Input().Start());
  EXPECT_FALSE(Input().IsStarted());
  EXPECT_EQ(m_device->openCalls, 0);
  EXPECT_TRUE(log.Contains("Actions.cfg"));
  Input().SaveActions();
  EXPECT_TRUE(std::filesystem::exists("Actions.cfg"));
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "");
}

// A file that turns up after a failed start was never read: exit leaves it.
TEST_F(ActionsFileTest, FileThatWasNeverReadIsNotOverwritten) {
  EXPECT_FALSE(Input().Start());
  WriteActions("fire;Fire;LCtrl;false\r\n");
  LogCapture log;
  Input().SaveActions();
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;LCtrl;false\r\n");
  EXPECT_TRUE(log.Contains("Actions.cfg"));
}

// Permissions do not stop root from reading: when run as root, the case runs
// in a child process that has become an ordinary user.
TEST_F(ActionsFileTest, FileWithoutReadPermissionIsNotOverwritten) {
  WriteActions("fire;Fire;LCtrl;false\r\n");
  ASSERT_EQ(chmod("Actions.cfg", 0), 0);
  // The folder lets the user replace the file: only the rule keeps it.
  ASSERT_EQ(chmod(".", 0777), 0);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
          std::_Exit(2);
        }
        if (access("Actions.cfg", R_OK) == 0) {
          std::_Exit(3);
        }
        const bool started = Input().Start();
        Input().SaveActions();
        std::_Exit(started ? 4 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  chmod("Actions.cfg", 0644);
  EXPECT_EQ(TempDir::ReadFile("Actions.cfg"), "fire;Fire;LCtrl;false\r\n");
}

TEST_F(ActionsFileTest, LowerCaseFileIsReadAndWrittenInPlace) {
  TempDir::WriteFile("actions.cfg", "fire;Fire;LCtrl;false\n");
  ASSERT_TRUE(Input().Start());
  Input().SaveActions();
  EXPECT_EQ(TempDir::ReadFile("actions.cfg"), "fire;Fire;LCtrl;false\r\n");
  EXPECT_FALSE(std::filesystem::exists("Actions.cfg") &&
               !std::filesystem::equivalent("Actions.cfg", "actions.cfg"));
}

}  // namespace
