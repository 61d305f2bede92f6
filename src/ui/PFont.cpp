/*
 * Parses the font list and the metrics files, and builds text meshes from the loaded fonts.
 * LoadFonts reads the list line by line. For each line, LoadFont checks the fields, reads the
 * font's .fnt through ReadFontMetrics, gets its material and stores an SPFont under its name.
 * ReadFontMetrics places each glyph by its line's position in the 16 by 10 grid. DrawText looks
 * the font up by name and writes one textured quad per character into the object's mesh.
 */
#include "ui/PFont.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"

// Set by each manager's constructor and cleared by its destructor only while it still points at
// that manager, so a later manager takes over the pointer.
SPFontManager* SPFontManager::s_instance = nullptr;

namespace {

constexpr const char* kFontList = "Data\\Fonts\\fonts.dat";
constexpr float kDefaultExtraWidth = 2.0f;
constexpr float kMaxExtraWidth = 256.0f;
constexpr int32_t kMaxSpacing = 256;
constexpr int32_t kMaxOrder = 10000;
constexpr float kMaxGlyphWidth = 4096.0f;
constexpr int kCells = SPFontMetrics::kColumns * SPFontMetrics::kRows;
constexpr uint8_t kNewLine = '^';

// The fields of a line between its tabs (quotes not honoured).
std::vector<std::string_view> TabFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // When no tab is left, npos as the count takes the rest of the line; "a\tb" gives "a" and "b",
    // a line without tabs gives one field, and a trailing tab gives an empty last field.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

bool Fail(int lineNumber, int* line, std::string* why, const std::string& reason) {
  *line = lineNumber;
  *why = reason;
  return false;
}

// The character a glyph line names: "space" is 32, an empty name 0, else the
// name's first byte.
uint8_t GlyphCode(std::string_view name) {
  name = TrimmedView(name);
  if (name == "space") {
    return ' ';
  }
  // An empty name maps to code 0, so such a glyph line fills the slot of byte 0.
  return name.empty() ? 0 : static_cast<uint8_t>(name.front());
}

}  // namespace

bool ReadFontMetrics(const void* text, size_t size, const std::string& source, float extraWidth,
                     int32_t spacing, SPFontMetrics& metrics, int* line, std::string* why) {
  // Reset first so that nothing from metrics read earlier survives into this font.
  metrics = SPFontMetrics();
  CPTextReader lines(text ? text : "", text ? size : 0, source);
  std::string raw;
  int32_t* header[] = {&metrics.textureWidth, &metrics.textureHeight, &metrics.cellWidth,
                       &metrics.cellHeight};
  const char* const keys[] = {"width", "height", "x", "y"};
  std::vector<std::string> fields;
  for (int i = 0; i < 4; ++i) {
    if (!lines.ReadLine(raw)) {
      return Fail(lines.GetLineNumber(), line, why,
                  std::string("the header line \"") + keys[i] + "\" is missing");
    }
    SplitFields(raw, "\t", true, fields);
    if (fields.size() < 2 || fields[0] != keys[i]) {
      return Fail(lines.GetLineNumber(), line, why,
                  std::string("the header line must be \"") + keys[i] + "\", a tab and a number");
    }
    const std::optional<int32_t> value = ReadInt(fields[1]);
    if (!value || *value < 1 || *value > SPFontMetrics::kMaxTextureSize) {
      return Fail(lines.GetLineNumber(), line, why,
                  std::string("\"") + keys[i] + "\" is no whole number from 1 to 8192");
    }
    *header[i] = *value;
  }
  // For example, 32-pixel cells need a texture at least 512 (16 × 32) wide and 320 (10 × 32) high;
  // values up to 8192 keep these products within int32.
  if (metrics.cellWidth * SPFontMetrics::kColumns > metrics.textureWidth ||
      metrics.cellHeight * SPFontMetrics::kRows > metrics.textureHeight) {
    return Fail(lines.GetLineNumber(), line, why,
                "16 columns and 10 rows of cells do not fit the texture");
  }

  const float width = float(metrics.textureWidth);
  const float height = float(metrics.textureHeight);
  const float cellWidth = float(metrics.cellWidth);
  const float cellHeight = float(metrics.cellHeight);
  // The cell counter advances for skipped glyph lines too, so each line after the header owns the
  // next cell in row order; reading stops after 160 lines or at the end of the text.
  for (int cell = 0; cell < kCells && lines.ReadLine(raw); ++cell) {
    const std::vector<std::string_view> glyphFields = TabFields(raw);
    const std::optional<float> glyphWidth =
        glyphFields.size() >= 2 ? ReadFloat(glyphFields[1]) : std::optional<float>();
    if (!glyphWidth || *glyphWidth < 0 || *glyphWidth > kMaxGlyphWidth) {
      // The cell stays empty; the next line is the next cell.
      metrics.notes.push_back(
          {lines.GetLineNumber(),
           "the glyph is skipped: a glyph line is the character, a tab and its width (0 to "
           "4096 pixels)"});
      continue;
    }
    const uint8_t code = GlyphCode(glyphFields[0]);
    // For example, cell 17 is column 1, row 1.
    const float column = float(cell % SPFontMetrics::kColumns);
    const float row = float(cell / SPFontMetrics::kColumns);
    // With a glyph width of 10, spacing 0 and extra width 2 the advance is 12; in a 512-wide
    // texture with 32-pixel cells, cell 1 gets left 0.0625 and right 0.0625 + 12/514.
    const float advance = *glyphWidth + float(spacing) + extraWidth;
    // A character named on two lines keeps the later line's rectangle and advance.
    SPGlyphRect& glyph = metrics.glyphs[code];
    glyph.left = column * cellWidth / width;
    glyph.top = row * cellHeight / height;
    glyph.bottom = glyph.top + cellHeight / height;
    // Divided by the texture's width plus the extra width, as the fonts are made.
    glyph.right = glyph.left + advance / (width + extraWidth);
    metrics.advances[code] = advance;
  }
  return true;
}

