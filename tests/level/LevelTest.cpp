/*
 * Exercises CPLevel end to end through the level fixture. Each test writes a level file, usually
 * from EveryKind(), and loads it with LoadLevel or with CPLevel::Create and Load. It then checks
 * what the load built, and how Start, Update (through Step), UpdateObstacles and Stop carry the
 * level through a race. The fixture's fakes (m_clock, m_log, m_render, m_physics, m_loader) are
 * read back after the calls, and m_gameData and m_profile are what the level reads and writes.
 * Calls keep an order: Load before Start, Start before stepping, and FlushDeferredDeletes after
 * Destroy or a replaced flare, before anything is counted. Globals such as g_FrameTime, g_Settings
 * and g_SunPosition are set directly.
 */
#include "level/PLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "DynamicSky/SkyGlobals.h"
#include "LevelFixture.h"
#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "Render/PMaterial.h"
#include "Render/PQuadTree.h"
#include "Render/PRenderObject.h"
#include "engine/GameStop.h"
#include "level/PCamera.h"
#include "platform/QuitSignal.h"
#include "profile/PProfile.h"
#include "ui/PLensFlare.h"
#include "vehicles/PPhysics.h"
#include "weapons/PWeaponsSystem.h"
#include "world/PGameData.h"
#include "world/PLevelBranch.h"
#include "world/PPhysicData.h"

using namespace levelfixture;

namespace {

// Compares two vectors axis by axis within 1e-3, tagging each failing axis with `what` so a
// failure names the point checked.
void ExpectClose(const PVector3& a, const PVector3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

class LevelTest : public LevelTestBase {
 protected:
  // The tests fill this before loading and read it afterwards: the level resets its round record
  // at load and writes round times and the players panel at Start.
  CPGameData m_gameData;
  // Its player car name decides which model the level gives the player object.
  CPProfile m_profile;
  // Runs level steps of `seconds` each, the wall clock moving along.
  void Step(CPLevel* level, int frames, float seconds) {
    // One frame time serves every frame of the call; Update reads it and the wall clock
    // separately, which the countdown test relies on.
    g_FrameTime = seconds;
    for (int i = 0; i < frames; ++i) {
      // Truncated to whole milliseconds, so 0.02 s moves the clock 20 ms per frame.
      m_clock.AdvanceMilliseconds(uint32_t(seconds * 1000));
      level->Update();
    }
  }
  // UpdateTransform follows SetPosition so the streaming, bonus and finish checks of the next
  // Update see the new place.
  void MovePlayer(CPLevel* level, const PVector3& position) {
    level->GetPlayerObject()->SetPosition(position);
    level->GetPlayerObject()->UpdateTransform();
  }
};

// Reads the Linux per-process memory file; its second field is the resident page count, turned
// into bytes with the page size. If the file cannot be read both counts stay 0.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST_F(LevelTest, LoadsEveryRecordKind) {
  // LoadLevel makes the loaded level the current one, which GetLevel returns.
  CPLevel* level = LoadLevel("fixture", EveryKind());
  EXPECT_EQ(GetLevel(), level);
  EXPECT_EQ(level->GetLevelNumber(), 0);
  // The ground quad and the quadtree box later reach 1500, half of this 3000.
  EXPECT_FLOAT_EQ(level->GetExtentX(), 3000);

  // The player starts 10 above its record, turned as the record says.
  ExpectClose(level->GetPlayerStart(), PVector3(10, 20, 1), "start");
  ASSERT_NE(level->GetPlayerObject(), nullptr);
  // The record's z of 1 plus the 10 above it gives 11.
  ExpectClose(level->GetPlayerObject()->GetPosition(), PVector3(10, 20, 11), "player");
  EXPECT_NEAR(level->GetPlayerObject()->GetOrientation().z, 0.70710677f, 1e-5f);

  ASSERT_EQ(level->GetBonuses().size(), 1u);
  // One timer per bonus, each starting at 0, meaning shown and ready to be taken.
  EXPECT_EQ(level->GetBonusTimers(), std::vector<float>{0});
  ASSERT_EQ(level->GetDustZones().size(), 1u);
  EXPECT_FLOAT_EQ(level->GetDustZones()[0].x, 70);
  EXPECT_FLOAT_EQ(level->GetDustZones()[0].y, 130);
  // The finish band runs from 180 to 220 along x; the countdown test drives onto its lower edge.
  EXPECT_FLOAT_EQ(level->GetFinishLow(), 180);
  EXPECT_FLOAT_EQ(level->GetFinishHigh(), 220);

  // "chk" has no model and is dropped; the arch is hidden and turned by the
  // conjugate of the record's quaternion.
  ASSERT_EQ(level->GetCheckpoints().size(), 1u);
  const CPLevelCheckpoint& checkpoint = level->GetCheckpoints()[0];
  EXPECT_EQ(checkpoint.digits, "3");
  EXPECT_EQ(checkpoint.number, 3);
  ASSERT_TRUE(checkpoint.marker);
  // Markers load hidden; ShowCheckPoint makes the current one visible.
  EXPECT_FALSE(checkpoint.marker->IsVisible());
  EXPECT_NEAR(checkpoint.marker->GetOrientation().z, -0.5f, 1e-6f);
  EXPECT_TRUE(m_log.Contains("checkpoint \"chk\" names no model"));

  // Both src_a records store under "a", the later winning; "src" has no name.
  ASSERT_EQ(level->GetNamedSources().size(), 1u);
  ExpectClose(level->GetNamedSources().at("a"), PVector3(4, 5, 6), "source");
  EXPECT_TRUE(m_log.Contains("source record \"src\" has no name"));

  // Crates have mass: passive props. The rest is static scenery in the tree,
  // the missing model standing in as "wrong".
  EXPECT_EQ(level->GetPassiveObjects().size(), 2u);
  EXPECT_TRUE(level->GetActiveObjects().empty());
  ASSERT_NE(level->GetTree(), nullptr);
  // Seven scenery objects, counting the one whose model is missing and is named "wrong".
  EXPECT_EQ(level->GetTree()->GetObjects().size(), 7u);

  // The scaled tree's boxes match its scale; the post (physics) is not scaled.
  for (const auto& object : level->GetTree()->GetObjects()) {
    const CPAxisBox& box = object->GetCullBox();
    if (object->GetName() == "tree") {
      // Both the cull box and the query box must carry the scale, or rays and culling would
      // disagree with what is drawn.
      for (const CPAxisBox* scaled : {&box, &object->GetQueryBox()}) {
        EXPECT_NEAR(scaled->min.x, 28, 1e-3f);
        EXPECT_NEAR(scaled->max.x, 32, 1e-3f);
        EXPECT_NEAR(scaled->max.z, 4, 1e-3f);
      }
      const auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderObject());
      ASSERT_NE(mesh, nullptr);
      float top = 0;
      // GetLocalVertices is reached through a non-const pointer, so the const qualifier is cast
      // away for the read.
      for (const CPVertex& v : const_cast<CPRenderObject*>(mesh)->GetLocalVertices()) {
        top = std::max(top, v.z);
      }
      EXPECT_NEAR(top, 4, 1e-3f);
    } else if (object->GetName() == "post") {
      EXPECT_NEAR(box.max.z - box.min.z, 0.5f, 1e-3f);
    }
    EXPECT_TRUE(object->IsActive());
  }

