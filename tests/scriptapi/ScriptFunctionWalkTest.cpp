// Every function the game registers, read from the installed tables (so a
// name added later is walked too), called from a script with hostile
// arguments:
// - nothing, nil, edge numbers, odd strings, a path out of the game folder, a
//   table, booleans, a function, a coroutine, a stale handle and handles of
//   the wrong class, alone, filling every argument, and after a real handle
//   or sound name;
// - one hostile value in one argument while the others are plausible (a car,
//   a point on the racing line, a sound, small counts);
// - with no arguments at all, where an argument error must name the function;
// - under an allocator that refuses the Nth allocation, N stepped from 0 until
//   a call succeeds, with names long enough to own heap memory in C++.
// Each function must return to the script (an error from a required string
// is a script error, caught here), report no more results than it pushed,
// never act on the object that took a dead object's place, and leave a game
// that still runs a frame. The sanitizer pass runs the same walks, where an
// overflow, a leak or a stray read fails them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameWorldFixture.h"
#include "HostileArgumentWalk.h"
#include "ai/AI_EnemyTable.h"
#include "engine/script/ScriptValues.h"
#include "support/FontFiles.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"

#if defined(__SANITIZE_ADDRESS__)
#define MUD_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MUD_CHECKS_LEAKS 1
#endif
#endif
#ifdef MUD_CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Whether memory that nothing points to is left now. Only the sanitizer build
// can tell; the check there at the program's end can miss a block whose
// address a later call happened to leave in memory, so the walk asks after
// each function.
bool LeaksNow() {
#ifdef MUD_CHECKS_LEAKS
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// The script that walks one function, the global "name". The handles
// "player", "crate", "camera", "stale" and "globalObject" are set by the test.
const std::string kEveryFunctionWalk =
    HostileArgumentWalk("", {"stale", "camera", "globalObject", "crate"},
                        {"player", "crate", "\"tone\"", "\"fixture\""}, 16);

// The same function with one hostile value at a time among plausible ones:
// "line" holds the centre of a node of the racing line.
const std::string kOneHostileWalk = OneHostileArgumentWalk(
    "local lx, ly, lz = GetSplineLinePoint(2)",
    {"player, 1, 2, 3, 4, 5", "crate, 0, 0, 0, 1, 1", "lx, ly, lz, 1, 1, 1",
     "\"tone\", lx, ly, lz, true, true", "1, 2, 3, 4, 5, 6", "screen, \"name\", 3, 4"});

// Text longer than any string kept inside its own object, so that a C++
// copy of it owns heap memory (which a skipped destructor leaks). Each use
// has its own: Lua keeps one copy of equal strings, and pushing one it holds
// already allocates nothing.
std::string Long(const std::string& use) {
  return use + std::string(64, 'w');
}

// A screen with a cursor, a text slot and the edit box "name" of up to 100
// characters, lit by no light.
const char* const kWalkLayout =
    "walker\n"
    "menu.tga, 256, 256\n"
    "off, 0, 0, 0, 0, 0, 0\n"
    "window\n"
    "cursor_bullet 0,0,16,16,240,0,16,16\n"
    "text\n"
    "title small,10,10,title\n"
    "textedit\n"
    "name 10,200,small,100,abc\n";

const char kWalkShop[] =
    "[weapons]\ngun;t_gun;300;1;0.5;2;4.5;6;400;10;0.25;t_gun2;1\n"
    "[mines]\nmine1;t_mine;200;5;3;30;7;20;1.5;2.5;t_mine2;1\n"
    "[superweapons]\nbomb;t_bomb;500;t_bomb2;1\n"
    "[bumpers]\nbumper1;t_bumper;150;1.25;t_bumper2;1\n"
    "[equipment]\nnitro;t_nitro;250;1;t_nitro2;1\n"
    "[armor]\narmor1;t_armor;200;100;t_armor2;1\n"
    "[engines]\nengine1;t_engine;900;1;2;3;4;5;t_engine2;1\n";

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

// A Lua state of the test's own with every registered function, whose
// allocator refuses every growth once an armed number of allocations is
// spent (the script host's own states cannot have their allocator swapped:
// it is how they find their script).
class FailingState {
 public:
  explicit FailingState(const std::vector<const luaL_Reg*>& tables)
      : m_state(lua_newstate(Allocate, this)) {
    InstallScriptRunner(m_state);
    for (const luaL_Reg* table : tables) {
      for (; table && table->name; ++table) {
        RegisterScriptFunction(m_state, table->name, table->func);
      }
    }
  }
  ~FailingState() { lua_close(m_state); }
  FailingState(const FailingState&) = delete;
  FailingState& operator=(const FailingState&) = delete;

  lua_State* Get() const { return m_state; }
  // Sets the global to the object's handle.
  void SetHandle(const char* name, const CPObject* object) {
    PushObjectHandle(m_state, object);
    lua_setglobal(m_state, name);
  }

  // Calls the function with the values of `arguments` (a Lua expression
  // list), letting `allowed` allocations through; the count of refused ones.
  size_t Call(const std::string& name, const std::string& arguments, size_t allowed) {
    lua_State* L = m_state;
    const int base = lua_gettop(L);
    lua_getglobal(L, name.c_str());
    const std::string chunk = "return " + arguments;
    if (luaL_loadstring(L, chunk.c_str()) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_settop(L, base);
      return 0;
    }
    lua_call(L, 0, LUA_MULTRET);
    const int count = lua_gettop(L) - base - 1;
    m_armed = true;
    m_left = allowed;
    m_refused = 0;
    lua_pcall(L, count, LUA_MULTRET, 0);
    m_armed = false;
    lua_settop(L, base);
    return m_refused;
  }

 private:
  static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize) {
    auto& state = *static_cast<FailingState*>(self);
    if (newSize == 0) {
      std::free(block);
      return nullptr;
    }
    if (state.m_armed && newSize > (block ? oldSize : 0)) {
      if (state.m_left == 0) {
        ++state.m_refused;
        return nullptr;
      }
      --state.m_left;
    }
    return std::realloc(block, newSize);
  }

  // Set before the state is made, whose allocations read them.
  bool m_armed = false;
  size_t m_left = 0;
  size_t m_refused = 0;
  lua_State* m_state;
};

