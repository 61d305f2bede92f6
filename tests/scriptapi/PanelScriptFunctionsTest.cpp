// The in-game panel's script functions over a panel layout holding every name
// they use, the fixture level's player car and the game data: which icons
// show, where the weapon icons go, the bars, the crosshair, the texts and
// their bounds, the players' order and the health bar's place.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GameWorldFixture.h"
#include "level/PCamera.h"
#include "scriptapi/PanelScriptFunctions.h"
#include "support/FontFiles.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"

namespace {

// This width is passed to AsciiGlyphs when the fixture writes the test font small.fnt.
constexpr int kGlyphWidth = 8;

// Every window name the panel functions use, each at its own place.
std::vector<std::string> PanelWindowNames() {
  // The order of this list sets each window's place in PanelLayout, so adding names at the end
  // moves none of the earlier windows.
  std::vector<std::string> names = {
      "krest",     "steel",   "steelfibre",   "titan",        "energy",       "engine1",
      "engine2",   "engine3", "analyzer",     "repair",       "laser",        "bullets",
      "firerate",  "damage",  "regeneration", "noequipment1", "noequipment2", "contact",
      "emcontact", "timer",   "nocontact",    "emnocontact",  "cassette",     "no_mina",
      "mines",     "slot1",   "slot2",        "slot3"};
  // Equipment in the second slot has its own icon, named with a trailing "2": an equipment2 of
  // "repair" shows "repair2".
  for (const char* equipment :
       {"analyzer", "repair", "laser", "bullets", "firerate", "damage", "regeneration"}) {
    names.push_back(std::string(equipment) + "2");
  }
  // Each weapon has two icons: its plain name for the current weapon, and a name ending in "_off"
  // for a weapon that is fitted but not selected.
  for (const char* weapon : {"lgun", "lgun2x", "gauss", "shotgun", "mgun", "mgun2x", "hmgun",
                             "rlauncher", "ssrlauncher", "plasma", "firethrower", "autoshotgun"}) {
    names.push_back(weapon);
    names.push_back(std::string(weapon) + "_off");
  }
  for (int i = 1; i <= 3; ++i) {
    names.push_back("super" + std::to_string(i));
    names.push_back("nosuper" + std::to_string(i));
  }
  // These are the 17 ammunition segments and the 12 heat segments that ShownOf counts.
  for (int i = 1; i <= 17; ++i) {
    names.push_back("bullet" + std::to_string(i));
  }
  for (int i = 1; i <= 12; ++i) {
    names.push_back("overheat" + std::to_string(i));
  }
  return names;
}

std::string PanelLayout() {
  std::string layout = "gamemenu\npanel.tga, 256, 256\noff, 0, 0, 0, 0, 0, 0\n";
  int i = 0;
  for (const std::string& name : PanelWindowNames()) {
    // Windows are laid out in rows of 60. Index i goes at x = 10 + (i % 60) * 10 and y = 10 + (i /
    // 60) * 10, so i = 61 goes at (20, 20). No two windows share a place, which is what makes the
    // position comparisons in the tests mean something.
    layout += "window\n" + name + " " + std::to_string(10 + i % 60 * 10) + "," +
              std::to_string(10 + i / 60 * 10) + ",8,8,0,0,8,8\n";
    ++i;
  }
  // Each crosshair window is named "cursor_" plus its kind. The tests expect the panel's cursor
  // name to be the kind alone, such as "bullet".
  layout += "window\ncursor 0,0,16,16,0,0,16,16\n";
  for (const char* crosshair : {"bullet", "rocket", "plazma", "shotgun"}) {
    layout += std::string("window\ncursor_") + crosshair + " 0,0,32,32,0,32,32,32\n";
  }
  // All five text slots use the font "small", which is written and loaded in SetUp.
  for (const char* slot : {"life", "mines", "score", "time", "kills"}) {
    layout += std::string("text\n") + slot + " small,100,200,blank\n";
  }
  return layout;
}

class PanelFunctions : public GameWorldTest {
 protected:
  // The fonts are loaded before the panel because its text slots name the font "small". The level
  // and the player's car have to exist before any panel function is called.
  void SetUp() override {
    GameWorldTest::SetUp();
    TempDir::WriteFile("data/Interface/panel640.int", PanelLayout());
    TempDir::WriteFile("data/Fonts/fonts.dat", "small\t0\t0\t0\n");
    TempDir::WriteFile("data/Fonts/small.fnt",
                       FontText(256, 256, 16, 16, AsciiGlyphs(kGlyphWidth)));
    m_fonts = std::make_unique<SPFontManager>();
    m_fonts->LoadFonts();
    ASSERT_NE(StartFixtureLevel(), nullptr) << m_log.Text();
    ASSERT_NE(Player(), nullptr);
    m_panel = std::make_unique<CPInterface>();
    ASSERT_TRUE(m_panel->Load("panel", 0)) << m_log.Text();
  }
  // The panel is released before the fonts it was built with, and both before the base TearDown.
  void TearDown() override {
    m_panel.reset();
    m_fonts.reset();
    GameWorldTest::TearDown();
  }

