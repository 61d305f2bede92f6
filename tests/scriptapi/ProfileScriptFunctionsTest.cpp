// The profile script functions: "InitPlayer" installs the starting setup of
// "DATA\player.dat" as the edited and the working setup, also over a setup
// the shop changed, and an unreadable file empties every slot.
#include <gtest/gtest.h>

#include "ScriptApiFixture.h"
#include "world/PGameData.h"

namespace {

class ProfileScriptFunctions : public ScriptApiTest {
 protected:
  CPGameData m_gameData;
};

TEST_F(ProfileScriptFunctions, InitPlayerInstallsTheStartingSetupAsEditedAndWorking) {
  TempDir::WriteFile("data/player.dat",
                     "firethrower\nmgun\nnone\nmine1\narmor1\nbumper1\nengine1\nsmartbomb\n2\n"
                     "nitro\nnone\n");
  CPCarSetup changed;
  changed.weapon1 = "shotgun";
  changed.weapon3 = "rlauncher";
  m_gameData.SetCarSetup(changed);
  m_gameData.CommitCarSetup();

  ASSERT_TRUE(Exec("InitPlayer()"));
  for (const CPCarSetup* setup :
       {&m_gameData.GetEditedCarSetup(), &m_gameData.GetWorkingCarSetup()}) {
    EXPECT_EQ(setup->weapon1, "firethrower");
    EXPECT_EQ(setup->weapon2, "mgun");
    EXPECT_EQ(setup->weapon3, "");
    EXPECT_EQ(setup->superWeapon, "smartbomb");
    EXPECT_EQ(setup->superWeaponCount, 2);
    EXPECT_EQ(setup->equipment1, "nitro");
  }
}

TEST_F(ProfileScriptFunctions, InitPlayerWithoutAFileEmptiesEverySlot) {
  CPCarSetup changed;
  changed.weapon1 = "shotgun";
  m_gameData.SetCarSetup(changed);
  m_gameData.CommitCarSetup();
  ASSERT_TRUE(Exec("InitPlayer()"));
  EXPECT_EQ(m_gameData.GetWorkingCarSetup().weapon1, "");
  EXPECT_EQ(m_gameData.GetEditedCarSetup().weapon1, "");
  EXPECT_EQ(m_gameData.GetWorkingCarSetup().superWeaponCount, 0);
}

}  // namespace