  // Start posts.
  ExpectClose(level->GetStartLine(), PVector3(0, 8, 0), "start line");
  ExpectClose(level->GetStartCentre(), PVector3(0, 0, 0), "start centre");

  // Two cables through the key points of both poles, the missing name skipped.
  const auto& wires = m_render.GetWires();
  ASSERT_EQ(wires.size(), 2u);
  EXPECT_EQ(wires[0].GetColor(), 0xFF102030u);
  ASSERT_EQ(wires[0].GetKeyPoints().size(), 2u);
  ExpectClose(wires[0].GetKeyPoints()[0], PVector3(0, 10, 5), "cable 0");
  ExpectClose(wires[1].GetKeyPoints()[1], PVector3(40, 10, 4), "cable 1");
  // Two key points 40 metres apart make seven vertices, so the cable is drawn with points between
  // its ends.
  EXPECT_EQ(wires[0].GetVertices().size(), 7u) << "a 40-metre span sags";

  // The ground quad over the whole extent, the physics road and its world.
  ASSERT_NE(level->GetTerrain(), nullptr);
  auto* ground = dynamic_cast<CPRenderObject*>(level->GetTerrain()->GetRenderObject());
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->GetLocalVertices().size(), 4u);
  // Vertex 2 is a corner at half the 3000 extent; its z of -0.6 and tu1 of 150 are what the loader
  // sets for the ground.
  EXPECT_FLOAT_EQ(ground->GetLocalVertices()[2].x, 1500);
  EXPECT_FLOAT_EQ(ground->GetLocalVertices()[2].z, -0.6f);
  EXPECT_FLOAT_EQ(ground->GetLocalVertices()[2].tu1, 150);
  ASSERT_NE(level->GetRoadPhysics(), nullptr);
  EXPECT_TRUE(m_physics.IsRunning());
  EXPECT_GT(m_physics.GetTerrainTriangles().size(), 0u);
  // Its mesh's boxes and vertices are let go: no ray test or draw reads
  // them, and the grid holds its triangles.
  EXPECT_TRUE(level->GetRoadPhysics()->GetCollisionBoxes().empty());
  auto* roadMesh = dynamic_cast<CPRenderObject*>(level->GetRoadPhysics()->GetRenderObject());
  ASSERT_NE(roadMesh, nullptr);
  EXPECT_TRUE(roadMesh->GetLocalVertices().empty());
  EXPECT_TRUE(roadMesh->GetIndices().empty());

  // Camera settings: degrees become radians; a divisor of 0 keeps 1.
  const auto& camera = level->GetCameraSettings(kCameraSettings1);
  EXPECT_FLOAT_EQ(camera.distance, 8);
  // 10 degrees times pi over 180 is about 0.1745 radians.
  EXPECT_NEAR(camera.angle, 10 * kPi / 180, 1e-6f);
  EXPECT_FLOAT_EQ(camera.angleDivisor, 50);
  EXPECT_FLOAT_EQ(level->GetCameraSettings(kCameraSettings2).angleDivisor, 1);
  // A negative distance from the record is kept as it is.
  EXPECT_FLOAT_EQ(level->GetCameraSettings(kCameraSettings3).distance, -2);
  // The current distance starts from the first camera settings, here 8.
  EXPECT_FLOAT_EQ(level->GetCurrentDistance(), 8);
}

TEST_F(LevelTest, MalformedOrMissingLevelsFailWithALogLine) {
  std::vector<uint8_t> good = levelgen::WriteLevelFile(EveryKind());
  // The player starting at NaN ran the whole race at NaN; a prop far out
  // broke the quadtree.
  levelgen::LevelFile nanPlayer = EveryKind();
  // Object 0 is the player record; its y becomes NaN.
  nanPlayer.objects[0].position[1] = std::nanf("");
  levelgen::LevelFile farProp = EveryKind();
  // The last object is a prop; a y of 1e20 lies far outside the level's extent.
  farProp.objects.back().position[1] = 1e20f;
  const auto bytesOf = [](const levelgen::LevelFile& level) {
    const std::vector<uint8_t> bytes = levelgen::WriteLevelFile(level);
    return std::string(bytes.begin(), bytes.end());
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", std::string(good.begin(), good.begin() + 100)},
      {"huge count",
       std::string(good.begin(), good.begin() + 16) + std::string("\xff\xff\xff\x7f", 4)},
      {"player at NaN", bytesOf(nanPlayer)},
      {"prop at 1e20", bytesOf(farProp)},
  };
  for (const auto& c : cases) {
    // Every case rewrites the same file, so the name "bad" always loads the current case's bytes.
    TempDir::WriteFile("data/levels/bad.lvl", c.bytes);
    CPLevel* level = CPLevel::Create();
    EXPECT_FALSE(level->Load("bad")) << c.what;
    EXPECT_FALSE(level->IsLoaded()) << c.what;
    EXPECT_TRUE(m_log.Contains("Level \"bad\": malformed level file")) << c.what;
    // The game cannot go on without its level: the shell is told.
    EXPECT_EQ(
        TakeGameStop().rfind("Level \"bad\": malformed level file \"Data\\Levels\\bad.lvl\"", 0),
        0u)
        << c.what;
    EXPECT_EQ(level->GetPlayerObject(), nullptr);
    // Start on a level whose load failed leaves it stopped, with no player to run.
    level->Start();
    EXPECT_TRUE(level->IsStopped()) << "an empty level does not start";
  }
  CPLevel* level = CPLevel::Create();
  EXPECT_FALSE(level->Load("missing"));
  EXPECT_TRUE(m_log.Contains("Level \"missing\": the level file cannot be read"));
  EXPECT_EQ(TakeGameStop(),
            "Level \"missing\": the level file cannot be read: \"Data\\Levels\\missing.lvl\" is "
            "missing or unreadable");
  // The NaN case's detail line names the object by index and by record name.
  EXPECT_TRUE(m_log.Contains(
      "Level \"bad\": malformed level file \"Data\\Levels\\bad.lvl\": object 0 (\"player7\") has a "
      "position that is not a number or lies out of range"));
}

