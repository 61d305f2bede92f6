// The vehicle's contacts with the bonus list: the reach of the box test, the
// pick-ups by side and by car, a missing sound, the ability limits, and the
// obstacles' push series, spin, stop and repulsion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CarScene.h"
#include "ScriptInbox.h"
#include "Sound/NAudio.h"
#include "Sound/SoundFixtures.h"
#include "engine/PConfig.h"
#include "vehicles/PVehicle.h"
#include "world/PGameData.h"

namespace {

class VehicleContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    std::string table;
    for (const char* name : {"chik", "bonus_fast", "bonus_slow", "bonus_plus", "bonus_minus"}) {
      WriteTone(std::string("Data/Sounds/") + name + ".wav", 2000);
      table += std::string(name) + ";" + name + ".wav;3d\n";
    }
    TempDir::WriteFile("Data/Sounds/Sounds.dat", table);
    ASSERT_TRUE(m_audio.Init(nullptr));
    ASSERT_EQ(m_audio.GetSoundTableSize(), 5u);
    ASSERT_TRUE(m_audio.GetSound("chik")) << m_log.Text();
    m_scene.StartLevel();
    m_car = m_scene.AddVehicle({0, 0, 1});
  }

  // A pick-up or obstacle of half extent 1 at the position, in the list.
  CPGameObject* Place(const std::string& name, const PVector3& at, const char* child = nullptr) {
    m_objects.push_back(std::make_unique<CPGameObject>(name));
    CPGameObject* object = m_objects.back().get();
    object->SetBoundingBox(CPBoundingBox(PVector3(), PVector3(1, 1, 1)));
    if (child) {
      object->AddChild(new CPGameObject(child));
    }
    object->SetPosition(at);
    object->UpdateTransform();
    GetGameData()->bonusList.push_back({object, 0});
    return object;
  }
  size_t ListSize() const { return GetGameData()->bonusList.size(); }

  ScriptInbox m_inbox;
  LogCapture m_log;
  CNAudio m_audio;
  CarScene m_scene;
  CPVehicle* m_car = nullptr;
  std::vector<std::unique_ptr<CPGameObject>> m_objects;
};

TEST_F(VehicleContactsTest, TheBoxesTouchWithinAThirdOfTheirReachAndOnlyWhileTheRaceRuns) {
  const PVector3 centre = m_car->GetCullBox().centre;
  // Reach along y: (car half + 1) / 3.3.
  const float reach = (m_car->GetCullBox().half.y + 1) / 3.3f;
  Place("bonus_remont", centre + PVector3(0, reach + 0.01f, 0));
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 1u);
  m_scene.level.raceRunning = false;
  Place("bonus_remont", centre + PVector3(0, reach - 0.01f, 0));
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 2u);
  m_scene.level.raceRunning = true;
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 1u);
}

