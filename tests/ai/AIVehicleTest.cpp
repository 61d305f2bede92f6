// The computer players: the task's turns, and a controller driving a real
// vehicle on a flat road along the level's paths (straight lines along +x,
// one node every 10 m).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/AI_Task.h"
#include "ai/AI_Vehicle.h"
#include "ai/PAILevel.h"
#include "engine/ObjectHandle.h"
#include "engine/PGlobalTimer.h"
#include "engine/PolylineQueries.h"
#include "engine/script/PScriptManager.h"
#include "vehicles/CarScene.h"
#include "vehicles/ScriptInbox.h"

namespace {

class FakeAILevel : public IPAILevel {
 public:
  // The racing line along y = 0 up to x = bendX, then turning left along +y
  // from there; the side line along y = -4.
  explicit FakeAILevel(float bendX = 1e6f) {
    for (int i = 0; i < 100; ++i) {
      const float x = -50 + 10.0f * float(i);
      if (x < bendX) {
        paths[0].AppendNode({x, 0, 0}, {x + 10, 0, 0}, 0);
      } else {
        const float y = x - bendX;
        paths[0].AppendNode({bendX, y, 0}, {bendX, y + 10, 0}, kPi / 2);
      }
      paths[1].AppendNode({x, -4, 0}, {x + 10, -4, 0}, 0);
      paths[2].AppendNode({x, 4, 0}, {x + 10, 4, 0}, 0);
    }
    SetAILevel(this);
  }
  ~FakeAILevel() { SetAILevel(nullptr); }
  CPPath* GetPath(int32_t index) const override {
    return index >= 0 && index < 3 ? &paths[size_t(index)] : nullptr;
  }
  CPVehicle* GetPlayerCar() const override { return player; }
  CPPathNode* GetPlayerPathNode() const override { return playerNode; }
  // The node that starts at x.
  CPPathNode* NodeAt(float x) {
    CPPathNode* node = paths[0].GetFirstNode();
    while (node && node->start.x < x) {
      node = node->next;
    }
    return node;
  }

  mutable std::array<CPPath, 3> paths;
  CPVehicle* player = nullptr;
  CPPathNode* playerNode = nullptr;
};

// The scripts the controllers talk to: the rival scripts and one listener
// in the group "action_listener"; none reads its commands.
class RivalInbox : public ScriptInbox {
 public:
  RivalInbox() : ScriptInbox({{"listener", "action_listener"}, {"ulvane", ""}, {"morgrath", ""}}) {}
};

class AIVehicleTest : public testing::Test {
 protected:
  AIVehicleTest() {
    g_GameTime = 0;
    AI_Vehicle::SetRivalTimer(0, 0);
    AI_Vehicle::SetRivalTimer(1, 0);
    scene.StartLevel();
  }
  ~AIVehicleTest() override { g_GameTime = 0; }

  // A computer car at x on the racing line, bound to a new controller.
  AI_Vehicle& Controlled(float x, const std::string& model = "car") {
    CPVehicle* car = scene.AddVehicle({x, 0, 0.6f}, TrackFacing(), false);
    car->SetModelName(model);
    controllers.push_back(std::make_unique<AI_Vehicle>());
    AI_Vehicle& controller = *controllers.back();
    controller.SetCar(car);
    controller.SetPath(kAIMainPath, level.NodeAt(x));
    controller.SetPath(kAISecondPath, level.paths[2].GetFirstNode());
    controller.SetPath(kAIThirdPath, level.paths[1].GetFirstNode());
    return controller;
  }
  // Game time passes without the car moving; then it thinks.
  static void ThinkAfter(AI_Vehicle& controller, double seconds) {
    g_FrameTime = float(seconds);
    g_GameTime += seconds;
    controller.Think();
  }
  // Through the opening run to its first steering think.
  static void PastOpening(AI_Vehicle& controller) {
    ThinkAfter(controller, 5);
    ThinkAfter(controller, 0.1);
  }
  // The controller's car at (x, y) on the road, heading `angle` (radians
  // from +x), having moved at `speed` in the last physics step.
  void Place(AI_Vehicle& controller, float x, float y, float angle, float speed) {
    CPVehicle* car = controller.GetCarVehicle();
    scene.Simulator()->SetVelocity(car->GetPhysicData()->GetRigidBody(), PVector3(speed, 0, 0));
    scene.Frame(nullptr, 0, 0);
    car->SetPosition({x, y, 0.6f});
    car->SetOrientation(QuaternionRotationAxis(PVector3(0, 0, 1), angle + kPi / 2));
    car->UpdateTransform();
  }
  static bool Braking(const AI_Vehicle& controller) {
    return controller.GetCarVehicle()->FindChild("stoplights2")->IsVisible();
  }