TEST_F(LevelTest, CableNamesPastTheBoundAreLoggedOnce) {
  levelgen::LevelFile level = EveryKind();
  // One group of kMaxCableNames plus 5000 empty names pushes past the bound; the next group names
  // a real pole.
  level.cableGroups.push_back(std::vector<std::string>(kMaxCableNames + 5000));
  level.cableGroups.push_back({"pole1"});
  LoadLevel("fixture", level);
  const std::string line = "Level \"fixture\": 5007 cable groups and names past the first 65536";
  const size_t first = m_log.Text().find(line);
  ASSERT_NE(first, std::string::npos) << m_log.Text();
  // Searching again from just after the first match finds nothing, so the line is written once.
  EXPECT_EQ(m_log.Text().find(line, first + 1), std::string::npos) << "logged once";
  // The cable group within the bound is still built.
  EXPECT_EQ(m_render.GetWires().size(), 2u);
}

// Records past the bound are not loaded, and the log says how many once: the
// player record past it leaves the player where the first one put it.
TEST_F(LevelTest, ObjectRecordsPastTheBoundAreLoggedOnce) {
  levelgen::LevelFile level;
  level.objects = {Record("player", 10, 20, 1)};
  // Resize fills the list to exactly kMaxLevelRecords records, so the two pushed next are the only
  // ones past the bound: the log's count is 2.
  level.objects.resize(kMaxLevelRecords, Record("enemy3", 0, 0, 0));
  level.objects.push_back(Record("player", 500, 500, 1));
  level.objects.push_back(Record("enemy3", 0, 0, 0));
  CPLevel* loaded = LoadLevel("fixture", level);
  // The second player record, at (500, 500), lies past the bound and is never read, so the start
  // stays at the first record's place.
  ExpectClose(loaded->GetPlayerStart(), PVector3(10, 20, 1), "start");
  const std::string line = "Level \"fixture\": 2 object records past the first " +
                           std::to_string(kMaxLevelRecords) + " ignored\n";
  const size_t first = m_log.Text().find(line);
  ASSERT_NE(first, std::string::npos) << m_log.Text();
  EXPECT_EQ(m_log.Text().find(line, first + 1), std::string::npos) << "logged once";
}

// The quit flag stays raised for the process: the load runs in a child.
TEST_F(LevelTest, AQuitSignalDuringTheLoadLeavesTheRestOfTheRecords) {
  levelgen::LevelFile level;
  level.objects = {Record("player", 0, 0, 1)};
  for (int i = 0; i < 1000; ++i) {
    level.objects.push_back(Record("nosuchmodel", float(i), 50, 0));
  }
  WriteLevel("many", level);
  // EXPECT_EXIT runs the block in a child process; its exit code and its stderr, matched against
  // the message, decide the result.
  EXPECT_EXIT(
      {
        InstallQuitSignalHandlers();
        std::string log;
        CPLog::Instance().SetObserver([&log](const std::string& text) {
          // Every log line is kept so the child can print it to stderr, where EXPECT_EXIT looks
          // for it.
          log += text;
          // The first prop's load: SIGTERM comes meanwhile.
          if (text.find("nosuchmodel.rdf") != std::string::npos) {
            // Raised from inside the load of the first prop; the level checks the quit flag
            // between records and stops after 2 of 1001: the player and that prop.
            raise(SIGTERM);
          }
        });
        const bool loaded = CPLevel::Create()->Load("many");
        std::fputs(log.c_str(), stderr);
        std::_Exit(loaded ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "nosuchmodel.rdf: model description not found\n"
      "Level: loading stopped after 2 of 1001 records: the program is closing");
}

TEST_F(LevelTest, ALevelLoadsOnceAndANewLevelReplacesTheOld) {
  CPLevel* first = LoadLevel("fixture", EveryKind());
  // A second Load on a loaded level fails and logs; the level stays as it was.
  EXPECT_FALSE(first->Load("fixture"));
  EXPECT_TRUE(m_log.Contains("a level loads once"));
  // Create makes a new level that is current at once, before anything is loaded.
  CPLevel* second = CPLevel::Create();
  EXPECT_EQ(GetLevel(), second);
  EXPECT_FALSE(second->IsLoaded());
}

TEST_F(LevelTest, LoadingAndDeletingTwentyTimesLeavesNothingBehind) {
  WriteLevel("fixture", EveryKind());
  // Taken after the file is written and before any level exists, so every cycle must return to
  // this count.
  const size_t objectsBefore = GetLiveObjectCount();
  size_t residentAfterSecond = 0;
  for (int cycle = 0; cycle < 20; ++cycle) {
    CPLevel* level = CPLevel::Create();
    ASSERT_TRUE(level->Load("fixture"));
    level->Start();
    // Ten 20 ms frames, enough for the streaming passes that begin on the third frame to run.
    Step(level, 10, 0.02f);
    level->Stop();
    CPLevel::Destroy();
    // Deletions are deferred; without this flush the count would still include the destroyed
    // level's objects.
    FlushDeferredDeletes();
    EXPECT_EQ(GetLiveObjectCount(), objectsBefore) << "cycle " << cycle;
    if (cycle == 1) {
      // The baseline is taken after the second cycle, so memory kept from the first two cycles
      // does not count against the 8 MiB bound checked at the end.
      residentAfterSecond = ResidentBytes();
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine: resident memory then
  // measures the sanitizer, not the level (its leak check covers the pass).
  (void)residentAfterSecond;
#else
  EXPECT_LT(ResidentBytes(), residentAfterSecond + 8 * 1024 * 1024);
#endif
}

TEST_F(LevelTest, CountdownClocksAndTheFinishRunByScenario) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  // The load took its time; the level clock counts from the start.
  m_clock.AdvanceMilliseconds(5000);
  level->Start();
  EXPECT_FALSE(level->IsStopped());
  // The countdown begins at 600 seconds.
  EXPECT_FLOAT_EQ(level->GetCountdown(), 600);
  level->SetRaceRunning(true);
  Step(level, 10, 0.1f);
  // 600 minus ten frames of 0.1 s gives 599.
  EXPECT_NEAR(level->GetCountdown(), 599, 1e-3f);
  EXPECT_NEAR(m_gameData.levelTime, 1, 1e-4f);
  EXPECT_NEAR(level->GetLevelClock(), 1, 1e-4f);

  // An inactive application: frame time 0, the wall clock still moving.
  g_FrameTime = 0;
  m_clock.AdvanceMilliseconds(500);
  level->Update();
  EXPECT_NEAR(level->GetCountdown(), 599, 1e-3f);
  EXPECT_NEAR(m_gameData.levelTime, 1, 1e-4f);
  EXPECT_NEAR(level->GetLevelClock(), 1.5f, 1e-4f);

  // Short of the band, then on its lower edge: the finish fires once.
  MovePlayer(level, PVector3(179.9f, 0, 1));
  Step(level, 1, 0.1f);
  EXPECT_FALSE(level->IsFinished());
  MovePlayer(level, PVector3(180, 0, 1));
  // Exactly 180 is inside the band, so the race finishes and stops running.
  Step(level, 1, 0.1f);
  EXPECT_TRUE(level->IsFinished());
  EXPECT_FALSE(level->IsRaceRunning());
  const float time = m_gameData.levelTime;
  // Running again, the player leaves the band at 150 and comes back at 200; the finish does not
  // fire a second time and the time keeps growing.
  level->SetRaceRunning(true);
  MovePlayer(level, PVector3(150, 0, 1));
  Step(level, 1, 0.1f);
  MovePlayer(level, PVector3(200, 0, 1));
  Step(level, 1, 0.1f);
  EXPECT_TRUE(level->IsRaceRunning()) << "driving back into the band finishes nothing again";
  EXPECT_GT(m_gameData.levelTime, time);

  // Stop releases the player and the passive props.
  level->Stop();
  EXPECT_TRUE(level->IsStopped());
  EXPECT_EQ(level->GetPlayerObject(), nullptr);
  EXPECT_TRUE(level->GetPassiveObjects().empty());
}

TEST_F(LevelTest, PropsStreamInAheadAndOutBehindThePlayer) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  // The player at x = 10: crate1 (x = 60) is 50 ahead, crate2 (x = -60) 70 behind.
  Step(level, 2, 0.02f);
  EXPECT_TRUE(level->GetActiveObjects().empty()) << "the first pass comes on the third frame";
  // The third frame's pass brings in crate1 at 50 ahead, which lies inside the window, and gives
  // it a body registered with physics; crate2 at 70 behind stays passive.
  Step(level, 1, 0.02f);
  ASSERT_EQ(level->GetActiveObjects().size(), 1u);
  CPGameObject* crate = level->GetActiveObjects().front().Get();
  EXPECT_FLOAT_EQ(crate->GetPosition().x, 60);
  ASSERT_NE(crate->GetPhysicData(), nullptr);
  EXPECT_TRUE(crate->GetPhysicData()->HasBody());
  EXPECT_TRUE(m_physics.IsRegistered(crate));

  // 29.9 behind stays; 30 behind leaves at the next taking-out pass.
  MovePlayer(level, PVector3(89.9f, 0, 1));
  Step(level, 6, 0.02f);
  EXPECT_EQ(level->GetActiveObjects().size(), 1u);
  // 90 minus 60 is exactly 30 behind, which the taking-out pass removes.
  MovePlayer(level, PVector3(90, 0, 1));
  Step(level, 6, 0.02f);
  EXPECT_TRUE(level->GetActiveObjects().empty());
  // The removed crate goes back among the passive props, unregistered and inactive.
  EXPECT_EQ(level->GetPassiveObjects().size(), 2u);
  EXPECT_FALSE(m_physics.IsRegistered(crate));
  EXPECT_FALSE(crate->IsActive());
}

TEST_F(LevelTest, ALevelLoadedAgainStreamsItsPropsAsTheFirstLoadDid) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  Step(level, 4, 0.02f);
  // Loading over a running level starts the frame count again: the first pass again comes on the
  // third frame.
  level = LoadLevel("fixture", EveryKind());
  level->Start();
  Step(level, 2, 0.02f);
  EXPECT_TRUE(level->GetActiveObjects().empty());
  Step(level, 1, 0.02f);
  EXPECT_EQ(level->GetActiveObjects().size(), 1u) << "the first pass comes on the third frame";
}

TEST_F(LevelTest, BonusesAreTakenAndShownAgainAfterFiveSeconds) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  CPGameObject* bonus = level->GetBonuses()[0].Get();
  // Three and a half sideways from the bonus; 3.5 squared is 12.25, out of reach.
  MovePlayer(level, PVector3(40, 3.5f, 0));
  Step(level, 1, 0.1f);
  EXPECT_TRUE(bonus->IsVisible()) << "12.25 (squared) is out of reach";
  // 3.4 squared is 11.56, within reach, so this frame takes the bonus.
  MovePlayer(level, PVector3(40, 3.4f, 0));
  Step(level, 1, 0.125f);
  EXPECT_FALSE(bonus->IsVisible());
  // Forty steps of 0.125 s after the take make 5 s: after 39 the bonus is still hidden, and the
  // 40th shows it again.
  Step(level, 39, 0.125f);
  EXPECT_FALSE(bonus->IsVisible());
  Step(level, 1, 0.125f);
  EXPECT_TRUE(bonus->IsVisible());
  EXPECT_FLOAT_EQ(level->GetBonusTimers()[0], 0);
  // Its timer is back at 0 and the player still stands on it, so the next frame takes it again.
  Step(level, 1, 0.125f);
  EXPECT_FALSE(bonus->IsVisible()) << "still on it: taken again at once";
}

