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

}  // namespace interface_art
