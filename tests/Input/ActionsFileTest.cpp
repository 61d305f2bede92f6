#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Missing fields read as empty: short lines are actions too, kept and written
// back, so the save at exit does not delete them.
TEST_F(ActionsFileTest, ShortLinesAreKeptAndWrittenBack) {
  EXPECT_EQ(RoundTrip("garbage\r\n"
                      "fire;Fire\r\n"
                      ";Nameless;Q;false\r\n"
                      "nitro;Nitro;Space;false\r\n"),
            "garbage;;;false\r\n"
            "fire;Fire;;false\r\n"
            ";Nameless;Q;false\r\n"
            "nitro;Nitro;Space;false\r\n");
  EXPECT_EQ(Input().GetActionNames(), (std::vector<std::string>{"garbage", "fire", "", "nitro"}));
  // An action without a key binds no key; the empty name is an action like any other.
  EXPECT_TRUE(Input().GetActionMap().at("fire").bound);
  EXPECT_EQ(Input().GetActionMap().at("fire").target, "Fire");
  EXPECT_EQ(Input().GetScanBinding(DIK_SPACE).target, "nitro");
  EXPECT_TRUE(Input().GetScanBinding(DIK_Q).bound);
  EXPECT_EQ(Input().GetScanBinding(DIK_Q).target, "");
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

TEST_F(ActionsFileTest, FileWithoutReadPermissionIsNotOverwritten) {
  WriteActions("fire;Fire;LCtrl;false\r\n");
  ASSERT_EQ(chmod("Actions.cfg", 0), 0);
  if (access("Actions.cfg", R_OK) == 0) {
    chmod("Actions.cfg", 0644);
    GTEST_SKIP() << "permissions do not stop this user from reading";
  }
  EXPECT_FALSE(Input().Start());
  Input().SaveActions();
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
