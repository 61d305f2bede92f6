// Every function the game registers, read from the installed tables (so a
// name added later is walked too), called from a script with hostile
// arguments: nothing, nil, edge numbers, odd strings, a path out of the game
// folder, a table, booleans, a function, a coroutine, a stale handle and
// handles of the wrong class, alone, filling every argument, and after a real
// handle or sound name. Each function must return to the script (an error
// from a required string is a script error, caught here), report no more
// results than it pushed, never act on the object that took a dead object's
// place, and leave a game that still runs a frame. The sanitizer pass runs
// the same walk.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameWorldFixture.h"
#include "HostileArgumentWalk.h"

namespace {

// The script that walks one function, the global "name". The handles
// "player", "crate", "camera", "stale" and "globalObject" are set by the test.
const std::string kWalk = HostileArgumentWalk("", {"stale", "camera", "globalObject", "crate"},
                                              {"player", "crate", "\"tone\"", "\"fixture\""}, 16);

// What a stale handle must never reach.
struct Snapshot {
  PVector3 position;
  PQuaternion orientation;
  bool visible = false;
  bool collision = false;
  bool isStatic = false;
  std::string name;

  explicit Snapshot(const CPGameObject& object)
      : position(object.GetPosition()),
        orientation(object.GetOrientation()),
        visible(object.IsVisible()),
        collision(object.GetCollision()),
        isStatic(object.IsStatic()),
        name(object.GetName()) {}
  bool operator==(const Snapshot& o) const {
    return position == o.position && orientation.x == o.orientation.x &&
           orientation.y == o.orientation.y && orientation.z == o.orientation.z &&
           orientation.w == o.orientation.w && visible == o.visible && collision == o.collision &&
           isStatic == o.isStatic && name == o.name;
  }
};

class ScriptFunctionWalk : public GameWorldTest {
 protected:
  std::vector<std::string> RegisteredNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const luaL_Reg* table : m_manager->GetFunctionTables()) {
      for (; table && table->name; ++table) {
        if (seen.insert(table->name).second) {
          names.push_back(table->name);
        }
      }
    }
    return names;
  }

  // The first dynamic prop of the fixture level (a crate with a body).
  static CPGameObject* Crate(const CPLevel& level) {
    for (const auto& list : {level.GetPassiveObjects(), level.GetActiveObjects()}) {
      for (const auto& object : list) {
        if (object && object->GetPhysicData()) {
          return object.Get();
        }
      }
    }
    return nullptr;
  }
};

}  // namespace

TEST_F(ScriptFunctionWalk, EveryRegisteredFunctionWithHostileArguments) {
  const CPSettings settings = g_Settings;
  const std::vector<std::string> names = RegisteredNames();
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    g_Settings = settings;
    g_TimeScale = 1.0f;
    CPLevel* level = StartFixtureLevel();
    ASSERT_NE(level, nullptr) << m_log.Text();
    ASSERT_NE(Player(), nullptr);
    CPGameObject* crate = Crate(*level);
    ASSERT_NE(crate, nullptr);
    RunPass(1.0f / 60);

    // A dead object's handle, and a live object made right after it (the
    // allocator likely gives it the same address).
    auto* gone = new CPGameObject("sentinel");
    const void* stale = GetObjectHandle(gone);
    delete gone;
    CPGameObject sentinel("sentinel");
    sentinel.SetPosition(PVector3(1, 2, 3));
    sentinel.UpdateTransform();
    const Snapshot before(sentinel);

    Load(kWalk);
    lua_State* L = m_script->GetState();
    lua_pushstring(L, name.c_str());
    lua_setglobal(L, "name");
    SetGlobalHandle(*m_script, "player", Player());
    SetGlobalHandle(*m_script, "crate", crate);
    SetGlobalHandle(*m_script, "camera", level->GetCameraObject());
    SetGlobalHandleValue(*m_script, "stale", stale);
    Run();

    // "StopScript" handed the walking script's own handle stops it, as asked;
    // the walk still runs to its end.
    if (name != "StopScript") {
      ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
    }
    EXPECT_EQ(Get("done"), "true");
    EXPECT_EQ(Get("selfResults"), "0") << "more results reported than pushed";
    EXPECT_NE(Get("calls"), "0");
    EXPECT_TRUE(Snapshot(sentinel) == before) << "a stale handle reached a live object";

    // The game runs on: a frame of every task, then the level goes.
    m_script.reset();
    RunPass(1.0f / 60);
    RunPass(1.0f / 60);
    CPLevel::Destroy();
    FlushDeferredDeletes();
  }
}