TEST_F(LevelTest, MovingBackwardsIsDecidedByTheHeading) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  const struct {
    float heading;
    bool backwards;
  } cases[] = {{1.57f, false}, {1.58f, true}, {4.713f, false},
               {3.14f, true},  {-3.0f, true}, {0, false}};
  for (const auto& c : cases) {
    // With the reference angle at 0, the heading alone decides. Backwards means a turn of more
    // than about a quarter turn either way: 1.57 is just inside and 1.58 past it, and 4.713 minus
    // 2 pi is about -1.570, inside again.
    level->SetHeading(c.heading);
    level->SetReferenceAngle(0);
    EXPECT_EQ(level->IsPlayerMovingBackwards(), c.backwards) << c.heading;
  }
}

TEST_F(LevelTest, RayTestsFindTheNearestOfSceneryAndProps) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  // Three frames bring crate1 in, so props take part in the ray tests.
  Step(level, 3, 0.02f);
  ASSERT_EQ(level->GetActiveObjects().size(), 1u);
  // Along y = 0 from x = 0 at crate height: the tree (x 28..32) before the
  // crate (x 59.5..60.5).
  CPRay ray;
  ray.origin = PVector3(0, 0, 0.5f);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 100;
  PVector3 end;
  // On a hit the ray's length shrinks to the hit distance and end receives the hit point: the
  // tree's face at x 28.
  EXPECT_TRUE(level->RayTest(ray, &end));
  EXPECT_EQ(ray.hitObject->GetName(), "tree");
  EXPECT_NEAR(ray.length, 28, 1e-3f);
  EXPECT_NEAR(end.x, 28, 1e-3f);

  // From beyond the tree the crate is the nearest.
  ray = CPRay();
  ray.origin = PVector3(40, 0, 0.5f);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 100;
  EXPECT_TRUE(level->RayTest(ray));
  // From x 40 the crate's face at 59.5 lies 19.5 away; the tree is behind the origin.
  EXPECT_NEAR(ray.length, 19.5f, 1e-3f);

  // Far from the player (sideways), props are not tested.
  MovePlayer(level, PVector3(60, 200, 1));
  ray = CPRay();
  ray.origin = PVector3(40, 0, 0.5f);
  ray.direction = PVector3(1, 0, 0);
  ray.length = 100;
  EXPECT_FALSE(level->RayTest(ray));

  std::vector<CPGameObject*> found;
  // A sphere of radius 3 around x 30 reaches only the tree, which spans x 28 to 32.
  level->QueryObjectsInSphere(PVector3(30, 0, 1), 3, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->GetName(), "tree");
}