  CarScene scene;
  FakeAILevel level;
  std::vector<std::unique_ptr<AI_Vehicle>> controllers;
};

TEST_F(AIVehicleTest, OpeningRunIsFullThrottleStraightAhead) {
  AI_Vehicle& controller = Controlled(0);
  CPVehicle* car = controller.GetCarVehicle();
  car->steering = 0.5f;
  ThinkAfter(controller, 2);
  EXPECT_FLOAT_EQ(car->throttle, 1);
  EXPECT_FLOAT_EQ(car->steering, 0);
  EXPECT_FLOAT_EQ(controller.GetLifeTime(), 2);
}

TEST_F(AIVehicleTest, LockedCarKeepsItsInputAndDoesNotAge) {
  AI_Vehicle& controller = Controlled(0);
  CPVehicle* car = controller.GetCarVehicle();
  ThinkAfter(controller, 1);
  car->Lock(true);
  ThinkAfter(controller, 10);
  EXPECT_FLOAT_EQ(controller.GetLifeTime(), 1);
  car->Lock(false);
  // The locked time is not counted either.
  ThinkAfter(controller, 1);
  EXPECT_FLOAT_EQ(controller.GetLifeTime(), 2);
}

// One think on the straight: the car 1 right of the racing line and 3 left
// of the side line (line keeping b = 1 / (-1 + 3) = 0.5), 0.1 s after the
// last.
TEST_F(AIVehicleTest, ItsHeadingErrorGivesTheSteeringThrottleAndBrakeOfEachStep) {
  struct Case {
    const char* what;
    float angle, speed;
    float throttle, steering;
    bool brake;
  };
  const float third = 0.33333334f;
  const float gain = 1.4285715f;
  const Case cases[] = {
      {"on its line", 0, 8, 1, 0, false},
      // 0.05 + 0.1 x 0.05: line keeping grows the error by its share, too
      // little to steer.
      {"a small error", 0.05f, 8, 1, 0, false},
      // 0.3 + 0.2 x 0.5 x 0.1 = 0.31: steered by its square, a third of the
      // throttle.
      {"a larger error", 0.3f, 8, third, 0.31f * 0.31f * gain, false},
      {"the other way", -0.3f, 8, third, -0.29f * 0.29f * gain, false},
      // 0.71, held at 0.7: at speed it brakes and reverses.
      {"a sharp error at speed", 0.7f, 8, -third, 0.7f * 0.7f * gain, true},
      {"a sharp error crawling", 0.7f, 2, third, 0.7f * 0.7f * gain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AI_Vehicle& controller = Controlled(25);
    PastOpening(controller);
    Place(controller, 25, -1, c.angle, c.speed);
    ThinkAfter(controller, 0.1);
    EXPECT_NEAR(controller.GetThrottle(), c.throttle, 1e-4f);
    EXPECT_NEAR(controller.GetSteering(), c.steering, 1e-4f);
    EXPECT_EQ(Braking(controller), c.brake);
    EXPECT_NEAR(controller.GetCarVehicle()->throttle, c.throttle, 1e-4f);
  }
}

TEST_F(AIVehicleTest, ALookAheadThatMeetsABendFindsNoClearRoadForTheTruck) {
  // From the car's node (20 to 30), 8 to 11 links ahead lie 100 to 140: the
  // line bends there, or not.
  for (const float bendX : {100.0f, 1000.0f}) {
    SCOPED_TRACE(bendX);
    RivalInbox inbox;
    FakeAILevel bent(bendX);
    AI_Vehicle& controller = Controlled(25, "zil_130_");
    controller.SetPath(kAIMainPath, bent.NodeAt(20));
    PastOpening(controller);
    inbox.Take("listener");
    // Above 10 the car looks ahead; below, never.
    Place(controller, 25, -1, 0, 15);
    ThinkAfter(controller, 0.1);
    EXPECT_EQ(inbox.Take("listener").size(), bendX > 200 ? 1u : 0u);
    Place(controller, 25, -1, 0, 8);
    ThinkAfter(controller, 0.1);
    EXPECT_TRUE(inbox.Take("listener").empty());
  }
}

TEST_F(AIVehicleTest, CarStandingStillBacksOutThenTriesForwardsAgain) {
  AI_Vehicle& controller = Controlled(0);
  CPVehicle* car = controller.GetCarVehicle();
  PastOpening(controller);
  EXPECT_FALSE(controller.IsReversing());
  // Standing where it stood for more than 1.5 s: it backs out, steering
  // the other way from its error of 0.3 (on the line, no line keeping).
  Place(controller, 0, 0, 0.3f, 0);
  ThinkAfter(controller, 1.6);
  EXPECT_TRUE(controller.IsReversing());
  EXPECT_FLOAT_EQ(car->throttle, -1);
  EXPECT_NEAR(car->steering, -0.3f * 0.3f * 1.4285715f, 1e-4f);
  // Still standing after the next 1.5 s: forwards again.
  ThinkAfter(controller, 1.6);
  EXPECT_FALSE(controller.IsReversing());
  EXPECT_GT(car->throttle, 0);
}

TEST_F(AIVehicleTest, UprightCarIsNeverRespawnedByItsThinks) {
  AI_Vehicle& controller = Controlled(200);
  CPVehicle* car = controller.GetCarVehicle();
  scene.RunVehicle(car, 1);
  const PVector3 start = car->GetPosition();
  for (int i = 0; i < 20; ++i) {
    ThinkAfter(controller, 0.5);
  }
  EXPECT_EQ(car->blinkTimer, 0);
  EXPECT_NEAR(car->GetPosition().x, start.x, 0.01f);
}

TEST_F(AIVehicleTest, CatchUpKeepsTheRaceClose) {
  // The player's node relative to the car's (positive: the player is
  // ahead).
  struct Case {
    int playerAhead;
    bool brake;
    float throttle;
  };
  const Case cases[] = {
      {0, false, 1},
      {-AI_Vehicle::kNearGap, false, 1},
      {-AI_Vehicle::kNearGap - 1, false, 0.4f},
      {-AI_Vehicle::kFarGap, false, 0.4f},
      {-AI_Vehicle::kFarGap - 1, true, 1},
      {AI_Vehicle::kNearGap - 1, false, 0.4f},
      {AI_Vehicle::kNearGap, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playerAhead);
    level.playerNode = nullptr;
    AI_Vehicle& controller = Controlled(300);
    PastOpening(controller);
    level.playerNode = level.NodeAt(300 + 10.0f * float(c.playerAhead));
    ThinkAfter(controller, 0.1);
    EXPECT_FLOAT_EQ(controller.GetThrottle(), c.throttle);
    // The brake shows in the lit stop lights.
    EXPECT_EQ(controller.GetCarVehicle()->FindChild("stoplights2")->IsVisible(), c.brake);
  }
}

TEST_F(AIVehicleTest, RivalsAreKnownByTheirModelNotTheirObjectName) {
  RivalInbox inbox;
  AI_Vehicle& audi = Controlled(0, "audi_tt");
  CPVehicle* player = scene.AddVehicle({10, 0, 0.6f});
  player->SetModelName("gaz_3110_main");
  level.player = player;
  PastOpening(audi);
  EXPECT_EQ(inbox.Take("listener"), std::vector<std::string>{"audi_action()"});
  // A car of its own side is no rival.
  player->SetModelName("bmw");
  ThinkAfter(audi, 0.1);
  EXPECT_TRUE(inbox.Take("listener").empty());
}

TEST_F(AIVehicleTest, EachRivalModelActsOnTheOtherSideWithinItsReach) {
  struct Case {
    const char* own;
    const char* other;
    float ahead;
    const char* action;  // null: none
  };
  const Case cases[] = {
      // The light side's cars see along their heading, 20 and 30 far.
      {"uaz", "bmw", 12, "uaz_action()"},
      {"uaz", "bmw", 30, nullptr},
      {"gaz_3110_main", "audi_tt", 25, "gaz_action()"},
      {"gaz_3110_main", "audi_tt", 40, nullptr},
      // The dark side's by distance: 20, 15 and 10.
      {"audi_tt", "uaz", 19, "audi_action()"},
      {"audi_tt", "uaz", 21, nullptr},
      {"bmw", "zil_130_", 14, "bmw_action()"},
      {"bmw", "zil_130_", 16, nullptr},
      {"volswagen_toureg", "gaz_3110_main", 9, "volk_action()"},
      {"volswagen_toureg", "gaz_3110_main", 11, nullptr},
      // A car of its own side is no rival.
      {"uaz", "zil_130_", 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " " + c.other + " " + std::to_string(c.ahead));
    RivalInbox inbox;
    AI_Vehicle& controller = Controlled(0, c.own);
    CPVehicle* other = scene.AddVehicle({c.ahead, 0, 0.6f}, TrackFacing(), false);
    other->SetModelName(c.other);
    // Its body's box, for the rays.
    other->AddCollisionBox(CPBoundingBox(PVector3(0, 0, 0.3f), PVector3(0.9f, 2, 0.6f)));
    other->SetPosition(other->GetPosition());
    other->UpdateTransform();
    level.player = other;
    PastOpening(controller);
    inbox.Take("listener");
    ThinkAfter(controller, 0.1);
    const std::vector<std::string> heard = inbox.Take("listener");
    if (c.action) {
      EXPECT_EQ(heard, std::vector<std::string>{c.action});
    } else {
      EXPECT_TRUE(heard.empty());
    }
    level.player = nullptr;
  }
}

TEST_F(AIVehicleTest, RivalStartGoesOutOnceItsSideTimerRunsOutAndRestartsItForAll) {
  RivalInbox inbox;
  AI_Vehicle& audi = Controlled(0, "audi_tt");
  AI_Vehicle& bmw = Controlled(40, "bmw");
  CPVehicle* player = scene.AddVehicle({60, 0, 0.6f});
  player->SetModelName("uaz");
  level.player = player;
  PastOpening(audi);
  PastOpening(bmw);
  EXPECT_TRUE(inbox.Take("morgrath").empty());
  AI_Vehicle::SetRivalTimer(1, 80.5f);
  ThinkAfter(audi, 0.1);
  const std::string handle = HandleToString(GetObjectHandle(audi.GetCarVehicle()));
  EXPECT_EQ(inbox.Take("morgrath"), std::vector<std::string>{"start(" + handle + ")"});
  // The timer is shared: the other car of the side starts nothing now.
  ThinkAfter(bmw, 0.1);
  EXPECT_TRUE(inbox.Take("morgrath").empty());
  EXPECT_LT(AI_Vehicle::GetRivalTimer(1), 1);
  EXPECT_TRUE(inbox.Take("ulvane").empty());
}

TEST_F(AIVehicleTest, WithRollingThePlayersCarMeetsItsRivalsOncePerThink) {
  RivalInbox inbox;
  AI_Task task;
  // The player's car is driven by a controller of the first list, as with
  // "rolling", and is the level's player car as well.
  CPVehicle* player = scene.AddVehicle({10, 0, 0.6f}, TrackFacing(), false);
  player->SetModelName("gaz_3110_main");
  task.GetController(0)->SetCar(player);
  level.player = player;
  CPVehicle* audi = scene.AddVehicle({0, 0, 0.6f}, TrackFacing(), false);
  audi->SetModelName("audi_tt");
  AI_Vehicle& controller = *task.GetController(1);
  controller.SetCar(audi);
  controller.SetPath(kAIMainPath, level.NodeAt(0));
  PastOpening(controller);
  EXPECT_EQ(inbox.Take("listener"), std::vector<std::string>{"audi_action()"});
}

// A side's rival comes after so much racing, however many levels it took:
// a new level's controllers find the timers where the last left them.
TEST(AITaskTest, TheRivalTimersRunOnFromLevelToLevel) {
  AI_Task task;
  AI_Vehicle::SetRivalTimer(0, 39);
  AI_Vehicle::SetRivalTimer(1, 79);
  task.ReleaseAll();
  task.Refill();
  EXPECT_EQ(AI_Vehicle::GetRivalTimer(0), 39);
  EXPECT_EQ(AI_Vehicle::GetRivalTimer(1), 79);
  AI_Vehicle::SetRivalTimer(0, 0);
  AI_Vehicle::SetRivalTimer(1, 0);
}

TEST(AITaskTest, OneControllerOfEachListThinksPerPassInTurn) {
  g_GameTime = 0;
  CarScene scene;
  scene.StartLevel();
  AI_Task task;
  ASSERT_EQ(AI_Task::Instance(), &task);
  for (int32_t i = 0; i < 2 * AI_Task::kListSize; ++i) {
    CPVehicle* car = scene.AddVehicle({10.0f * float(i), 0, 0.6f}, TrackFacing(), false);
    task.GetController(i)->SetCar(car);
  }
  EXPECT_EQ(task.GetController(10), nullptr);
  EXPECT_EQ(task.GetController(-1), nullptr);
  // A pass a second: each controller ages by the time since its own think.
  for (int pass = 0; pass < 5; ++pass) {
    g_GameTime += 1;
    task.Update();
  }
  for (int32_t i = 0; i < AI_Task::kListSize; ++i) {
    EXPECT_FLOAT_EQ(task.GetController(i)->GetLifeTime(), float(i + 1)) << i;
    EXPECT_FLOAT_EQ(task.GetController(i + 5)->GetLifeTime(), 0) << i + 5;
  }
  task.EnableSecondList(true);
  g_GameTime += 1;
  task.Update();
  EXPECT_FLOAT_EQ(task.GetController(5)->GetLifeTime(), 6);
  EXPECT_EQ(task.FindController(task.GetController(7)->GetCarVehicle()), task.GetController(7));

  // After the level's stop nobody is left to think.
  task.ReleaseAll();
  EXPECT_EQ(task.GetController(0), nullptr);
  task.Update();
  task.Refill();
  ASSERT_NE(task.GetController(9), nullptr);
  EXPECT_EQ(task.GetController(9)->GetCarVehicle(), nullptr);
  g_GameTime = 0;
}

}  // namespace
