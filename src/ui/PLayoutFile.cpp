/*
 * Parses a screen layout text into a CPLayout: three header lines (the listener script's name, the
 * texture line with the texture's size, the light line), then blocks that each open with a keyword
 * line. LayoutReader wraps the text reader, tracks the number of the line last read, adds notes to
 * layout.notes and holds the reason for a fatal error. Header faults and too many elements are
 * fatal; ReadLayout then clears the layout and reports the line and reason. A bad element line is
 * only noted: the element is skipped or its values clamped, and parsing goes on with the next
 * block.
 */
#include "ui/PLayoutFile.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

namespace {

constexpr float kMaxCoordinate = CPLayout::kMaxCoordinate;

// The lines of a layout, with the number of the line last given, the failure
// of a bad header and the notes on the lines after it.
class LayoutReader {
 public:
  // A null text reads as empty, which fails the header as a missing script name.
  LayoutReader(const void* text, size_t size, const std::string& source, CPLayout& layout)
      : m_text(text ? text : "", text ? size : 0, source), m_layout(layout) {}

  bool Next(std::string& line) {
    if (m_text.ReadLine(line)) {
      m_line = m_text.GetLineNumber();
      return true;
    }
    ++m_line;
    return false;
  }
  bool Fail(const std::string& why) {
    m_why = why;
    return false;
  }
  // Notes the line last given; false, for the callers that skip an element.
  bool Note(const std::string& text) {
    // The note takes the number of the line last read, which is a block's content line when noted
    // from a line reader.
    m_layout.notes.push_back({m_line, text});
    return false;
  }
  int Line() const { return m_line; }
  const std::string& Why() const { return m_why; }
  bool IsUtf16() const { return m_text.IsUtf16(); }

