// Bitmap fonts and text drawing. A font is a glyph texture (a grid of 16
// columns and 10 rows of cells) and a metrics file; all game text is one byte
// per character in code page 1251. SPFontManager loads every font listed in
// "Data\Fonts\fonts.dat" once and draws a text as one quad per character into
// the mesh of a text object (a scene object whose visual is a render object).
//
// The files, fields separated by a tab:
//   fonts.dat  one line per font: name, extra width (2.0 when absent), order
//              (the material's layer is order + 201), spacing
//   name.fnt   "width" W, "height" H (the texture's size), "x" X, "y" Y (the
//              cell's size), then up to 160 glyph lines, one per cell, row by
//              row: the character (or the word "space") and its width A
//   name.tga   the glyph texture
//
// The application shell makes the manager after the input task and deletes it
// first at shut-down; it owns its fonts. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Render/PMaterial.h"
#include "Render/PRenderNode.h"
#include "Render/PRenderObject.h"
#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "ui/PLineNote.h"

// Texture coordinates of a glyph's edges.
struct SPGlyphRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// What a ".fnt" file gives: sizes in pixels, and per character code the glyph
// rectangle and the width of its quad (all 0 for a code the file leaves out).
struct SPFontMetrics {
  static constexpr int kColumns = 16;
  static constexpr int kRows = 10;
  static constexpr int kMaxTextureSize = 8192;

  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  std::array<SPGlyphRect, 256> glyphs{};
  std::array<float, 256> advances{};
  // Glyph lines skipped, for the log.
  std::vector<CPLineNote> notes;
};

// Reads the text of a ".fnt" file with the extra width and spacing of its
// "fonts.dat" line. Its lines are read like every text data file (comments,
// empty lines and surrounding blanks dropped); fields after the ones a line
// needs are not read. The header must be the four keys in order, each with a
// whole number, and the cells must fit the texture: false, with the line
// (from 1) and the reason, for anything else. A glyph line whose width is no
// number from 0 to 4096 leaves its cell empty and is noted in the metrics;
// lines after the 160th glyph are not read. `source` names the file in log
// lines.
bool ReadFontMetrics(const void* text, size_t size, const std::string& source, float extraWidth,
                     int32_t spacing, SPFontMetrics& metrics, int* line, std::string* why);

class SPFont : public CPObject {
 public:
  SPFont(const SPFontMetrics& metrics, float extraWidth, int32_t spacing,
         const CPSmartPtr<CPMaterial>& material);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "SPFont"; }

  const CPSmartPtr<CPMaterial>& GetMaterial() const { return m_material; }
  // Indexed by the character's byte.
  const SPGlyphRect& GetGlyph(uint8_t code) const { return m_glyphs[code]; }
  float GetAdvance(uint8_t code) const { return m_advances[code]; }
  float GetLineHeight() const { return m_lineHeight; }
  float GetExtraWidth() const { return m_extraWidth; }
  float GetSpacing() const { return m_spacing; }

 private:
  CPSmartPtr<CPMaterial> m_material;
  std::array<SPGlyphRect, 256> m_glyphs;
  std::array<float, 256> m_advances;
  float m_lineHeight;
  float m_extraWidth;
  float m_spacing;
};

class SPFontManager {
 public:
  // A text draws at most this many characters: its quads' 16-bit indices
  // must stay within one mesh.
  static constexpr size_t kMaxTextCharacters = 16384;

  SPFontManager();
  // Deletes every font.
  virtual ~SPFontManager();
  SPFontManager(const SPFontManager&) = delete;
  SPFontManager& operator=(const SPFontManager&) = delete;

  static SPFontManager* Instance() { return s_instance; }

  // Reads "Data\Fonts\fonts.dat" and every font it lists. A line or font that
  // cannot be read is skipped with a log line naming the file and the line;
  // the later fonts still load. Fields after a line's fourth are not read (a
  // log line says so). A repeated name replaces the earlier font.
  void LoadFonts();

  // Rebuilds the mesh of the text object (render kind 0) from the text in the
  // font, the first character's top-left corner at (x, y) pixels: one quad per
  // byte, "^" starting a new line. An empty text, or a font that is not
  // loaded, leaves the mesh empty. Null (and the object untouched) when the
  // object's visual is no render object; else its render object.
  CPRenderObject* DrawText(CPRenderNode* textObject, float x, float y, const std::string& font,
                           const std::string& text) const;

  // Null when no font of that name is loaded.
  SPFont* GetFont(const std::string& name) const;
  size_t GetFontCount() const { return m_fonts.size(); }

 private:
  // Reads one line of "fonts.dat"; false (logged) when the font is skipped.
  bool LoadFont(const std::string& line, int lineNumber);

  static SPFontManager* s_instance;

  std::unordered_map<std::string, std::unique_ptr<SPFont>> m_fonts;
};

inline SPFontManager* GetFontManager() {
  return SPFontManager::Instance();
}
