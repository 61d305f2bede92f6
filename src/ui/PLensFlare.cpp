#include "ui/PLensFlare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "Render/PMaterial.h"
#include "engine/Helpers.h"
#include "engine/PConfig.h"
#include "engine/PGlobalTimer.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "engine/script/PLuaScript.h"

namespace {

constexpr int32_t kFlareOrderBase = 200;
constexpr double kWidthUnit = 0.00234375;  // 1.5 / 640
constexpr double kHeightUnit = 0.003125;   // 1.5 / 480
// The texture size the scaled rectangle is cut from: with these, U, V, W and H
// are pixels of a 512 x 512 texture.
constexpr float kTextureWidthScale = 1.2f;
constexpr float kTextureHeightScale = 1.6f;
constexpr size_t kFields = 9;

// Truncated toward zero and held to the int range (not-a-number gives 0), so
// no file value makes an undefined conversion or an overflowing sum later.
int32_t Truncated(double value) {
  constexpr double kLimit = 1 << 24;
  if (std::isnan(value)) {
    return 0;
  }
  return int32_t(std::clamp(std::trunc(value), -kLimit, kLimit));
}

// A scale factor as the file gives it, held to the range data scales keep.
float Scale(const std::string& text) {
  const float value = ParseFloat(text);
  return std::isfinite(value) ? std::clamp(value, -kMaxDataScale, kMaxDataScale) : 0.0f;
}

// A decimal ARGB value, written signed (-1) or unsigned (4294967295): its low
// 32 bits. Text that is no number reads as 0.
uint32_t Colour(const std::string& text) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && *first == '+') {
    ++first;
  }
  std::from_chars(first, last, value);
  return uint32_t(value);
}

CPFlareRecord ReadRecord(const std::string& line, int32_t screenWidth, int32_t screenHeight) {
  std::vector<std::string> fields;
  CPTokenizer tokenizer(line, "\t", false);
  std::string field;
  while (fields.size() < kFields && tokenizer.Next(field)) {
    fields.push_back(field);
  }
  fields.resize(kFields);
  CPFlareRecord record;
  record.texture = fields[0];
  record.k = Truncated(ParseInt(fields[1]));
  record.sx = Scale(fields[2]);
  record.sy = Scale(fields[3]);
  record.colour = Colour(fields[4]);
  const double ws = screenWidth * kWidthUnit;
  const double hs = screenHeight * kHeightUnit;
  record.a = Truncated(ParseInt(fields[5]) * ws);
  record.b = Truncated(ParseInt(fields[6]) * hs);
  record.c = Truncated(ParseInt(fields[7]) * ws);
  record.d = Truncated(ParseInt(fields[8]) * hs);
  return record;
}

// The colour with the alpha byte replaced.
uint32_t WithAlpha(uint32_t colour, float alpha) {
  return (colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

}  // namespace

bool CPLensFlare::Load(const std::string& name, int32_t layer) {
  const std::string path = "Data\\Interface\\" + name + ".int";
  CPFileReader file(path, false);
  if (Failed(file.Load())) {
    SetName(name);
    SetMatrixChanged(true);
    RebuildVertices();
    CPLog::Instance().Write(0, "Lens flare: %s cannot be read: no flare is drawn\n", path.c_str());
    return false;
  }
  return LoadFlareText(name, layer, file.GetData(), file.GetSize(), path);
}

bool CPLensFlare::LoadFlareText(const std::string& name, int32_t layer, const void* text,
                                size_t size, const std::string& fileName) {
  SetName(name);
  SetMatrixChanged(true);
  SetScript(nullptr);
  const int32_t ws = g_Settings.screenWidth;
  const int32_t hs = g_Settings.screenHeight;
  CPTextReader reader(text, size, fileName);
  std::string line;
  while (reader.ReadLine(line)) {
    m_records.push_back(ReadRecord(line, ws, hs));
  }
  if (m_records.empty()) {
    // The material takes the first line's texture: with no line there is
    // nothing to draw.
    RebuildVertices();
    CPLog::Instance().Write(0, "Lens flare: %s holds no sprite: no flare is drawn\n",
                            fileName.c_str());
    return false;
  }
  if (CPMaterialManager* materials = GetMaterialManager()) {
    const int64_t order = int64_t(kFlareOrderBase) + layer;
    GetMesh()->SetMaterial(materials->GetMaterial(
        int32_t(std::clamp<int64_t>(order, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max())),
        "lensflare.fx", {m_records.front().texture}));
  }
  for (size_t i = 0; i < m_records.size(); ++i) {
    CPFlareRecord& record = m_records[i];
    const int32_t width = Truncated(double(record.a) * record.sx);
    const int32_t height = Truncated(double(record.b) * record.sy);
    const int32_t left = Truncated(double(record.c) * record.sx);
    const int32_t top = Truncated(double(record.d) * record.sy);
    record.halfWidth = width / 2;
    record.halfHeight = height / 2;
    // A scale of 0 gives a sprite of no size; its texture size stays 1 so
    // that no corner divides by zero.
    const float textureWidth = float(ws) * record.sx * kTextureWidthScale;
    const float textureHeight = float(hs) * record.sy * kTextureHeightScale;
    auto sprite = std::make_unique<CPWindow>(this);
    sprite->Setup(std::to_string(i), textureWidth != 0 ? textureWidth : 1.0f,
                  textureHeight != 0 ? textureHeight : 1.0f, 0, 0, float(width), float(height),
                  float(left), float(top), float(width), float(height));
    sprite->SetColour(record.colour);
    sprite->SetPosition(0, 0);
    AddElement(std::move(sprite));
  }
  RebuildVertices();
  return true;
}

void CPLensFlare::Update() {
  const float step = kFadePerSecond * std::max(g_FrameTime, 0.0f);
  m_alpha = std::clamp(m_shown ? m_alpha + step : m_alpha - step, 0.0f, 255.0f);
  const int64_t centreX = g_Settings.screenWidth / 2;
  const int64_t centreY = g_Settings.screenHeight / 2;
  const auto& sprites = GetElements();
  for (size_t i = 0; i < m_records.size() && i < sprites.size(); ++i) {
    const CPFlareRecord& record = m_records[i];
    CPWindow& sprite = *sprites[i];
    const int64_t x = record.k * (centreX - m_sunX) / 50 + m_sunX - record.halfWidth;
    const int64_t y = record.k * (centreY - m_sunY) / 50 + m_sunY - record.halfHeight;
    sprite.SetPosition(float(x), float(y));
    sprite.SetColour(WithAlpha(sprite.GetColour(), m_alpha));
  }
  RebuildVertices();
  CPInterface::Draw();
}
