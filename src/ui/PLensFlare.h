// The lens flare: a chain of translucent sprites (rings, discs, streaks) laid
// over the picture along the line from the sun's place on the screen through
// the screen's centre. It is an interface screen whose elements are the
// sprites, read from "Data\Interface\<name>.int" (no screen width in the
// name): one line per sprite, nine tab-separated fields
//   texture  k  sx  sy  colour  W  H  U  V
// where k places the sprite on the line (0 on the sun, 50 on the centre, 100
// mirrored through the centre), sx and sy scale it, colour is a decimal ARGB
// value (its alpha is replaced by the flare's), W and H its size and U and V
// its top-left corner in a 512 x 512 texture, in units of 1.5 / 640 of the
// screen width and 1.5 / 480 of the screen height. Only the first line's
// texture is used; missing numbers read as 0.
//
// The level owns the flare, sets the sun's place and whether it is seen each
// frame, then calls Update. The flare is never active: it has no script and
// no cursor, and input leaves it alone. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/PInterface.h"

struct CPFlareRecord {
  std::string texture;
  int32_t k = 0;
  float sx = 0;
  float sy = 0;
  uint32_t colour = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
  int32_t c = 0;
  int32_t d = 0;
};

class CPLensFlare : public CPInterface {
 public:
  // How much the opacity moves per second of frame time (0 to 255).
  static constexpr float kFadePerSecond = 510.0f;

  CPLensFlare() = default;
  uint32_t GetSize() const override { return sizeof(*this); }

  // Reads the flare file and builds one sprite per line on the material of
  // order 200 + layer with the effect "lensflare.fx". A file that cannot be
  // read or holds no line leaves a flare of no sprites, which draws nothing;
  // false then, with a log line.
  bool Load(const std::string& name, int32_t layer) override;
  // The same from text already read; `fileName` names it in reports.
  bool LoadFlareText(const std::string& name, int32_t layer, const void* text, size_t size,
                     const std::string& fileName);
  // This frame: the opacity moves toward 255 while shown and toward 0 while
  // not, every sprite goes to its place on the line and takes the opacity,
  // and the flare is drawn.
  void Update();
  // The flare's drawing is its Update.
  void Draw() override { Update(); }

  void SetShown(bool shown) { m_shown = shown; }
  bool IsShown() const { return m_shown; }
  // The sun's place on the screen, pixels.
  void SetSun(int32_t x, int32_t y) {
    m_sunX = x;
    m_sunY = y;
  }
  int32_t GetSunX() const { return m_sunX; }
  int32_t GetSunY() const { return m_sunY; }
  float GetAlpha() const { return m_alpha; }
  const std::vector<CPFlareRecord>& GetRecords() const { return m_records; }

 private:
  std::vector<CPFlareRecord> m_records;
  bool m_shown = false;
  int32_t m_sunX = 0;
  int32_t m_sunY = 0;
  float m_alpha = 0;
};