TEST_F(LevelTest, ShowCheckPointShowsTheCurrentMarker) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  // The marker loaded hidden; ShowCheckPoint shows the current one.
  level->ShowCheckPoint();
  ASSERT_NE(level->GetShownCheckpoint(), nullptr);
  EXPECT_TRUE(level->GetShownCheckpoint()->IsVisible());
}

TEST_F(LevelTest, OnlyAPositiveQuadLevelsBuildsAQuadtree) {
  // Only a count above 0 builds a quadtree: -1, -100 and 0 build none.
  for (int quadlevels : {-1, -100, 0, 1}) {
    g_Settings.quadlevels = quadlevels;
    CPLevel* level = LoadLevel("fixture", EveryKind());
    EXPECT_EQ(level->GetQuadTree() != nullptr, quadlevels > 0) << quadlevels;
    EXPECT_NE(level->GetTree(), nullptr) << "the tree registers the scenery either way";
  }
}

TEST_F(LevelTest, WithQuadLevelsTheQuadtreeDrawsTheSceneryThatPlaysAsWithout) {
  // The quadtree once replaced the tree altogether: the scenery's bodies
  // never joined the physics world, its objects were never activated, and
  // rays and sphere queries passed through it.
  struct Seen {
    std::map<std::string, std::pair<bool, bool>> objects;  // body, active
    std::string rayHit;
    float rayLength = 0;
    size_t inSphere = 0;
  };
  std::vector<Seen> seen;
  // The same level is loaded without a quadtree and with one, so the two passes can be compared.
  for (int quadlevels : {0, 2}) {
    SCOPED_TRACE(quadlevels);
    g_Settings.quadlevels = quadlevels;
    CPLevel* level = LoadLevel("fixture", EveryKind());
    ASSERT_NE(level->GetTree(), nullptr);
    ASSERT_EQ(level->GetQuadTree() != nullptr, quadlevels > 0);
    if (CPQuadTree* quadtree = level->GetQuadTree()) {
      // The quadtree box reaches half the 3000 extent.
      EXPECT_NEAR(quadtree->GetBox().max.x, 1500, 1e-3f);
    }
    Seen& now = seen.emplace_back();
    for (const auto& object : level->GetTree()->GetObjects()) {
      CPPhysicData* data = object->GetPhysicData();
      // Keyed by name, so every tree object's body and active flags are recorded for comparison.
      now.objects[object->GetName()] = {data && data->HasBody(), object->IsActive()};
    }
    CPRay ray;
    ray.origin = PVector3(0, 0, 0.5f);
    ray.direction = PVector3(1, 0, 0);
    ray.length = 50;
    if (level->RayTest(ray)) {
      now.rayHit = ray.hitObject->GetName();
      now.rayLength = ray.length;
    }
    std::vector<CPGameObject*> found;
    level->QueryObjectsInSphere(PVector3(30, 0, 1), 3, found);
    now.inSphere = found.size();
    // Each pass destroys its level and flushes deletions before the next load.
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].objects.at("post"), std::make_pair(true, true)) << "a massless body";
  // With a quadtree every scenery object has the same body and active flags as without one.
  EXPECT_EQ(seen[1].objects, seen[0].objects);
  EXPECT_EQ(seen[1].rayHit, "tree") << "the tree at x = 28 is scenery";
  EXPECT_NEAR(seen[1].rayLength, 28, 1e-3f);
  EXPECT_EQ(seen[1].inSphere, 1u);
}

TEST_F(LevelTest, TheProfileNamesTheCarAndTheGameDataKeepsTheRounds) {
  m_profile.SetPlayerCarName("crate");
  m_gameData.roundRecord.currentRound = 3;
  m_gameData.roundRecord.roundTimes[2] = 55;
  m_gameData.roundTime = 42;
  m_gameData.playersPanel["driver"] = {1, 2, 3, 4, 5};
  m_gameData.levelStarted = true;
  CPLevel* level = LoadLevel("fixture", EveryKind());
  // The profile's car name becomes the player car key, and the player object is named after it.
  EXPECT_EQ(level->GetPlayerCarKey(), "crate");
  ASSERT_NE(level->GetPlayerObject(), nullptr);
  EXPECT_EQ(level->GetPlayerObject()->GetName(), "crate");
  // Loading resets the round record: round 1, with earlier times cleared.
  EXPECT_EQ(m_gameData.roundRecord.currentRound, 1);
  EXPECT_FLOAT_EQ(m_gameData.roundRecord.roundTimes[2], 0);

  level->Start();
  // Start stores roundTime in the current round's slot; round 1 is index 0.
  EXPECT_FLOAT_EQ(m_gameData.roundRecord.roundTimes[0], 42);
  // Every one of the panel entry's five values is set to the round time.
  EXPECT_EQ(m_gameData.playersPanel["driver"], (std::array<float, 5>{42, 42, 42, 42, 42}));
  // A round counter beyond the list stores nothing.
  level->Stop();
  EXPECT_FALSE(m_gameData.levelStarted);
  m_gameData.roundRecord.currentRound = 99;
  CPLevel* second = LoadLevel("fixture", EveryKind());
  // Set again after the load, since loading resets the round to 1; Start then stores nothing and
  // leaves the counter at 99.
  m_gameData.roundRecord.currentRound = 99;
  second->Start();
  EXPECT_EQ(m_gameData.roundRecord.currentRound, 99);
}

TEST_F(LevelTest, CarsReadTheLevelThroughTheirInterface) {
  CPLevel* level = LoadLevel("fixture", EveryKind());
  // The same level seen only through the interface cars use.
  const IPCarLevel& cars = *level;
  EXPECT_EQ(cars.GetLevelNumber(), 0);
  ASSERT_EQ(cars.GetDustZones().size(), 1u);
  EXPECT_FLOAT_EQ(cars.GetDustZones()[0].x, 70);
  EXPECT_EQ(cars.GetPlayerVehicle(), level->GetPlayerObject());
  // A default handle in each of the four slots: this level gives the cars no tunnel bodies.
  EXPECT_EQ(cars.GetTunnelBodies(), (std::array<PBodyHandle, 4>{}));
  level->SetCameraMode(1);
  EXPECT_EQ(cars.GetCameraMode(), 1);
  // Resetting the chase camera keeps the mode and sets the distance to 5.
  level->ResetChaseCamera();
  EXPECT_EQ(cars.GetCameraMode(), 1);
  EXPECT_FLOAT_EQ(level->GetCurrentDistance(), 5);
}