class ScriptFunctionWalk : public GameWorldTest {
 protected:
  void SetUp() override {
    GameWorldTest::SetUp();
    // The fixture level gains a racing line of ten nodes along +x and a
    // source 30 units from the player's car, where the mission places enemy
    // sources of both sides under the key the walks pass as "long".
    levelgen::LevelFile level = levelfixture::EveryKind();
    for (int i = 0; i <= 10; ++i) {
      level.objects.push_back(
          levelfixture::Record("path0_" + std::to_string(i), 10.0f * float(i), 0, 0));
    }
    level.objects.push_back(levelfixture::Record("src_far", 40, 20, 0));
    levelfixture::WriteLevel("fixture", level);
    TempDir::WriteFile("data/levels/walk.txt",
                       "1.0 0 0 1 " + Long("drawn") + ",100 100 bonus,100\nsources\nfar " +
                           Long("argument") + " 0 0 " + Long("near") + ",100\nfar " +
                           Long("argument") + " 1 0 " + Long("near") + ",100\n");
    TempDir::WriteFile("data/interface/menu640.int", kWalkLayout);
    TempDir::WriteFile("data/fonts/fonts.dat", "small\t0\t0\t0\n");
    TempDir::WriteFile("data/fonts/small.fnt", FontText(256, 256, 16, 16, AsciiGlyphs(8)));
    m_fonts.LoadFonts();
    ASSERT_TRUE(m_gameData.ReadCatalogues(kWalkShop, sizeof(kWalkShop) - 1, "shop"));
    // An enemy type under the name the walks pass as "long".
    const std::string types = "[" + Long("argument") + "]\nmodel = " + Long("imp") + ".rdf\n";
    m_enemies.Read(types.data(), types.size(), "enemies.txt");
    TempDir::WriteFile("Actions.cfg",
                       std::string(kBindings) + "fire;" + Long("label") + ";Space;false\r\n");
    ASSERT_EQ(m_input->LoadActions("Actions.cfg"), S_OK);
    // A saved profile of a long name in the first slot, with the car it had.
    ASSERT_TRUE(Exec("SetProfileName('" + Long("profile") + "')\nNewPlayer(GetPlayerName())"));
    m_settings = g_Settings;
  }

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

  // The fixture level started and run for a frame, its mission loaded, the
  // player's car and the music's track named at length, and a screen whose
  // cursor and edit box hold long names.
  CPLevel* PrepareWorld() {
    g_Settings = m_settings;
    g_TimeScale = 1.0f;
    CPLevel* level = StartFixtureLevel();
    if (!level || !Player() || !Crate(*level)) {
      ADD_FAILURE() << "the fixture level did not start: " << m_log.Text();
      return nullptr;
    }
    Player()->SetModelName(Long("model"));
    // What earlier functions changed: the shop offers every item again, and
    // the music's track has its own long name.
    m_gameData.allUnlocked = true;
    m_music.Play(Long("music"), false);
    RunPass(1.0f / 60);
    if (!Exec("LoadMissionInfo('walk.txt')\nscreen = CreateInterface('menu', 3)\n"
              "SetCursor(screen, '" +
              Long("cursor") + "')\nSetEditBoxText(screen, 'name', '" + Long("edit") + "')")) {
      ADD_FAILURE() << m_log.Text();
      return nullptr;
    }
    lua_State* L = m_script->GetState();
    lua_getglobal(L, "screen");
    m_screen = FindLiveObject<CPInterface>(ScriptHandle(L, -1));
    lua_pop(L, 1);
    return level;
  }

  // The game runs on: a frame of every task, then the level goes, and with it
  // what the walk made (the store keeps a bounded number of objects).
  void EndWorld() {
    m_script.reset();
    RunPass(1.0f / 60);
    RunPass(1.0f / 60);
    CPLevel::Destroy();
    m_store = std::make_unique<CScriptObjectStore>();
    FlushDeferredDeletes();
  }