 private:
  CPTextReader m_text;
  CPLayout& m_layout;
  int m_line = 0;
  std::string m_why;
};

bool InRange(float value, float low, float high) {
  return value >= low && value <= high;
}

// Brings the value into low..high; true when it was outside.
bool Clamp(float& value, float low, float high) {
  const float clamped = std::clamp(value, low, high);
  const bool changed = clamped != value;
  value = clamped;
  return changed;
}

// Notes fields past the `used` first ones, which are not read.
void NoteExtraFields(LayoutReader& reader, const std::vector<std::string>& fields, size_t used,
                     const std::string& what, const std::string& hint = {}) {
  // With used 9, a window line of 10 fields is noted and its tenth field ignored.
  if (fields.size() > used) {
    reader.Note(what + " has more than " + std::to_string(used) + " fields: the rest are not read" +
                hint);
  }
}

// "name x,y,w,h,u,v,du,dv[,visibility]"; anything after a second blank is not
// read. False (noted) when the window cannot be placed.
bool ReadWindowLine(LayoutReader& reader, const std::string& line, const CPLayout& layout,
                    CPWindowLine& window) {
  CPTokenizer tokens(line, " ", true);
  std::string numbers;
  tokens.Next(window.name);
  tokens.Next(numbers);
  std::vector<std::string> fields;
  // The numbers are split at commas; a window needs at least eight of them.
  SplitFields(numbers, ",", false, fields);
  const std::string what = "the window \"" + window.name + "\"";
  if (fields.size() < 8) {
    return reader.Note(
        what + " is skipped: a window line is a name, a blank and x,y,w,h,u,v,du,dv[,false]");
  }
  // Field i is written through values[i], so the field order is x,y,w,h,u,v,du,dv.
  float* const values[] = {&window.x, &window.y, &window.w,  &window.h,
                           &window.u, &window.v, &window.du, &window.dv};
  for (size_t i = 0; i < 8; ++i) {
    const std::optional<float> value = ReadFloat(fields[i]);
    if (!value) {
      return reader.Note(what + " is skipped: its field " + std::to_string(i + 1) +
                         " is no number");
    }
    *values[i] = *value;
  }
  // Nine are allowed because the optional ninth field is the visibility.
  NoteExtraFields(reader, fields, 9, what);
  bool moved = Clamp(window.x, -kMaxCoordinate, kMaxCoordinate);
  moved |= Clamp(window.y, -kMaxCoordinate, kMaxCoordinate);
  moved |= Clamp(window.w, 0, kMaxCoordinate);
  moved |= Clamp(window.h, 0, kMaxCoordinate);
  if (moved) {
    reader.Note(what + " is brought within -32768 to 32768 with a size of at least 0");
  }
  // The origin is clamped first and the size then against what remains: u 900 and du 200 on a
  // 1024-wide texture keep u 900 and cut du to 124.
  bool cut = Clamp(window.u, 0, layout.textureWidth);
  cut |= Clamp(window.v, 0, layout.textureHeight);
  cut |= Clamp(window.du, 0, layout.textureWidth - window.u);
  cut |= Clamp(window.dv, 0, layout.textureHeight - window.v);
  if (cut) {
    reader.Note("the texture rectangle of " + what + " leaves the texture: it is cut to it");
  }
  if (fields.size() >= 9) {
    // Any ninth field other than "false" shows the window; without a ninth field the visibility
    // keeps its default.
    window.visibility =
        fields[8] == "false" ? CPWindowLine::Visibility::kHide : CPWindowLine::Visibility::kShow;
  }
  return true;
}

// "name rest": the name up to the first blank, the rest split at ","; false
// (the whole line the name) without a blank.
bool SplitNamedLine(const std::string& line, std::string& name, std::vector<std::string>& fields) {
  // "title font,10,20" gives the name "title" and the fields font, 10 and 20.
  const size_t blank = line.find(' ');
  name = line.substr(0, blank);
  if (blank == std::string::npos) {
    return false;
  }
  SplitFields(line.substr(blank + 1), ",", true, fields);
  return true;
}

// A text's or an edit box's position, half a pixel in; false (noted) when a
// field is no number.
bool ReadTextPosition(LayoutReader& reader, const std::string& xField, const std::string& yField,
                      const std::string& what, CPLayoutElement& element) {
  std::optional<float> x = ReadFloat(xField);
  std::optional<float> y = ReadFloat(yField);
  if (!x || !y) {
    return reader.Note(what + " is skipped: its position is no number");
  }
  bool moved = Clamp(*x, -kMaxCoordinate, kMaxCoordinate);
  moved |= Clamp(*y, -kMaxCoordinate, kMaxCoordinate);
  if (moved) {
    reader.Note(what + " is brought within -32768 to 32768");
  }
  // 10,20 is stored as 10.5,20.5.
  element.x = *x + 0.5f;
  element.y = *y + 0.5f;
  return true;
}

// The maximum length is a whole number of characters: a fraction is cut off
// and the number brought within 0 to 1024.
std::optional<int32_t> ReadEditLength(LayoutReader& reader, const std::string& field,
                                      const std::string& what) {
  // A whole number is clamped directly (2000 becomes the maximum, with a note); a fraction is
  // truncated with a note (12.7 becomes 12); anything else is no length.
  if (const std::optional<int32_t> whole = ReadInt(field)) {
    const int32_t length = std::clamp(*whole, 0, CPLayout::kMaxEditLength);
    if (length != *whole) {
      reader.Note("the length of " + what + " is brought within 0 to 1024");
    }
    return length;
  }
  const std::optional<float> number = ReadFloat(field);
  if (!number) {
    return std::nullopt;
  }
  // Truncation comes before clamping, so -3.5 becomes -3 and then 0.
  const float length = std::clamp(std::trunc(*number), 0.0f, float(CPLayout::kMaxEditLength));
  reader.Note("the length of " + what + " is read as the whole number " +
              std::to_string(int32_t(length)));
  return int32_t(length);
}

bool ReadEditBoxLine(LayoutReader& reader, const std::string& line, CPLayoutElement& element) {
  std::vector<std::string> fields;
  // The name is read even when the line is too short, so the note can name the skipped edit box.
  if (!SplitNamedLine(line, element.name, fields) || fields.size() < 4) {
    return reader.Note("the edit box \"" + element.name +
                       "\" is skipped: a textedit line is a name, a blank and "
                       "x,y,font,length[,text]");
  }
  const std::string what = "the edit box \"" + element.name + "\"";
  if (!ReadTextPosition(reader, fields[0], fields[1], what, element)) {
    return false;
  }
  const std::optional<int32_t> length = ReadEditLength(reader, fields[3], what);
  if (!length) {
    return reader.Note(what + " is skipped: its length is no number");
  }
  // The optional fifth field is the initial text; further fields come from a text with an unquoted
  // comma.
  NoteExtraFields(reader, fields, 5, what, " (a text holding a comma is written in double quotes)");
  element.font = fields[2];
  element.maxLength = *length;
  element.hasText = fields.size() >= 5;
  if (element.hasText) {
    element.text = fields[4];
  }
  return true;
}

// "name font,x,y[,text key]": without a key the text shows nothing until a
// script sets one.
bool ReadTextLine(LayoutReader& reader, const std::string& line, CPLayoutElement& element) {
  std::vector<std::string> fields;
  if (!SplitNamedLine(line, element.name, fields) || fields.size() < 3) {
    return reader.Note("the text \"" + element.name +
                       "\" is skipped: a text line is a name, a blank and font,x,y,text key");
  }
  const std::string what = "the text \"" + element.name + "\"";
  if (!ReadTextPosition(reader, fields[1], fields[2], what, element)) {
    return false;
  }
  NoteExtraFields(reader, fields, 4, what);
  element.font = fields[0];
  // A missing key leaves the text empty; hasText is set for every plain text, unlike an edit box.
  element.text = fields.size() >= 4 ? fields[3] : std::string();
  element.hasText = true;
  return true;
}

// Line 3: "on" and six numbers light the screen; the eighth field chooses the
// effect.
void ReadLightLine(LayoutReader& reader, const std::string& line, CPLayout& layout) {
  std::vector<std::string> fields;
  SplitFields(line, ",", true, fields);
  NoteExtraFields(reader, fields, 8, "the light line");
  // Read before the "on" check, so a screen without light can still choose the smooth effect.
  layout.smooth = fields.size() >= 8 && fields[7] == "smooth";
  if (fields.empty() || fields[0] != "on") {
    return;
  }
  float values[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    // A missing field counts as no number: "on,0,0,1" lacks the colour and leaves the light off.
    const std::optional<float> value =
        i + 1 < fields.size() ? ReadFloat(fields[i + 1]) : std::optional<float>();
    if (!value) {
      reader.Note(
          "the light is off: a light that is on needs its direction and its colour, "
          "six numbers");
      return;
    }
    values[i] = *value;
  }
  layout.lightOn = true;
  layout.lightDirection = PVector3(values[0], values[1], values[2]);
  layout.lightRed = values[3];
  layout.lightGreen = values[4];
  layout.lightBlue = values[5];
}

bool ReadHeader(LayoutReader& reader, CPLayout& layout) {
  std::string line;
  // The whole first line is taken as the script's name.
  if (!reader.Next(layout.script)) {
    return reader.Fail(
        reader.IsUtf16() ? "the file is UTF-16 text, which the game does not read: save it as UTF-8"
                         : "the listener script's name is missing");
  }
  if (!reader.Next(line)) {
    return reader.Fail("the texture line is missing");
  }
  std::vector<std::string> fields;
  // The texture line is "texture,width,height"; the texture name must not be empty.
  SplitFields(line, ",", true, fields);
  const std::optional<float> width =
      fields.size() >= 3 ? ReadFloat(fields[1]) : std::optional<float>();
  const std::optional<float> height =
      fields.size() >= 3 ? ReadFloat(fields[2]) : std::optional<float>();
  if (!width || !height || fields[0].empty() || !InRange(*width, 1, CPLayout::kMaxTextureSize) ||
      !InRange(*height, 1, CPLayout::kMaxTextureSize)) {
    return reader.Fail("the texture line is a texture, its width and its height (1 to 16384)");
  }
  NoteExtraFields(reader, fields, 3, "the texture line");
  layout.texture = fields[0];
  layout.textureWidth = *width;
  layout.textureHeight = *height;

  if (!reader.Next(line)) {
    return reader.Fail("the light line is missing");
  }
  // The light line only has to be present; its faults are noted and never fatal.
  ReadLightLine(reader, line, layout);
  return true;
}

// The lines of one block into the element; false when it is skipped (noted),
// its lines taken all the same so that the next block starts where it should.
bool ReadBlock(LayoutReader& reader, const std::string& keyword, const CPLayout& layout,
               CPLayoutElement& element) {
  const bool button = keyword == "button";
  // A button block is three window lines, its looks; every other block is one line.
  const int lines = button ? 3 : 1;
  bool good = true;
  std::string line;
  for (int i = 0; i < lines; ++i) {
    if (!reader.Next(line)) {
      // A block cut short by the end of the text is noted and skipped; the loop in ReadBlocks then
      // ends as no line is left.
      return reader.Note("the file ends inside a \"" + keyword + "\" block, which is skipped");
    }
    if (keyword == "textedit") {
      good = ReadEditBoxLine(reader, line, element);
    } else if (keyword == "text") {
      good = ReadTextLine(reader, line, element);
    } else {
      CPWindowLine window;
      // One bad look skips the button; its other lines are still taken.
      good = ReadWindowLine(reader, line, layout, window) && good;
      element.looks.push_back(std::move(window));
    }
  }
  if (good && !element.looks.empty()) {
    // A window or button is named after its first look; texts and edit boxes got their names from
    // their own line.
    element.name = element.looks.front().name;
  }
  return good;
}

bool ReadBlocks(LayoutReader& reader, CPLayout& layout) {
  std::string line;
  size_t meshElements = 0;
  size_t texts = 0;
  while (reader.Next(line)) {
    std::string keyword = line;
    // Keywords match in any case, but the whole line must be the keyword.
    ToLower(keyword);
    CPLayoutElement element;
    // The keyword line's number, which Build reports one line further on, at the element's
    // content.
    element.line = reader.Line();
    if (keyword == "window") {
      element.kind = CPLayoutElement::Kind::kWindow;
    } else if (keyword == "button") {
      element.kind = CPLayoutElement::Kind::kButton;
    } else if (keyword == "textedit") {
      element.kind = CPLayoutElement::Kind::kEditBox;
    } else if (keyword == "text") {
      element.kind = CPLayoutElement::Kind::kText;
    } else {
      // Reading resumes with the next line as a possible keyword, so one stray line costs only
      // itself.
      reader.Note("the line is no block keyword and is skipped");
      continue;
    }
    if (!ReadBlock(reader, keyword, layout, element)) {
      continue;
    }
    const bool mesh = element.kind == CPLayoutElement::Kind::kWindow ||
                      element.kind == CPLayoutElement::Kind::kButton;
    // Only accepted elements are counted; passing either limit fails the whole layout.
    if (mesh && ++meshElements > CPLayout::kMaxElements) {
      return reader.Fail("more than 16384 windows and buttons");
    }
    if (!mesh && ++texts > CPLayout::kMaxTexts) {
      return reader.Fail("more than 4096 texts and edit boxes");
    }
    layout.elements.push_back(std::move(element));
  }
  return true;
}

}  // namespace

bool ReadLayout(const void* text, size_t size, const std::string& source, CPLayout& layout,
                int* line, std::string* why) {
  // Starts from an empty layout so nothing from an earlier use of the object remains.
  layout = CPLayout();
  LayoutReader reader(text, size, source, layout);
  if (ReadHeader(reader, layout) && ReadBlocks(reader, layout)) {
    return true;
  }
  *line = reader.Line();
  *why = reader.Why();
  // A failed layout holds nothing, its notes included, so no half-built screen can come from it.
  layout = CPLayout();
  return false;
}