TEST_F(LevelTest, TheToueregHidesItsHalosAndTheUazItsLight) {
  levelfixture::WriteModel("volswagen_toureg.rdf", "mesh = halo.msh\n");
  meshgen::MeshFile file = levelfixture::BoxModel("body", 1, -1);
  // The model gets three children, so there are parts to hide.
  for (const char* name : {"halo", "halo_blend", "light"}) {
    meshgen::Node child;
    child.name = name;
    child.AddBox(0, 0, 0, 1, 1, 1, 0xFFFFFFFF);
    file.roots[0].children.push_back(child);
  }
  levelfixture::WriteMesh("halo.msh", file);
  levelfixture::WriteModel("uaz.rdf", "mesh = halo.msh\n");
  for (const char* key : {"volswagen_toureg", "uaz"}) {
    m_profile.SetPlayerCarName(key);
    CPLevel* level = LoadLevel("fixture", EveryKind());
    CPGameObject* car = level->GetPlayerObject();
    ASSERT_NE(car, nullptr);
    const bool toureg = std::string(key) == "volswagen_toureg";
    // The toureg key hides both halo parts; the uaz key hides the light.
    EXPECT_EQ(car->GetChild("halo")->IsVisible(), !toureg) << key;
    EXPECT_EQ(car->GetChild("halo_blend")->IsVisible(), !toureg) << key;
    EXPECT_EQ(car->GetChild("light")->IsVisible(), toureg) << key;
  }
}

TEST_F(LevelTest, AnimatedPropsWithABodyIdleEachAtItsOwnPace) {
  CPAnimationManager animations;
  // A two-frame windmill with a stand and an idle animation, with a body
  // (a prop) and without (scenery, which does not idle).
  meshgen::MeshFile file;
  file.animated = true;
  file.frameCount = 2;
  meshgen::Node sail;
  sail.name = "sail";
  sail.AddBox(0, 0, 1, 1, 1, 2, 0xFF808080);
  sail.pulse = 0.1f;
  file.roots.push_back(sail);
  levelgen::LevelFile level = EveryKind();
  for (const char* model : {"mill", "ghostmill"}) {
    meshgen::MeshFile mesh = file;
    if (std::string(model) == "mill") {
      // Only "mill" gets mass and a box shape, which makes it a prop; "ghostmill" stays body-less
      // scenery in the tree.
      mesh.roots[0].physics.a = 1;
      mesh.roots[0].physics.mass = 5;
      mesh.roots[0].boxShape = meshgen::Shape{0, 1, 1, 2, {0, 0, 1}, {0, 0, 0, 1}, 0, 5};
    }
    const std::string name = model;
    levelfixture::WriteMesh(name + ".anm", mesh);
    levelfixture::WriteModel(name + ".rdf",
                             "mesh = anim;stand," + name + ".anm;idle," + name + ".anm\n");
    // Two of each model, at x 80 and 90.
    level.objects.push_back(Record(name + "1", 80, 0, 0));
    level.objects.push_back(Record(name + "2", 90, 0, 0));
  }
  CPLevel* loaded = LoadLevel("fixture", level);

  std::vector<CPGameObject*> objects;
  // Props are gathered from the passive list and scenery from the tree, so both kinds are checked.
  for (const auto& object : loaded->GetPassiveObjects()) {
    objects.push_back(object.Get());
  }
  for (const auto& object : loaded->GetTree()->GetObjects()) {
    objects.push_back(object.Get());
  }
  std::map<std::string, std::vector<float>> speeds;
  for (CPGameObject* object : objects) {
    auto* animated = dynamic_cast<CPAnimatedObject*>(object->GetRenderObject());
    if (!animated) {
      continue;
    }
    // Only objects with physic data idle, at a speed between 0.8 and 1.2.
    if (object->GetPhysicData()) {
      EXPECT_EQ(animated->GetCurrentName(), "idle") << object->GetModelName();
      EXPECT_GE(animated->GetSpeed(), 0.8f);
      EXPECT_LE(animated->GetSpeed(), 1.2f);
    } else {
      EXPECT_EQ(animated->GetCurrentName(), "") << "no body, no idle";
    }
    speeds[object->GetModelName()].push_back(animated->GetSpeed());
  }
  ASSERT_EQ(speeds["mill.rdf"].size(), 2u);
  // The two mills were given different speeds.
  EXPECT_NE(speeds["mill.rdf"][0], speeds["mill.rdf"][1]) << "each at its own pace";
  EXPECT_EQ(speeds["ghostmill.rdf"].size(), 2u);
}

TEST_F(LevelTest, LevelMeshesAreLoadedInWhite) {
  // Any color other than white, so the test can see the level set it back.
  m_loader.SetVertexColor(0xFF00FF00);
  CPLevel* level = LoadLevel("fixture", EveryKind());
  EXPECT_EQ(m_loader.GetVertexColor(), 0xFFFFFFFFu);
  int meshes = 0;
  for (const auto& object : level->GetTree()->GetObjects()) {
    auto* mesh = dynamic_cast<CPRenderObject*>(object->GetRenderObject());
    // Objects without a mesh, or whose vertices were released, are skipped.
    if (!mesh || mesh->GetLocalVertices().empty()) {
      continue;
    }
    ++meshes;
    EXPECT_EQ(mesh->GetLocalVertices()[0].diffuse, 0xFFFFFFFFu) << object->GetName();
  }
  EXPECT_GT(meshes, 0);
}

