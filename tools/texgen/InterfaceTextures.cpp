// The interface texture: the button looks, the mouse pointer, the plain
// colours of panels, borders and the veil, and the in-game panel's icons,
// bar segments and crosshairs.
#include "texgen/InterfaceTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "texgen/InterfaceArt.h"
#include "texgen/TgaFile.h"

namespace {

using interface_art::Rect;

struct Rgba {
  float r, g, b, a;
};

Rgba Mix(const Rgba& x, const Rgba& y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

class Picture {
 public:
  explicit Picture(int size) {
    // Starts every byte at zero, so any part of the texture that no drawing touches stays clear
    // black.
    m_level.width = m_level.height = uint32_t(size);
    m_level.pixels.assign(size_t(size) * size_t(size) * 4, 0);
  }
  // x and y must lie within 0..size-1. Each channel is clamped to 0..1 and rounded, so 0.5 becomes
  // lround(127.5) = 128.
  void Set(int x, int y, const Rgba& c) {
    uint8_t* p = &m_level.pixels[(size_t(y) * m_level.width + size_t(x)) * 4];
    const float channels[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) {
      p[i] = uint8_t(std::lround(std::clamp(channels[i], 0.0f, 1.0f) * 255));
    }
  }
  void Fill(const Rect& area, const Rgba& c) {
    for (int y = area.v; y < area.v + area.dv; ++y) {
      for (int x = area.u; x < area.u + area.du; ++x) {
        Set(x, y, c);
      }
    }
  }
  const PImageLevel& Level() const { return m_level; }

 private:
  PImageLevel m_level;
};

// How far inside a rounded rectangle a pixel centre lies (negative outside).
float InsideRoundedRect(float x, float y, float w, float h, float radius) {
  // In a corner square, the result is measured from the corner's arc; elsewhere it is the distance
  // to the nearest edge. For the 192 x 40 button with radius 8, centre (0.5, 0.5) gives dx = dy =
  // 7.5 and 8 - 10.6 = -2.6, which is outside. Centre (96.5, 20.5) gives dx = dy = 0 and min(96.5,
  // 20.5, 95.5, 19.5) = 19.5.
  const float dx = std::max({radius - x, x - (w - radius), 0.0f});
  const float dy = std::max({radius - y, y - (h - radius), 0.0f});
  if (dx > 0 && dy > 0) {
    return radius - std::sqrt(dx * dx + dy * dy);
  }
  return std::min({x, y, w - x, h - y});
}

// A rounded button face: a vertical gradient inside a two-pixel rim.
void DrawButton(Picture& picture, const Rect& area, const Rgba& top, const Rgba& bottom,
                const Rgba& rim, float shift) {
  const float w = float(area.du);
  const float h = float(area.dv);
  for (int y = 0; y < area.dv; ++y) {
    for (int x = 0; x < area.du; ++x) {
      const float px = float(x) + 0.5f;
      const float py = float(y) + 0.5f;
      const float inside = InsideRoundedRect(px, py, w, h, 8);
      if (inside <= 0) {
        picture.Set(area.u + x, area.v + y, {0, 0, 0, 0});
        continue;
      }
      // shift moves the gradient down. With shift 3 the top three rows keep the top colour,
      // because t clamps to 0.
      const float t = std::clamp((py - shift) / h, 0.0f, 1.0f);
      // The outer 2.5 pixels of the face are the rim.
      Rgba colour = inside < 2.5f ? rim : Mix(top, bottom, t);
      // A highlight along the upper half.
      if (inside >= 2.5f && py < h * 0.45f) {
        // The highlight blends towards white at the colour's own alpha, so it brightens without
        // changing transparency.
        colour = Mix(colour, {1, 1, 1, colour.a}, 0.12f);
      }
      // Antialiases the edge: a pixel centre 0.5 inside keeps half its alpha.
      colour.a *= std::min(1.0f, inside);
      picture.Set(area.u + x, area.v + y, colour);
    }
  }
}

// A pointer arrow, white with a black edge, its tip at the corner.
void DrawCursor(Picture& picture, const Rect& area) {
  // The polygon's corners in pixel units, starting at the tip near (1, 1).
  const std::array<std::array<float, 2>, 7> outline = {
      {{1, 1}, {1, 22}, {6.5f, 17}, {10.5f, 26}, {14, 24.5f}, {10, 16}, {17, 16}}};
  for (int y = 0; y < area.dv; ++y) {
    for (int x = 0; x < area.du; ++x) {
      const float px = float(x) + 0.5f;
      const float py = float(y) + 0.5f;
      // Inside test and distance to the outline.
      bool inside = false;
      float distance = 1e9f;
      // j trails i, so every pair is one edge, including the closing edge from the last corner
      // back to the first.
      for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const auto& a = outline[i];
        const auto& b = outline[j];
        // This is an even-odd crossing test. The && stops the division from running unless the
        // edge's two ends lie on opposite sides of py, so b[1] - a[1] is never zero there.
        if ((a[1] > py) != (b[1] > py) && px < (b[0] - a[0]) * (py - a[1]) / (b[1] - a[1]) + a[0]) {
          inside = !inside;
        }
        const float ex = b[0] - a[0], ey = b[1] - a[1];
        // The point is projected onto the edge and clamped to its ends, so distance is to the
        // nearest point of the segment.
        const float t =
            std::clamp(((px - a[0]) * ex + (py - a[1]) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        distance = std::min(distance, std::hypot(px - a[0] - t * ex, py - a[1] - t * ey));
      }
      Rgba colour{0, 0, 0, 0};
      if (inside) {
        colour = distance < 1.2f ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
      } else if (distance < 1.0f) {
        colour = {0, 0, 0, 1 - distance};
      }
      picture.Set(area.u + x, area.v + y, colour);
    }
  }
}

// Reads 0xRRGGBB. For example, 0xE03030 gives r = 224/255, about 0.88, and g = b = 48/255, about
// 0.19.
Rgba FromRgb(unsigned rgb, float alpha) {
  return {float(rgb >> 16 & 0xFF) / 255, float(rgb >> 8 & 0xFF) / 255, float(rgb & 0xFF) / 255,
          alpha};
}

// How much of a panel icon's shape covers a pixel centre (x, y in 0..16).
float IconCoverage(const interface_art::PanelIcon& icon, float x, float y) {
  using interface_art::IconShape;
  const float cx = x - 8, cy = y - 8;
  const float r = std::hypot(cx, cy);
  switch (icon.shape) {
    case IconShape::kCross:
      return (std::fabs(cx - cy) < 2 || std::fabs(cx + cy) < 2) && r < 7 ? 1 : 0;
    case IconShape::kShield:
      return std::fabs(cx) < 6 - std::max(0.0f, cy) * 0.7f && cy > -6 && cy < 7 ? 1 : 0;
    case IconShape::kBolt:
      return std::fabs(cx + cy * 0.5f) < 2.5f && std::fabs(cy) < 7 ? 1 : 0;
    case IconShape::kEngine: {
      const bool block = std::fabs(cx) < 6 && std::fabs(cy) < 4;
      // The bars sit in the rows just above the block, one per level, each 5 pixels wide with a
      // 1-pixel gap. For level 2, the lit pixel centres lie between x 1 and 5 and between x 6 and
      // 10.
      const bool bar =
          cy < -4 && cy > -7 && int(std::floor(x / 5)) < icon.level + 0 && std::fmod(x, 5.0f) > 1;
      return block || bar ? 1 : 0;
    }
    case IconShape::kBox: {
      const bool box = std::fabs(cx) < 6 && std::fabs(cy) < 6;
      const bool mark = std::fabs(cx) < 1.5f * float(icon.level) && std::fabs(cy) < 1.5f;
      // Every pixel that is not in the box, minus its mark, gets 0.25. This covers both the cell's
      // background and the mark, so both show faintly. The mark's half-width is 1.5 times the
      // level.
      return box && !mark ? 1 : 0.25f;
    }
    case IconShape::kGun: {
      const bool body = cx > -7 && cx < 2 && cy > -1 && cy < 3;
      const bool grip = cx > -6 && cx < -3 && cy >= 3 && cy < 7;
      bool barrel = false;
      // There is one barrel per level, each 2.5 pixels below the last, starting at cy = -1. Level
      // 3 puts them at -1, 1.5 and 4.
      for (int i = 0; i < icon.level; ++i) {
        barrel = barrel || (cx >= 2 && cx < 7 && std::fabs(cy + 1 - float(i) * 2.5f) < 0.8f);
      }
      return body || grip || barrel ? 1 : 0;
    }
    case IconShape::kMine:
      // |sin(4θ)| peaks at eight angles, which gives eight spikes around a core of radius 4.5.
      return r < 4.5f || (r < 7 && std::fabs(std::sin(std::atan2(cy, cx) * 4)) > 0.9f) ? 1 : 0;
    case IconShape::kStar: {
      const float a = std::atan2(cy, cx);
      // |cos(2.5a)| has five peaks around the circle, so the radius swings between 3.5 and 7 in
      // five points.
      return r < 3.5f + 3.5f * std::fabs(std::cos(a * 2.5f)) ? 1 : 0;
    }
    case IconShape::kFrame:
      return std::max(std::fabs(cx), std::fabs(cy)) < 7.5f &&
                     std::max(std::fabs(cx), std::fabs(cy)) > 6
                 ? 1
                 : 0;
  }
  // Reached only by an IconShape value the switch does not list.
  return 0;
}

// Every panel icon, then its dimmed "_off" copy.
void DrawPanelIcons(Picture& picture) {
  using namespace interface_art;
  for (int i = 0; i < kPanelIconCount; ++i) {
    const PanelIcon& icon = kPanelIcons[i];
    for (int off = 0; off < 2; ++off) {
      // With 40 icons, the "_off" copies fill cells 40 to 79. For example, icon 17 sits at (16,
      // 144) and its copy, cell 57, at (144, 176).
      const Rect cell = IconCell(i + off * kPanelIconCount);
      // The dimmed copy has alpha 0.45 and its RGB halved below.
      const Rgba colour = off ? FromRgb(icon.colour, 0.45f) : FromRgb(icon.colour, 1);
      for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
          // Coverage scales only alpha; the colour stays the same over the whole cell.
          const float cover = IconCoverage(icon, float(x) + 0.5f, float(y) + 0.5f);
          picture.Set(cell.u + x, cell.v + y,
                      {colour.r * (off ? 0.5f : 1), colour.g * (off ? 0.5f : 1),
                       colour.b * (off ? 0.5f : 1), colour.a * cover});
        }
      }
    }
  }
}

// A crosshair: a ring with four ticks, or a diamond, or a dotted ring.
void DrawCrosshair(Picture& picture, const Rect& area, int style, const Rgba& colour) {
  for (int y = 0; y < area.dv; ++y) {
    for (int x = 0; x < area.du; ++x) {
      const float cx = float(x) + 0.5f - 16, cy = float(y) + 0.5f - 16;
      const float r = std::hypot(cx, cy);
      bool on = false;
      if (style == 0) {
        on =
            std::fabs(r - 9) < 1 || (std::min(std::fabs(cx), std::fabs(cy)) < 1 && r > 4 && r < 15);
      } else if (style == 1) {
        on = std::fabs(std::fabs(cx) + std::fabs(cy) - 11) < 1.2f || r < 1.5f;
      } else if (style == 2) {
        on = std::fabs(r - 7) < 1.2f || std::fabs(r - 13) < 0.8f;
      } else {
        // Adding 4 makes the atan2 angle positive, so fmod gives alternating dots and gaps of 0.3
        // radians along radius 12, plus a centre dot.
        on = std::fabs(r - 12) < 1 && std::fmod(std::atan2(cy, cx) + 4, 0.6f) < 0.3f;
        on = on || r < 2;
      }
      picture.Set(area.u + x, area.v + y, on ? colour : Rgba{0, 0, 0, 0});
    }
  }
}

}  // namespace

