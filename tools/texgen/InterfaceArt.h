// Where the pieces of the interface texture "interface.tga" lie, in pixels;
// texgen draws them there and the layout writer cuts the screens' windows
// from them.
#pragma once

namespace interface_art {

struct Rect {
  int u, v, du, dv;
};

constexpr const char* kTexture = "interface.tga";
constexpr int kTextureSize = 256;

// The three looks of a button, one under the other.
constexpr int kButtonWidth = 192;
constexpr int kButtonHeight = 40;
constexpr Rect kButtonNormal{0, 0, kButtonWidth, kButtonHeight};
constexpr Rect kButtonOver{0, kButtonHeight, kButtonWidth, kButtonHeight};
constexpr Rect kButtonPressed{0, 2 * kButtonHeight, kButtonWidth, kButtonHeight};
// The mouse pointer, its tip at the top-left corner.
constexpr Rect kCursor{192, 0, 32, 32};
// Plain colours, 8 x 8 each, cut from their middle so that stretching them
// never samples a neighbour: the panels' translucent fill, their border, and
// the dark veil over the scene behind a pause screen.
constexpr Rect kPanelFill{226, 2, 4, 4};
constexpr Rect kPanelBorder{234, 2, 4, 4};
constexpr Rect kVeil{242, 2, 4, 4};

// The in-game panel's pictures: icons of 16 x 16 pixels in rows from (0, 128),
// each a shape in a colour; the ammunition and heat bars' segments; the
// crosshairs of 32 x 32 under the pointer.
enum class IconShape { kCross, kShield, kBolt, kEngine, kBox, kGun, kMine, kStar, kFrame };
struct PanelIcon {
  const char* name;
  IconShape shape;
  unsigned colour;  // 0xRRGGBB; a dimmed copy is drawn for "<name>_off"
  int level;        // engine bars, gun barrels
};
constexpr int kIconSize = 16;
constexpr int kIconTop = 128;
constexpr int kIconsPerRow = kTextureSize / kIconSize;
constexpr PanelIcon kPanelIcons[] = {
    {"krest", IconShape::kCross, 0xE03030, 0},
    {"steel", IconShape::kShield, 0x9AA4AE, 0},
    {"steelfibre", IconShape::kShield, 0x6F8FB8, 0},
    {"titan", IconShape::kShield, 0xE8E8F0, 0},
    {"energy", IconShape::kBolt, 0xFFE040, 0},
    {"engine1", IconShape::kEngine, 0xF09030, 1},
    {"engine2", IconShape::kEngine, 0xF09030, 2},
    {"engine3", IconShape::kEngine, 0xF09030, 3},
    {"analyzer", IconShape::kBox, 0x40C0F0, 1},
    {"repair", IconShape::kBox, 0x40E060, 2},
    {"laser", IconShape::kBox, 0xF04040, 3},
    {"bullets", IconShape::kBox, 0xE0C040, 1},
    {"firerate", IconShape::kBox, 0xF08040, 2},
    {"damage", IconShape::kBox, 0xC040F0, 3},
    {"regeneration", IconShape::kBox, 0x40F0C0, 1},
    {"nitro", IconShape::kBox, 0x4080FF, 2},
    {"radar", IconShape::kBox, 0x80FF80, 3},
    {"noequipment", IconShape::kFrame, 0x707880, 0},
    {"lgun", IconShape::kGun, 0xD0D0D0, 1},
    {"lgun2x", IconShape::kGun, 0xD0D0D0, 2},
    {"gauss", IconShape::kGun, 0x60A0FF, 1},
    {"shotgun", IconShape::kGun, 0xC08040, 2},
    {"mgun", IconShape::kGun, 0xE0E060, 1},
    {"mgun2x", IconShape::kGun, 0xE0E060, 2},
    {"hmgun", IconShape::kGun, 0xE0A040, 3},
    {"rlauncher", IconShape::kGun, 0xF06040, 3},
    {"ssrlauncher", IconShape::kGun, 0xF04080, 2},
    {"plasma", IconShape::kGun, 0x40F0F0, 3},
    {"firethrower", IconShape::kGun, 0xFF8020, 3},
    {"autoshotgun", IconShape::kGun, 0xC08040, 3},
    {"contact", IconShape::kMine, 0xE04040, 0},
    {"emcontact", IconShape::kMine, 0x4080F0, 0},
    {"timer", IconShape::kMine, 0xE0E040, 0},
    {"nocontact", IconShape::kMine, 0x40E040, 0},
    {"emnocontact", IconShape::kMine, 0x40E0E0, 0},
    {"cassette", IconShape::kMine, 0xE080E0, 0},
    {"no_mina", IconShape::kFrame, 0x707880, 0},
    {"super", IconShape::kStar, 0xFFC030, 0},
    {"nosuper", IconShape::kFrame, 0x707880, 0},
    {"slot", IconShape::kFrame, 0x707880, 0},
};
constexpr int kPanelIconCount = int(sizeof(kPanelIcons) / sizeof(kPanelIcons[0]));
// Icon i at cell i, its "_off" form at cell kPanelIconCount + i.
constexpr Rect IconCell(int cell) {
  return {cell % kIconsPerRow * kIconSize, kIconTop + cell / kIconsPerRow * kIconSize, kIconSize,
          kIconSize};
}
// Bar segments and the crosshairs.
constexpr Rect kAmmunitionSegment{194, 34, 4, 12};
constexpr Rect kHeatSegment{202, 34, 4, 12};
constexpr Rect kBarBack{210, 34, 4, 12};
constexpr const char* kCrosshairs[] = {"bullet", "rocket", "plazma", "shotgun"};
constexpr Rect kCrosshair[] = {
    {192, 48, 32, 32}, {224, 48, 32, 32}, {192, 80, 32, 32}, {224, 80, 32, 32}};

}  // namespace interface_art