TEST_F(LevelTest, TheStreamingWindowReachesThirtyBehindAndSeventyFiveAhead) {
  // dx = player x - prop x, dz likewise; the crate stands at (60, 0, 0).
  const struct {
    float dx, dz;
    bool touched;
    bool broughtIn;  // from passive, by a bringing-in pass
    bool staysIn;    // when active, through a taking-out pass
  } cases[] = {
      {0, 0, false, false, true},      {0.1f, 0, false, true, true},
      {29.9f, 0, false, true, true},   {30, 0, false, false, false},
      {-74.9f, 0, false, true, true},  {-75, 0, false, false, false},
      {-10, 29.9f, false, true, true}, {-10, 30, false, false, false},
      {-10, -30, false, false, false}, {-10, 0, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dz " << c.dz << " touched " << c.touched);
    CPLevel* level = LoadLevel("fixture", EveryKind());
    CPGameObject* crate = nullptr;
    for (const auto& prop : level->GetPassiveObjects()) {
      if (prop->GetPosition().x == 60) {
        crate = prop.Get();
      }
    }
    ASSERT_NE(crate, nullptr);
    MovePlayer(level, PVector3(60 + c.dx, 0, c.dz));
    crate->SetTouched(c.touched);
    // An argument of 1 runs a bringing-in pass.
    level->UpdateObstacles(1);
    EXPECT_EQ(level->GetActiveObjects().size(), c.broughtIn ? 1u : 0u);

    // Brought in from 10 ahead, then the player moves to the case's place.
    MovePlayer(level, PVector3(50, 0, 0));
    crate->SetTouched(false);
    level->UpdateObstacles(1);
    ASSERT_EQ(level->GetActiveObjects().size(), 1u);
    MovePlayer(level, PVector3(60 + c.dx, 0, c.dz));
    crate->SetTouched(c.touched);
    // An argument of -1 runs a taking-out pass at the case's place.
    level->UpdateObstacles(-1);
    EXPECT_EQ(level->GetActiveObjects().size(), c.staysIn ? 1u : 0u);
  }
}

TEST_F(LevelTest, TheLensFlareIsReplacedDrivenByTheSettingAndReleasedAtStop) {
  TempDir::WriteFile(
      "data/Interface/lensflare2.int",
      "flare.tga\t0\t1\t1\t-1\t64\t64\t0\t0\nflare.tga\t100\t1\t1\t-1\t32\t32\t0\t0\n");
  // The flare's material comes from this manager, which must exist while the level builds the
  // flare.
  CPMaterialManager materials;
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  level->SetLensFlare(PVector3(1, 2, 3));
  CPLensFlare* first = level->GetLensFlare();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetName(), "lensflare2");
  EXPECT_EQ(first->GetRecords().size(), 2u);
  // Drawn over the picture's post effects (from 195 on) and under every
  // interface screen (the lowest, the race's panel, at 199): its rings never
  // cross a menu.
  const CPSmartPtr<CPMaterial>& material = first->GetMesh()->GetMaterial();
  ASSERT_TRUE(material);
  EXPECT_GE(material->GetOrder(), 195);
  EXPECT_LT(material->GetOrder(), 199);

  // A second call replaces it; the first goes at the end of the pass.
  level->SetLensFlare(PVector3(1, 2, 3));
  CPLensFlare* flare = level->GetLensFlare();
  ASSERT_TRUE(flare);
  EXPECT_NE(flare, first);
  FlushDeferredDeletes();

  // With the setting off the step leaves the flare as it is.
  g_Settings.lensflare = 0;
  // With the setting at 0 the step neither hides the flare nor changes its alpha.
  flare->SetShown(true);
  Step(level, 5, 0.1f);
  EXPECT_TRUE(flare->IsShown());
  EXPECT_EQ(flare->GetAlpha(), 0);

  // A sun below the horizon is not shown, whatever the view.
  g_Settings.lensflare = 1;
  const PVector3 sun = g_SunPosition;
  // A sun at z -50 lies below the horizon, so the flare is hidden even with the setting on.
  g_SunPosition = PVector3(10, 0, -50);
  Step(level, 1, 0.1f);
  EXPECT_FALSE(flare->IsShown());
  // Restored so later steps and tests see the sun the sky had.
  g_SunPosition = sun;

  level->Stop();
  // Stop releases the flare.
  EXPECT_FALSE(level->GetLensFlare());
  FlushDeferredDeletes();
}

// The flare starts at the sun the sky keeps, whatever vector the script gave:
// the vector places nothing.
TEST_F(LevelTest, TheLensFlareFollowsTheSkysSunWhateverItsVector) {
  TempDir::WriteFile("data/Interface/lensflare2.int", "flare.tga\t0\t1\t1\t-1\t64\t64\t0\t0\n");
  CPLevel* level = LoadLevel("fixture", EveryKind());
  level->Start();
  // Above the horizon and on the screen of the renderer's sky projection.
  const PVector3 saved = g_SunPosition;
  // A sun above the horizon that projects onto the screen.
  g_SunPosition = PVector3(0.25f, 0.5f, 3);
  for (const PVector3& vector : {PVector3(0, 0, 0), PVector3(-500, 40, 3), PVector3(10, 20, 30)}) {
    level->SetLensFlare(vector);
    Step(level, 1, 0.1f);
    const PVector3 sun = m_render.WorldToScreen(g_SunPosition);
    ASSERT_TRUE(sun.x >= 0 && sun.x < float(g_Settings.screenWidth) && sun.y >= 0 &&
                sun.y < float(g_Settings.screenHeight))
        << sun.x << ", " << sun.y;
    CPLensFlare* flare = level->GetLensFlare();
    ASSERT_TRUE(flare);
    // The flare's sun point is the projected screen position, truncated to integers, whatever
    // vector SetLensFlare was given.
    EXPECT_EQ(flare->GetSunX(), int32_t(sun.x));
    EXPECT_EQ(flare->GetSunY(), int32_t(sun.y));
  }
  g_SunPosition = saved;
  level->Stop();
  FlushDeferredDeletes();
}

TEST_F(LevelTest, ACarHittingAnExplosiveObstacleBlowsItUpOnceAfterTheStepAndStreamingTakesItAway) {
  CPWeaponsSystem weapons;
  const std::string line = "rocket_exp4 trasser player;0.001;0;0.1;t.tga;a.fx;25;none;0;none\n";
  // One weapon prototype, the explosion the obstacle launches.
  weapons.LoadPrototypes(line.data(), line.size(), "Data\\weapons.dat");
  CPLevel* level = LoadLevel("fixture", EveryKind());
  MovePlayer(level, PVector3(50, 0, 0));
  // With the player at 50, the crate at 60 is 10 ahead and comes in with a rigid body.
  level->UpdateObstacles(1);
  ASSERT_EQ(level->GetActiveObjects().size(), 1u);
  CPGameObject* crate = level->GetActiveObjects().front().Get();
  ASSERT_TRUE(crate->GetPhysicData() && crate->GetPhysicData()->GetRigidBody());

  // The world reports the pair twice in one step: car and explosive material.
  PCollisionReport report;
  report.bodyA = crate->GetPhysicData()->GetRigidBody();
  report.typeA = report.typeB = EBodyType::kRigid;
  report.materialA = kMaterialExplosive;
  report.materialB = kMaterialCar;
  // The same pair twice in one step: the crate is touched once and queues a single explosion.
  m_physics.OnCollision(report);
  m_physics.OnCollision(report);
  EXPECT_TRUE(crate->IsTouched());
  EXPECT_EQ(level->GetWaitingExplosionCount(), 1u);
  EXPECT_TRUE(weapons.GetLiveShots().empty()) << "nothing is launched inside the step";

  // Explosions wait for this call, made after the physics step; each waiting one becomes a shot at
  // the crate, and the crate is hidden.
  level->LaunchWaitingExplosions();
  ASSERT_EQ(weapons.GetLiveShots().size(), 1u);
  const CPShot* explosion = weapons.GetLiveShots().front().Get();
  EXPECT_EQ(explosion->GetPrototypeName(), "rocket_exp4");
  EXPECT_EQ(explosion->GetLaunchPosition(), crate->GetPosition());
  EXPECT_FALSE(crate->IsVisible());
  ASSERT_TRUE(level->GetCamera());
  EXPECT_FLOAT_EQ(level->GetCamera()->GetJolt(), 1.0f);
  // The camera settles within half a second of frames.
  for (int i = 0; i < 6; ++i) {
    g_FrameTime = 0.1f;
    level->GetCamera()->Update();
  }
  EXPECT_EQ(level->GetCamera()->GetJolt(), 0.0f);

  // A touched prop leaves in the taking-out pass, losing its body.
  level->UpdateObstacles(-1);
  EXPECT_TRUE(level->GetActiveObjects().empty());
  EXPECT_FALSE(crate->GetPhysicData()->HasBody());
}