  // Runs code in which `panel` is the panel and `player` the player's car.
  void Call(const std::string& code) {
    // The globals are set between Load and Run, so each call sees the current panel and player.
    Load(code);
    SetGlobalHandle(*m_script, "panel", m_panel.get());
    SetGlobalHandle(*m_script, "player", Player());
    Run();
    ASSERT_FALSE(m_script->IsKilled()) << m_log.Text();
  }
  // Every test sets and then commits the setup before calling a panel function, so both steps are
  // done here together.
  void SetSetup(const CPCarSetup& setup) {
    m_gameData.SetCarSetup(setup);
    m_gameData.CommitCarSetup();
  }
  bool Shown(const std::string& name) const {
    const CPWindow* window = m_panel->FindElement(name);
    // A window that is missing fails the test here and counts as hidden.
    EXPECT_TRUE(window) << name;
    return window && window->IsVisible();
  }
  // How many of the numbered windows show.
  int ShownOf(const char* prefix, int count) const {
    int shown = 0;
    for (int i = 1; i <= count; ++i) {
      shown += Shown(prefix + std::to_string(i)) ? 1 : 0;
    }
    return shown;
  }
  // The characters a text slot draws: one quad each.
  size_t SlotCharacters(const char* slot) const {
    const CPInterfaceText* text = m_panel->FindText(slot);
    EXPECT_TRUE(text) << slot;
    // Each character is a quad of four vertices, so the vertex count divided by 4 is the number of
    // characters. A missing slot or mesh gives 0.
    auto* mesh = text ? dynamic_cast<CPRenderObject*>(text->object->GetRenderObject()) : nullptr;
    return mesh ? mesh->GetLocalVertices().size() / 4 : 0;
  }

  std::unique_ptr<SPFontManager> m_fonts;
  std::unique_ptr<CPInterface> m_panel;
};

}  // namespace

TEST(PanelTexts, EveryValueStaysInsideItsField) {
  struct TimeCase {
    float seconds;
    const char* text;
  };
  // PanelTimeText gives minutes:seconds and drops fractions, so 125.7 s is "02:05" and 59.99 s is
  // "00:59". Negative values and NaN give "00:00". Anything past 5999 s, including infinity, stays
  // at "99:59".
  const TimeCase times[] = {
      {125.7f, "02:05"},
      {0, "00:00"},
      {59.99f, "00:59"},
      {60, "01:00"},
      {5999, "99:59"},
      {86400 * 3, "99:59"},
      {-12, "00:00"},
      {1e30f, "99:59"},
      {std::numeric_limits<float>::quiet_NaN(), "00:00"},
      {std::numeric_limits<float>::infinity(), "99:59"},
  };
  for (const TimeCase& c : times) {
    EXPECT_EQ(PanelTimeText(c.seconds), c.text) << c.seconds;
  }

  struct CounterCase {
    double value;
    int digits;
    const char* text;
  };
  // PanelCounterText pads with zeros to `digits` and drops fractions, so 87.9 gives "087" and 7.5
  // gives "07". Values are clamped between 0 and 10^digits - 1, so 123 in 2 digits gives "99". NaN
  // gives zeros.
  const CounterCase counters[] = {
      {87.9, 3, "087"},   {-5, 3, "000"},
      {100000, 3, "999"}, {42, 5, "00042"},
      {1e12, 5, "99999"}, {7.5, 2, "07"},
      {123, 2, "99"},     {std::numeric_limits<double>::quiet_NaN(), 5, "00000"},
  };
  for (const CounterCase& c : counters) {
    EXPECT_EQ(PanelCounterText(c.value, c.digits), c.text) << c.value;
  }

  struct BarCase {
    float level;
    int segments;
    int lit;
  };
  // PanelBarSegments lights level * segments, rounded to the nearest whole number: 0.5 * 17 = 8.5
  // gives 9, 0.05 * 12 = 0.6 gives 1, and 0.04 * 12 = 0.48 gives 0. The result stays between 0 and
  // segments, and NaN gives 0.
  const BarCase bars[] = {
      {0.5f, 17, 9},   {0.04f, 12, 0},
      {0.05f, 12, 1},  {1, 17, 17},
      {3, 12, 12},     {-1, 17, 0},
      {1e30f, 17, 17}, {std::numeric_limits<float>::quiet_NaN(), 12, 0},
  };
  for (const BarCase& c : bars) {
    EXPECT_EQ(PanelBarSegments(c.level, c.segments), c.lit) << c.level;
  }
}