  // Loads the walking script for `name` with the world's handles set.
  void LoadWalk(const std::string& code, const std::string& name, const void* stale) {
    Load(code);
    lua_State* L = m_script->GetState();
    lua_pushstring(L, name.c_str());
    lua_setglobal(L, "name");
    SetGlobalHandle(*m_script, "player", Player());
    SetGlobalHandle(*m_script, "crate", Crate(*GetLevel()));
    SetGlobalHandle(*m_script, "camera", GetLevel()->GetCameraObject());
    SetGlobalHandle(*m_script, "screen", m_screen);
    SetGlobalHandleValue(*m_script, "stale", stale);
  }

  // The settings as the walk starts: every function's world begins with them.
  CPSettings m_settings;
  SPFontManager m_fonts;
  AI_EnemyTable m_enemies;
  CPInterface* m_screen = nullptr;
};

}  // namespace

TEST_F(ScriptFunctionWalk, EveryRegisteredFunctionWithHostileArguments) {
  const std::vector<std::string> names = RegisteredNames();
  ASSERT_GT(names.size(), 100u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_NE(PrepareWorld(), nullptr);

    // A dead object's handle, and a live object made right after it (the
    // allocator likely gives it the same address).
    auto* gone = new CPGameObject("sentinel");
    const void* stale = GetObjectHandle(gone);
    delete gone;
    CPGameObject sentinel("sentinel");
    sentinel.SetPosition(PVector3(1, 2, 3));
    sentinel.UpdateTransform();
    const Snapshot before(sentinel);

    LoadWalk(kEveryFunctionWalk, name, stale);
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
    EndWorld();
  }
}

TEST_F(ScriptFunctionWalk, OneHostileArgumentAmongPlausibleOnes) {
  for (const std::string& name : RegisteredNames()) {
    SCOPED_TRACE(name);
    ASSERT_NE(PrepareWorld(), nullptr);
    LoadWalk(kOneHostileWalk, name, StaleHandle());
    Run();
    if (name != "StopScript") {
      ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
    }
    EXPECT_EQ(Get("done"), "true");
    EXPECT_EQ(Get("selfResults"), "0") << "more results reported than pushed";
    EndWorld();
  }
}

TEST_F(ScriptFunctionWalk, AnArgumentErrorNamesTheFunction) {
  ASSERT_NE(PrepareWorld(), nullptr);
  for (const std::string& name : RegisteredNames()) {
    SCOPED_TRACE(name);
    // Functions that end the level or the script leave the next ones a world.
    if (!GetLevel()) {
      EndWorld();
      ASSERT_NE(PrepareWorld(), nullptr);
    }
    Load("ok, message = pcall(" + name + ")");
    Run();
    if (Get("ok") == "false") {
      EXPECT_THAT(Get("message"), ::testing::HasSubstr("'" + name + "'"));
    }
  }
  EndWorld();
}

TEST_F(ScriptFunctionWalk, EveryRegisteredFunctionUnderAFailingAllocator) {
  // Argument lists that reach each function's answer with long texts in it:
  // no arguments, a car, a screen's edit box, a slot name before a number
  // read as text, names before numbers read as text, a table number, a key
  // and a side each way round, a sound at a point.
  const std::string kArguments[] = {
      "",
      "player",
      "screen, 'name'",
      "screen, long, 7",
      "screen, long, long, 7",
      "long, 7, long, 7, long, 7, long, 7, long, 7, long",
      "1",
      "long, true",
      "true, long",
      "'tone', 1, 2, 3",
  };
  // More allocations than any function makes for these arguments.
  constexpr size_t kMostAllocations = 10000;
  ASSERT_FALSE(LeaksNow()) << "leaks before the walk";
  for (const std::string& name : RegisteredNames()) {
    SCOPED_TRACE(name);
    CPLevel* level = PrepareWorld();
    ASSERT_NE(level, nullptr);
    m_script.reset();
    FailingState state(m_manager->GetFunctionTables());
    lua_State* L = state.Get();
    state.SetHandle("player", Player());
    state.SetHandle("crate", Crate(*level));
    state.SetHandle("screen", m_screen);
    const std::string argument = Long("argument");
    lua_pushlstring(L, argument.data(), argument.size());
    lua_setglobal(L, "long");
    for (const std::string& arguments : kArguments) {
      SCOPED_TRACE(arguments);
      size_t allowed = 0;
      while (allowed < kMostAllocations && state.Call(name, arguments, allowed) != 0) {
        ++allowed;
      }
      EXPECT_LT(allowed, kMostAllocations);
    }
    // The state still works.
    lua_pushstring(L, "after");
    EXPECT_STREQ(lua_tostring(L, -1), "after");
    lua_pop(L, 1);
    EndWorld();
    // Later checks would see the same leak again: the first one ends the walk.
    ASSERT_FALSE(LeaksNow()) << name << " leaked (the report is above)";
  }
}