TEST_F(LevelTest, AShotOrABlastThatHurtsAnExplosiveObstacleBlowsItUpOnceAfterTheStep) {
  CPWeaponsSystem weapons;
  const std::string line = "rocket_exp4 trasser player;0.001;0;0.1;t.tga;a.fx;25;none;0;none\n";
  weapons.LoadPrototypes(line.data(), line.size(), "Data\\weapons.dat");
  WriteModel("barrel.rdf", "mesh = barrel.p3d\n");
  // The barrel is written as a model, so a record named barrel1 loads a prop.
  WriteMesh("barrel.p3d", BoxModel("barrel", 0.5f, 20));
  const struct {
    const char* what;
    const char* name;  // the obstacle hurt
    float amount;
    bool silent;
    bool blows;
  } cases[] = {
      {"a tracer's hit", "barrel", 5, false, true},
      {"a blast its script does not hear of", "barrel", 5, true, true},
      {"a blast's edge that does no harm", "barrel", 0, false, false},
      {"a hit on a crate", "crate", 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    levelgen::LevelFile file = EveryKind();
    // The barrel stands at (60, 3), 10 ahead of the player at 50, so it comes in with the crate.
    file.objects.push_back(Record("barrel1", 60, 3, 0));
    CPLevel* level = LoadLevel("fixture", file);
    MovePlayer(level, PVector3(50, 0, 0));
    level->UpdateObstacles(1);
    CPGameObject* hurt = nullptr;
    for (const auto& prop : level->GetActiveObjects()) {
      // The last active prop with the case's name is kept.
      hurt = prop->GetName() == c.name ? prop.Get() : hurt;
    }
    ASSERT_NE(hurt, nullptr);
    ASSERT_TRUE(hurt->GetPhysicData()->GetRigidBody());
    const PVector3 stood = hurt->GetPosition();

    // Hit twice in one frame, as a burst of tracers does.
    hurt->Damage(stood, PVector3(0, 1, 0), c.amount, false, c.silent);
    hurt->Damage(stood, PVector3(0, 1, 0), c.amount, false, c.silent);
    EXPECT_EQ(hurt->IsTouched(), c.blows);
    EXPECT_EQ(level->GetWaitingExplosionCount(), c.blows ? 1u : 0u);
    EXPECT_TRUE(weapons.GetLiveShots().empty()) << "launched after the physics step";

    level->LaunchWaitingExplosions();
    ASSERT_EQ(weapons.GetLiveShots().size(), c.blows ? 1u : 0u);
    EXPECT_EQ(hurt->IsVisible(), !c.blows);
    if (c.blows) {
      EXPECT_EQ(weapons.GetLiveShots().front()->GetPrototypeName(), "rocket_exp4");
      ExpectClose(weapons.GetLiveShots().front()->GetLaunchPosition(), stood, "where it stood");
      EXPECT_FLOAT_EQ(level->GetCamera()->GetJolt(), 1.0f);
    }
    // A blown barrel is gone from the active props after the taking-out pass; an unharmed one
    // stays.
    level->UpdateObstacles(-1);
    const auto& active = level->GetActiveObjects();
    EXPECT_EQ(std::count_if(active.begin(), active.end(),
                            [&](const auto& prop) { return prop.Get() == hurt; }) == 0,
              c.blows);
    weapons.ClearShots();
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
}

// Mines and debris lie in their level's physics world: a level replaced by
// the next one, with or without "StopLevel" and "DeleteLevel" first, takes
// them along, and the next level's shots get bodies of its own world.
TEST_F(LevelTest, MinesAndDebrisGoWithTheLevelTheyLieIn) {
  // One mine in the catalogue, so "contact" shots are mines.
  const std::string catalogue = "[mines]\ncontact;t;1;2;0;0;0;0;3;0;t2;1\n";
  m_gameData.ReadCatalogues(catalogue.data(), catalogue.size(), "catalogue");
  WriteModel("contact.rdf", "mesh = crate.p3d\n");
  CPWeaponsSystem weapons;
  const std::string lines =
      "contact mine none;60;contact;none\n"
      "plank gib1 crate.rdf;0;spark;0.12;0.4;0.08;1;30\n";
  weapons.LoadPrototypes(lines.data(), lines.size(), "Data\\weapons.dat");
  // Each frame steps the level, then the weapons, then physics, so new shots get bodies and move.
  const auto frames = [&](CPLevel* level, int count) {
    for (int i = 0; i < count; ++i) {
      Step(level, 1, 0.02f);
      weapons.Update();
      m_physics.Update();
    }
  };
  const auto launch = [&] {
    // A mine at (20, 0, 1), and a plank thrown upward at 400.
    weapons.CreateShot("contact", PVector3(20, 0, 1), PVector3(), -1, {}, 0);
    weapons.CreateShot("plank", PVector3(22, 0, 2), PVector3(0, 0, 400), -1, {}, 0);
    std::vector<CPShot*> shots;
    for (const auto& shot : weapons.GetLiveShots()) {
      shots.push_back(shot.Get());
    }
    return shots;
  };
  for (const bool stoppedFirst : {false, true}) {
    SCOPED_TRACE(stoppedFirst ? "StopLevel and DeleteLevel first" : "InitLevel over it");
    CPLevel* level = LoadLevel("fixture", EveryKind());
    level->Start();
    const std::vector<CPShot*> old = launch();
    ASSERT_EQ(old.size(), 2u);
    frames(level, 5);
    for (CPShot* shot : old) {
      EXPECT_TRUE(m_physics.IsRegistered(shot));
      EXPECT_TRUE(shot->GetPhysicData()->GetRigidBody());
    }
    if (stoppedFirst) {
      // Here the shots are cleared and the level stopped and destroyed before the next load.
      weapons.ClearShots();
      level->Stop();
      CPLevel::Destroy();
    }
    // Loading over the level takes its live shots along, whether or not the level was stopped
    // first.
    CPLevel* next = LoadLevel("fixture", EveryKind());
    EXPECT_TRUE(weapons.GetLiveShots().empty());
    FlushDeferredDeletes();
    next->Start();
    frames(next, 5);
    const std::vector<CPShot*> fresh = launch();
    ASSERT_EQ(fresh.size(), 2u);
    // Thirty frames of 0.02 s let the plank rise and fall in the new world; it ends above 0.
    frames(next, 30);
    for (CPShot* shot : fresh) {
      EXPECT_TRUE(m_physics.IsRegistered(shot));
    }
    // The piece was thrown up and fell in the new world.
    EXPECT_GT(fresh[1]->GetPosition().z, 0);
    weapons.ClearShots();
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
}