TEST_F(PanelFunctions, InitShowsTheSetupsArmourEngineAndEquipment) {
  // Each icon is first set the opposite way to what is expected, so the test proves
  // InitGameInterface sets it rather than leaving it as it was.
  for (const char* name : {"steel", "engine2", "repair", "noequipment2"}) {
    m_panel->ShowElement(name, false);
  }
  m_panel->ShowElement("titan", true);
  CPCarSetup setup;
  setup.armor = "steel";
  setup.engine = "engine2";
  setup.equipment2 = "repair";
  SetSetup(setup);
  // Armour "steel" shows steel and hides titan and krest. An empty equipment1 shows noequipment1.
  // Equipment2 "repair" shows repair2 and hides noequipment2.
  Call("InitGameInterface(panel)");
  EXPECT_TRUE(Shown("steel"));
  EXPECT_FALSE(Shown("titan"));
  EXPECT_FALSE(Shown("krest"));
  EXPECT_TRUE(Shown("engine2"));
  EXPECT_FALSE(Shown("engine1"));
  EXPECT_TRUE(Shown("noequipment1"));
  EXPECT_TRUE(Shown("repair2"));
  EXPECT_FALSE(Shown("repair"));
  EXPECT_FALSE(Shown("noequipment2"));

  // No armour: the cross; the engine icon follows EngineState.
  CPCarSetup bare;
  bare.engine = "engine1";
  SetSetup(bare);
  // InitGameInterface shows engine1 for this setup, and EngineState(panel, false) then hides it
  // again.
  Call("InitGameInterface(panel) EngineState(panel, false)");
  EXPECT_TRUE(Shown("krest"));
  EXPECT_FALSE(Shown("engine1"));
  Call("EngineState(panel, true)");
  EXPECT_TRUE(Shown("engine1"));
}