bool WriteInterfaceTextures(const std::filesystem::path& folder) {
  Picture picture(interface_art::kTextureSize);
  const Rgba steelRim{0.55f, 0.62f, 0.70f, 0.95f};
  const Rgba amberRim{1.0f, 0.85f, 0.5f, 1.0f};
  DrawButton(picture, interface_art::kButtonNormal, {0.24f, 0.30f, 0.37f, 0.92f},
             {0.12f, 0.16f, 0.20f, 0.92f}, steelRim, 0);
  DrawButton(picture, interface_art::kButtonOver, {0.86f, 0.55f, 0.14f, 0.97f},
             {0.55f, 0.28f, 0.06f, 0.97f}, amberRim, 0);
  // The pressed look darkens the top and lightens the bottom, and shifts the gradient down by 3
  // pixels.
  DrawButton(picture, interface_art::kButtonPressed, {0.42f, 0.22f, 0.05f, 0.97f},
             {0.62f, 0.34f, 0.08f, 0.97f}, amberRim, 3);
  DrawCursor(picture, interface_art::kCursor);
  // Widens each 4 x 4 middle by 2 pixels on every side to its full 8 x 8 cell. For example,
  // kPanelFill becomes {224, 0, 8, 8}, so filtered samples taken from the middle meet only the
  // same colour.
  const auto cell = [](const Rect& middle) {
    return Rect{middle.u - 2, middle.v - 2, middle.du + 4, middle.dv + 4};
  };
  picture.Fill(cell(interface_art::kPanelFill), {0.05f, 0.07f, 0.10f, 0.78f});
  picture.Fill(cell(interface_art::kPanelBorder), {0.90f, 0.62f, 0.20f, 1.0f});
  picture.Fill(cell(interface_art::kVeil), {0, 0, 0, 0.45f});
  DrawPanelIcons(picture);
  // The bar segments are filled at their exact size, with no padding around them.
  picture.Fill(interface_art::kAmmunitionSegment, {1.0f, 0.85f, 0.25f, 1});
  picture.Fill(interface_art::kHeatSegment, {1.0f, 0.25f, 0.15f, 1});
  picture.Fill(interface_art::kBarBack, {0.15f, 0.15f, 0.18f, 0.8f});
  // Index i chooses both the rectangle and the style, so the styles follow the order of
  // kCrosshairs.
  for (int i = 0; i < 4; ++i) {
    DrawCrosshair(picture, interface_art::kCrosshair[i], i, {0.4f, 1.0f, 0.4f, 0.9f});
  }

  // Returns false when the texture cannot be written.
  return WriteTgaFile(folder / interface_art::kTexture, picture.Level(), "texgen");
}