SPFont::SPFont(const SPFontMetrics& metrics, float extraWidth, int32_t spacing,
               const CPSmartPtr<CPMaterial>& material)
    : m_material(material),
      m_glyphs(metrics.glyphs),
      m_advances(metrics.advances),
      m_lineHeight(float(metrics.cellHeight)),
      m_extraWidth(extraWidth),
      m_spacing(float(spacing)) {}

SPFontManager::SPFontManager() {
  s_instance = this;
}

SPFontManager::~SPFontManager() {
  m_fonts.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void SPFontManager::LoadFonts() {
  CPFileReader list(kFontList, false);
  // Without the list no font is loaded, and DrawText then leaves every text mesh empty.
  if (Failed(list.Load())) {
    CPLog::Instance().Write(0, "Fonts: %s cannot be read: no text is drawn\n", kFontList);
    return;
  }
  CPTextReader text(list.GetData(), list.GetSize(), kFontList);
  std::string line;
  while (text.ReadLine(line)) {
    LoadFont(line, text.GetLineNumber());
  }
}

bool SPFontManager::LoadFont(const std::string& line, int lineNumber) {
  CPLog& log = CPLog::Instance();
  std::vector<std::string> fields;
  SplitFields(line, "\t", true, fields);
  // The defaults stand in for fields the line leaves out; a field that is present but no number
  // empties its optional, and the check below then skips the line.
  std::optional<float> extraWidth = kDefaultExtraWidth;
  std::optional<int32_t> order = 0;
  std::optional<int32_t> spacing = 0;
  if (fields.size() > 1) {
    extraWidth = ReadFloat(fields[1]);
  }
  if (fields.size() > 2) {
    order = ReadInt(fields[2]);
  }
  if (fields.size() > 3) {
    spacing = ReadInt(fields[3]);
  }
  if (fields.empty() || fields[0].empty() || !extraWidth || *extraWidth < 0 ||
      *extraWidth > kMaxExtraWidth || !order || *order < 0 || *order > kMaxOrder || !spacing ||
      *spacing < -kMaxSpacing || *spacing > kMaxSpacing) {
    log.Write(0,
              "Fonts: %s line %d skipped: a font line is the name, then optionally the extra "
              "width (0 to 256), the order (0 to 10000) and the spacing (-256 to 256), "
              "separated by tabs\n",
              kFontList, lineNumber);
    return false;
  }
  if (fields.size() > 4) {
    log.Write(0, "Fonts: %s line %d: the fields after the fourth are not read\n", kFontList,
              lineNumber);
  }
  const std::string& name = fields[0];
  const std::string path = "Data\\Fonts\\" + name + ".fnt";
  CPFileReader file(path, false);
  if (Failed(file.Load())) {
    log.Write(0, "Fonts: %s cannot be read: the font \"%s\" is skipped\n", path.c_str(),
              name.c_str());
    return false;
  }
  SPFontMetrics metrics;
  int badLine = 0;
  std::string why;
  if (!ReadFontMetrics(file.GetData(), file.GetSize(), path, *extraWidth, *spacing, metrics,
                       &badLine, &why)) {
    log.Write(0, "Fonts: %s line %d: %s; the font \"%s\" is skipped\n", path.c_str(), badLine,
              why.c_str(), name.c_str());
    return false;
  }
  for (const CPLineNote& note : metrics.notes) {
    log.Write(0, "Fonts: %s line %d: %s\n", path.c_str(), note.line, note.text.c_str());
  }
  CPSmartPtr<CPMaterial> material;
  if (CPMaterialManager* materials = GetMaterialManager()) {
    // Without a material manager the font is still stored, with a null material.
    material = materials->GetMaterial(*order + 201, "interface.fx", {name + ".tga"});
  }
  // Assigning by name replaces, and so deletes, any font loaded earlier under the same name.
  m_fonts[name] = std::make_unique<SPFont>(metrics, *extraWidth, *spacing, material);
  return true;
}

SPFont* SPFontManager::GetFont(const std::string& name) const {
  const auto found = m_fonts.find(name);
  return found == m_fonts.end() ? nullptr : found->second.get();
}

CPRenderObject* SPFontManager::DrawText(CPRenderNode* textObject, float x, float y,
                                        const std::string& font, const std::string& text) const {
  // Only a render-kind object carries a mesh; for anything else the function returns without
  // touching the object.
  if (!textObject || textObject->GetRenderKind() != RENDERKIND_OBJECT) {
    return nullptr;
  }
  auto* mesh = dynamic_cast<CPRenderObject*>(textObject->GetRenderObject());
  if (!mesh) {
    return nullptr;
  }
  std::vector<CPVertex>& vertices = mesh->GetLocalVertices();
  std::vector<uint16_t>& indices = mesh->GetIndices();
  // The mesh is emptied before the font is looked up, so an unknown font clears an earlier text
  // instead of keeping it.
  vertices.clear();
  indices.clear();
  const SPFont* glyphs = GetFont(font);
  mesh->SetMaterial(glyphs ? glyphs->GetMaterial() : nullptr);
  if (glyphs) {
    const float lineHeight = glyphs->GetLineHeight();
    // Each quad is advance pixels wide, but the pen moves by advance minus step, so neighbouring
    // quads overlap; with width 10, spacing 4 and extra width 2 the advance is 16, the step 4 and
    // the pen moves 12.
    const float step = glyphs->GetExtraWidth() + glyphs->GetSpacing() * 0.5f;
    float penX = x;
    float penY = y;
    size_t drawn = 0;
    for (const char c : text) {
      const uint8_t code = static_cast<uint8_t>(c);
      // The "^" byte only moves the pen to the start of the next line and does not count toward
      // the character limit.
      if (code == kNewLine) {
        penX = x;
        penY += lineHeight;
        continue;
      }
      // Comparing before the increment stops at the 16385th drawn character, which allows at most
      // 16384 quads; their highest vertex index, 65535, still fits in 16 bits.
      if (drawn++ == kMaxTextCharacters) {
        break;
      }
      const float advance = glyphs->GetAdvance(code);
      const SPGlyphRect& rect = glyphs->GetGlyph(code);
      const uint16_t base = static_cast<uint16_t>(vertices.size());
      const float corners[4][4] = {{penX, penY, rect.left, rect.top},
                                   {penX + advance, penY, rect.right, rect.top},
                                   {penX + advance, penY + lineHeight, rect.right, rect.bottom},
                                   {penX, penY + lineHeight, rect.left, rect.bottom}};
      for (const auto& corner : corners) {
        CPVertex vertex;
        vertex.x = corner[0];
        vertex.y = corner[1];
        // Each vertex has normal z of -1 and an opaque white diffuse colour.
        vertex.nz = -1;
        vertex.diffuse = 0xFFFFFFFFu;
        vertex.tu0 = corner[2];
        vertex.tv0 = corner[3];
        vertices.push_back(vertex);
      }
      for (const uint16_t index : {0, 1, 2, 0, 2, 3}) {
        indices.push_back(static_cast<uint16_t>(base + index));
      }
      penX += advance - step;
    }
  }
  // Also called when the font is missing, so the world vertices follow the emptied local ones.
  mesh->RefreshWorldVertices();
  return mesh;
}