TEST_F(PanelFunctions, UpdateShowsChargesWeaponsMinesAndAmmunition) {
  CPCarSetup setup;
  setup.weapon1 = "lgun";
  setup.weapon2 = "mgun";
  setup.superWeaponCount = 2;
  setup.mine = "timer";
  SetSetup(setup);
  const std::string mines = "[mines]\ntimer;t;1;3;0;0;0;0;3;0;t2;1\n";
  // This catalogue entry makes "timer" a known mine kind; TakeMines then gives the car its mines.
  m_gameData.ReadCatalogues(mines.data(), mines.size(), "catalogue");
  CPVehicleWeapons& weapons = Player()->GetWeapons();
  // Selecting slot 1 makes mgun the current weapon, and spending 0.5 leaves it with half a load.
  weapons.Select(1);
  ASSERT_TRUE(weapons.Spend(1, 0.5f));
  weapons.TakeMines();
  Call("UpdateGameInterface(panel)");

  // With superWeaponCount = 2, super1 and super2 show, super3 is hidden, and nosuper3 fills the
  // third place.
  EXPECT_TRUE(Shown("super1"));
  EXPECT_TRUE(Shown("super2"));
  EXPECT_FALSE(Shown("super3"));
  EXPECT_FALSE(Shown("nosuper1"));
  EXPECT_TRUE(Shown("nosuper3"));
  // The first weapon is not current: its "_off" icon sits on place 1; the
  // current one on place 2; the empty third place shows itself.
  EXPECT_TRUE(Shown("lgun_off"));
  EXPECT_FALSE(Shown("lgun"));
  EXPECT_TRUE(Shown("mgun"));
  EXPECT_FALSE(Shown("slot1"));
  EXPECT_TRUE(Shown("slot3"));
  // Icons are moved onto the slot windows, so their x and y match the slot they stand in.
  EXPECT_EQ(m_panel->FindElement("lgun_off")->GetX(), m_panel->FindElement("slot1")->GetX());
  EXPECT_EQ(m_panel->FindElement("mgun")->GetY(), m_panel->FindElement("slot2")->GetY());
  EXPECT_EQ(m_panel->FindElement("mgun")->GetX(), m_panel->FindElement("slot2")->GetX());
  // The mine icon takes the place of "no_mina", which stays hidden.
  EXPECT_TRUE(Shown("mines"));
  EXPECT_TRUE(Shown("timer"));
  EXPECT_FALSE(Shown("no_mina"));
  EXPECT_EQ(m_panel->FindElement("timer")->GetX(), m_panel->FindElement("no_mina")->GetX());
  // The mines text slot draws a count two characters wide.
  EXPECT_EQ(SlotCharacters("mines"), 2u);
  // Half a load: 8.5 segments round up to 9.
  EXPECT_EQ(ShownOf("bullet", 17), 9);
  EXPECT_TRUE(Shown("bullet9"));
  EXPECT_FALSE(Shown("bullet10"));

  // No weapon: an empty bar; no mine: "no_mina".
  weapons.Select(-1);
  setup.mine.clear();
  SetSetup(setup);
  // TakeMines runs again after the setup change, so the car loses the timer mine.
  weapons.TakeMines();
  Call("UpdateGameInterface(panel)");
  EXPECT_EQ(ShownOf("bullet", 17), 0);
  EXPECT_TRUE(Shown("no_mina"));
  EXPECT_FALSE(Shown("timer"));
}

TEST_F(PanelFunctions, ValuesOutOfRangeStayInsideTheirBarsAndFields) {
  CPVehicle& car = *Player();
  struct Case {
    float ammunition;
    float heat;
    float armour;
    float countdown;
    int bullets;
    int heatSegments;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A weapon's load stays within [0, 1]: full and spent are its bounds.
  const Case cases[] = {
      {1, 7.0f, 1e9f, 86400 * 4, 17, 12},
      {0, -1, -50, -100, 0, 0},
      {0, nan, nan, nan, 0, 0},
  };
  CPVehicleWeapons& weapons = car.GetWeapons();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heat);
    weapons.Select(0);
    // Spending GetLoad(0) minus the target leaves exactly the target load, whatever the load was
    // before.
    weapons.Spend(0, weapons.GetLoad(0) - c.ammunition);
    car.engineTemperature = c.heat;
    car.armour = c.armour;
    // The countdown of four days, 123456789 kills and a score of 1e12 all overflow their fields.
    // Each text still keeps a fixed width: life 3 characters, time 5 ("mm:ss"), kills and score 5
    // each.
    GetLevel()->SetCountdown(c.countdown);
    m_gameData.kills = 123456789;
    Call("UpdateGameInterface(panel) UpdateTime(panel) UpdateScore(panel, 1e12)");
    EXPECT_EQ(ShownOf("bullet", 17), c.bullets);
    EXPECT_EQ(ShownOf("overheat", 12), c.heatSegments);
    EXPECT_EQ(SlotCharacters("life"), 3u);
    EXPECT_EQ(SlotCharacters("time"), 5u);
    EXPECT_EQ(SlotCharacters("kills"), 5u);
    EXPECT_EQ(SlotCharacters("score"), 5u);
  }
}

TEST_F(PanelFunctions, HeatBarFollowsTheEngineTemperature) {
  // There are 12 heat segments: 0.04 * 12 = 0.48 gives 0, 0.6 gives 1, 6 stays 6, and a full
  // temperature of 1.0 lights all 12.
  for (const auto& [heat, lit] : {std::pair{0.04f, 0}, {0.05f, 1}, {0.5f, 6}, {1.0f, 12}}) {
    Player()->engineTemperature = heat;
    Call("UpdateTime(panel)");
    EXPECT_EQ(ShownOf("overheat", 12), lit) << heat;
  }
}