TEST_F(VehicleContactsTest, RepairTakesTwentyDamageAndTellsByCar) {
  const struct {
    int32_t flags;
    float damageBefore, damageAfter;
    bool consumed;
    std::vector<std::string> toInterface, toMain;
  } cases[] = {
      {kVehiclePlayer | kVehicleLightSide,
       10,
       0,
       true,
       {"show_message(remont!)"},
       {"update_bonus_list(repair)"}},
      {kVehicleDarkSide, 30, 10, true, {}, {"update_bonus_list(repair)"}},
      {kVehicleTraffic, 30, 30, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    GetGameData()->bonusList.clear();
    m_car->SetFlags(c.flags);
    m_car->damageLevel = c.damageBefore;
    Place("bonus_remont", m_car->GetCullBox().centre);
    m_car->HandleContacts();
    EXPECT_FLOAT_EQ(m_car->damageLevel, c.damageAfter);
    EXPECT_EQ(ListSize(), c.consumed ? 0u : 1u);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"), c.toMain);
  }
}

TEST_F(VehicleContactsTest, WithoutItsSoundAPickUpIsTakenButDoesNothing) {
  m_audio.ClearSoundTable();
  m_car->SetFlags(kVehiclePlayer | kVehicleLightSide);
  m_car->damageLevel = 50;
  Place("slow", m_car->GetCullBox().centre, "glow2");
  Place("bonus_remont", m_car->GetCullBox().centre);
  Place("fast", m_car->GetCullBox().centre, "glow3");
  m_car->HandleContacts();
  EXPECT_EQ(ListSize(), 0u);
  EXPECT_FLOAT_EQ(m_car->damageLevel, 50);
  EXPECT_FALSE(m_car->slowed);
  EXPECT_FALSE(m_car->nitroHold);
  EXPECT_EQ(m_inbox.Take("main"),
            (std::vector<std::string>{"update_bonus_list(brake)", "update_bonus_list(repair)",
                                      "update_bonus_list(axel)"}));
  // The repair's and the speed-up's messages do not hang on their sounds.
  EXPECT_EQ(m_inbox.Take("game_interface"),
            (std::vector<std::string>{"show_message(remont!)", "show_message(uskorenie!)"}));
}

TEST_F(VehicleContactsTest, AbilitiesStayBetweenNoneAndTheMaximumButThePickUpIsTaken) {
  GetGameData()->maxAbilityCount = 2;
  const struct {
    const char* child;
    int32_t before, after;
    std::vector<std::string> toInterface;
    const char* toMain;
  } cases[] = {
      {"glow4", 1, 2, {"redraw_abilities()", "show_message(sposobnost+1!)"}, "plus"},
      {"glow4", 2, 2, {"show_message(sposobnost+1!)"}, "plus"},
      {"glow6", 1, 0, {"redraw_abilities()", "show_message(sposobnost-1!)"}, "minus"},
      {"glow6", 0, 0, {"show_message(sposobnost-1!)"}, "minus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.child) + " " + std::to_string(c.before));
    m_car->abilityCount = c.before;
    Place("ability", m_car->GetCullBox().centre, c.child);
    m_car->HandleContacts();
    EXPECT_EQ(m_car->abilityCount, c.after);
    EXPECT_EQ(ListSize(), 0u);
    EXPECT_EQ(m_inbox.Take("game_interface"), c.toInterface);
    EXPECT_EQ(m_inbox.Take("main"),
              std::vector<std::string>{std::string("update_bonus_list(") + c.toMain + ")"});
  }
}

TEST_F(VehicleContactsTest, SpeedUpStartsANitroRunAndATwoSecondLock) {
  Place("fast", m_car->GetCullBox().centre, "glow3");
  m_car->throttle = 1;
  m_car->HandleContacts();
  EXPECT_TRUE(m_car->nitroHold);
  EXPECT_EQ(m_car->throttle, 0);
  EXPECT_TRUE(m_car->lockTimerRunning);
  EXPECT_FLOAT_EQ(m_car->lockTimer, 2);
  // The lock ends when its timer passes 4: two seconds on.
  for (int i = 0; i < 125 && m_car->lockTimerRunning; ++i) {
    m_scene.VehicleFrame(m_car);
  }
  EXPECT_FALSE(m_car->lockTimerRunning);
  EXPECT_FALSE(m_car->nitroHold);
}

TEST_F(VehicleContactsTest, ASphereGivesADarkCarTenPushesASeriesAndLetsALightCarPass) {
  m_car->SetFlags(kVehicleLightSide);
  Place("ball", m_car->GetCullBox().centre + PVector3(0, 1, 0), "sphera");
  m_car->HandleContacts();
  EXPECT_EQ(m_car->pushCount, 0);
  EXPECT_EQ(ListSize(), 1u) << "an obstacle stays";

  m_car->SetFlags(kVehicleDarkSide);
  g_GameTime = 100;
  for (int i = 0; i < 15; ++i) {
    m_car->HandleContacts();
    g_GameTime += 0.01;
  }
  EXPECT_EQ(m_car->pushCount, 10);
  const PVector3 first = m_car->pushDirection;
  EXPECT_FLOAT_EQ(first.y, -1);
  // A full second without pushes starts a new series.
  g_GameTime += 1.0;
  m_car->HandleContacts();
  EXPECT_EQ(m_car->pushCount, 1);
  g_GameTime = 0;
}

TEST_F(VehicleContactsTest, ALightBarrierStopsADarkCarForFourSeconds) {
  m_car->SetFlags(kVehicleDarkSide);
  Place("light", m_car->GetCullBox().centre);
  m_car->HandleContacts();
  EXPECT_TRUE(m_car->locked);
  GetGameData()->bonusList.clear();
  int frames = 0;
  while (m_car->locked && frames < 1000) {
    m_scene.VehicleFrame(m_car);
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0f, 4, 0.05f);
}

}  // namespace
