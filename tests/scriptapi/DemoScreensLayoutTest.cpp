// The demo's menu screens as the build wrote their layouts, at every width
// the start dialog offers: each button lies inside its screen's panel and
// none lies over another, and each button's label ends inside its button,
// the longest texts the scripts put there included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Render/PRenderObject.h"
#include "ScriptApiFixture.h"
#include "support/BuildPaths.h"
#include "ui/PFont.h"
#include "ui/PInterface.h"
#include "world/PGameData.h"

namespace {

// A rectangle in screen units, with right and bottom as its far edges.
struct Box {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  // Edges may touch, so a box equal to this one counts as held.
  bool Holds(const Box& other) const {
    return other.left >= left && other.right <= right && other.top >= top && other.bottom <= bottom;
  }
  // Strict comparisons, so boxes that only share an edge do not overlap and buttons may sit flush.
  bool Overlaps(const Box& other) const {
    return other.left < right && left < other.right && other.top < bottom && top < other.bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "(" << box.left << ", " << box.top << ") to (" << box.right << ", " << box.bottom
             << ")";
}

// Starts as a zero-size box at the window's position and grows right and down to its farthest
// corner. Corners are offsets from GetX and GetY, and an offset below zero never moves the left or
// top edge.
Box WindowBox(const CPWindow& window) {
  Box box{window.GetX(), window.GetY(), window.GetX(), window.GetY()};
  for (const CPVertex& corner : window.GetVertices()) {
    box.right = std::max(box.right, window.GetX() + corner.x);
    box.bottom = std::max(box.bottom, window.GetY() + corner.y);
  }
  return box;
}

// How far right the text slot's glyphs reach.
float TextRight(const CPInterfaceText& text) {
  float right = text.x;
  auto* mesh = dynamic_cast<CPRenderObject*>(text.object->GetRenderObject());
  for (const CPVertex& vertex : mesh->GetLocalVertices()) {
    right = std::max(right, vertex.x);
  }
  return right;
}

// A screen, its panel and the text keys its script may show in a button's
// label (slot name, key), beside the layout's own labels.
struct MenuScreen {
  const char* name;
  const char* panel;
  std::vector<std::pair<std::string, std::string>> shown;
};

// Pairs each label slot with the longest text its script may put there. Each slot name is its
// button's name plus "_label", which the test relies on to find the button.
std::vector<MenuScreen> Screens() {
  std::vector<std::pair<std::string, std::string>> keys, shop, saves;
  for (int row = 1; row <= 8; ++row) {
    keys.emplace_back("key" + std::to_string(row) + "_label", "keys_wait");
  }
  for (int row = 1; row <= 6; ++row) {
    shop.emplace_back("buy" + std::to_string(row) + "_label", "shop_replace");
    saves.emplace_back("slot" + std::to_string(row) + "_label", "saves_damaged");
  }
  return {{"mainmenu", "menu", {}},
          {"pause", "pause", {}},
          {"profile", "profile", {}},
          {"saves", "saves", saves},
          {"results", "results", {{"next_label", "results_retry"}}},
          {"shop", "shop", shop},
          {"records", "records", {}},
          {"options", "options", keys}};
}

}  // namespace

TEST_F(ScriptApiTest, DemoMenuButtonsStayInsideTheirPanelsAndTheirLabelsInsideThem) {
  std::filesystem::copy(std::filesystem::path(BuiltGameDir()) / "Data", "Data",
                        std::filesystem::copy_options::recursive);
  CPGameData data;
  data.LoadStrings();
  SPFontManager fonts;
  // The height follows 4:3: 640 gives 480, 800 gives 600 and 1024 gives 768. Fonts are loaded
  // again for each size.
  for (const int width : {640, 800, 1024}) {
    g_Settings.screenWidth = width;
    g_Settings.screenHeight = width * 3 / 4;
    fonts.LoadFonts();
    for (const MenuScreen& menu : Screens()) {
      SCOPED_TRACE(std::string(menu.name) + " at " + std::to_string(width));
      // Each screen is created anew and stored in the script's global "screen", overwriting the
      // previous one.
      ASSERT_TRUE(Exec(std::string("screen = CreateInterface('") + menu.name + "', 0)"));
      lua_State* L = m_script->GetState();
      lua_getglobal(L, "screen");
      CPInterface* screen = FindLiveObject<CPInterface>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      ASSERT_TRUE(screen);
      const CPWindow* panel = screen->FindElement(menu.panel);
      ASSERT_TRUE(panel);
      const Box inside = WindowBox(*panel);
      const std::vector<CPButton*>& buttons = screen->GetButtons();
      ASSERT_FALSE(buttons.empty());
      // Each pair of buttons is compared once, since j starts past i.
      for (size_t i = 0; i < buttons.size(); ++i) {
        const Box box = WindowBox(*buttons[i]);
        EXPECT_TRUE(inside.Holds(box))
            << buttons[i]->GetName() << " " << box << " sticks out of " << inside;
        for (size_t j = i + 1; j < buttons.size(); ++j) {
          EXPECT_FALSE(box.Overlaps(WindowBox(*buttons[j])))
              << buttons[i]->GetName() << " lies over " << buttons[j]->GetName();
        }
        const CPInterfaceText* label = screen->FindText(buttons[i]->GetName() + "_label");
        ASSERT_TRUE(label) << buttons[i]->GetName();
        EXPECT_LE(TextRight(*label), box.right) << buttons[i]->GetName() << "'s label";
      }
      for (const auto& [slot, key] : menu.shown) {
        // The label is checked again holding the script's text, which may be longer than the
        // layout's own.
        ASSERT_TRUE(screen->SetSlotText(slot, data.GetString(key))) << slot;
        // Stripping "_label" gives the button's name: "buy3_label" gives "buy3".
        const std::string button = slot.substr(0, slot.size() - std::string("_label").size());
        EXPECT_LE(TextRight(*screen->FindText(slot)), WindowBox(*screen->FindButton(button)).right)
            << slot << " showing " << key;
      }
    }
  }
}