TEST_F(PanelFunctions, WeaponKindsSelectTheirCrosshairs) {
  struct Case {
    const char* weapon;  // in the first slot; null: no weapon chosen
    const char* cursor;
  };
  // Kinds without a crosshair (a name of no kind: 9) keep the one before,
  // as does choosing no weapon.
  const Case cases[] = {
      {"mgun", "bullet"},  {"ssrlauncher", "rocket"},  {"dud", "rocket"},     {"plasma", "plazma"},
      {nullptr, "plazma"}, {"firethrower", "shotgun"}, {"shotgun", "bullet"}, {"gauss", "plazma"}};
  // The cases run in order and each one depends on the cursor left by the case before. "dud"
  // follows ssrlauncher and keeps "rocket"; choosing no weapon follows plasma and keeps "plazma".
  for (const Case& c : cases) {
    const std::string label = c.weapon ? c.weapon : "none";
    CPCarSetup setup;
    setup.weapon1 = c.weapon ? c.weapon : "";
    SetSetup(setup);
    Player()->GetWeapons().Select(c.weapon ? 0 : -1);
    Call("UpdateGameInterface(panel)");
    EXPECT_EQ(m_panel->GetCursorName(), c.cursor) << label;
    ASSERT_TRUE(m_panel->GetCursor()) << label;
    EXPECT_EQ(m_panel->GetCursor()->GetName(), c.cursor);
    EXPECT_TRUE(m_panel->GetCursor()->IsVisible());
  }
}

TEST_F(PanelFunctions, PlayersPanelOrdersTheCarsByScore) {
  // The player's car (the fixture's model) scores round x panel index; the
  // others the first x the fifth value; equal scores keep the panel's order.
  Player()->SetModelName("uaz");
  // The player scores 2 x 3 = 6, bmw 2 x 3 = 6 and audi_tt 10 x 1 = 10. The end of the expected
  // list rises through 6, 6, 10 and 1e18, and the tie at 6 keeps the panel's order.
  m_gameData.roundRecord.currentRound = 2;
  m_gameData.roundRecord.panelIndex = 3;
  m_gameData.playersPanel["audi_tt"] = {10, 0, 0, 0, 1};
  m_gameData.playersPanel["bmw"] = {2, 0, 0, 0, 3};
  m_gameData.playersPanel["zil_130_"] = {1e9f, 0, 0, 0, 1e9f};
  Call(R"(
    local t = SetPlayersPanel()
    order = table.concat(t, " ")
  )");
  EXPECT_EQ(Get("order"), "gaz_z110 volk_t uaz_469 bmw_i745 audi_tt zil_130");
}

TEST_F(PanelFunctions, HealthBarSitsOverACarInViewAndNowhereElse) {
  // One pass runs first so the camera has its place before the car is projected.
  RunPass(1.0f / 60);
  const CPPerspectiveCamera& view = *GetLevel()->GetCameraObject()->GetViewCamera();
  CPVehicle& car = *Player();
  car.damageLevel = 0;
  // A nil car gives an x of -100 and a width of 0, which places the bar off the screen.
  Call("x, y, w = GetHelthBarCoord(player) nx, ny, nw = GetHelthBarCoord(nil)");
  EXPECT_EQ(Get("nx"), "-100");
  EXPECT_EQ(Get("nw"), "0");
  const float x = std::stof(Get("x"));
  const float y = std::stof(Get("y"));
  EXPECT_GT(x, 0);
  EXPECT_LT(x, 640);
  EXPECT_GT(y, 0);
  EXPECT_LT(y, 480);
  EXPECT_FLOAT_EQ(std::stof(Get("w")), 47.001317f);

  // Behind the camera: off the screen.
  const PVector3 behind = view.GetEye() * 2 - view.GetTarget();
  car.SetPosition(behind);
  car.UpdateTransform();
  Call("x, y, w = GetHelthBarCoord(player)");
  EXPECT_EQ(Get("x"), "-100");
  EXPECT_EQ(Get("y"), "-100");
  EXPECT_EQ(Get("w"), "0");
}
