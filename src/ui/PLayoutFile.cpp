#include "ui/PLayoutFile.h"

#include <cmath>
#include <optional>

#include "engine/Helpers.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"

namespace {

// The lines of a layout, with the number of the line last given and the
// failure of the first bad one.
class LayoutReader {
 public:
  LayoutReader(const void* text, size_t size, const std::string& source)
      : m_text(text ? text : "", text ? size : 0, source) {}

  bool Next(std::string& line) {
    if (m_text.ReadLine(line)) {
      m_line = m_text.GetLineNumber();
      return true;
    }
    ++m_line;
    return false;
  }
  // The line a block needs; a file that ends first is bad.
  bool NextIn(const char* block, std::string& line) {
    return Next(line) || Fail(std::string("the file ends inside a \"") + block + "\" block");
  }
  bool Fail(const std::string& why) {
    m_why = why;
    return false;
  }
  int Line() const { return m_line; }
  const std::string& Why() const { return m_why; }
  bool IsUtf16() const { return m_text.IsUtf16(); }

 private:
  CPTextReader m_text;
  int m_line = 0;
  std::string m_why;
};

bool InRange(float value, float low, float high) {
  return value >= low && value <= high;
}

std::optional<float> Coordinate(const std::string& text) {
  const std::optional<float> value = ReadFloat(text);
  if (!value || !InRange(*value, -CPLayout::kMaxCoordinate, CPLayout::kMaxCoordinate)) {
    return std::nullopt;
  }
  return value;
}

// "name x,y,w,h,u,v,du,dv[,visibility]"; anything after a second blank is not read.
bool ReadWindowLine(LayoutReader& reader, const std::string& line, const CPLayout& layout,
                    CPWindowLine& window) {
  CPTokenizer tokens(line, " ", true);
  std::string numbers;
  tokens.Next(window.name);
  tokens.Next(numbers);
  std::vector<std::string> fields;
  SplitFields(numbers, ",", false, fields);
  if (window.name.empty() || (fields.size() != 8 && fields.size() != 9)) {
    return reader.Fail("a window line is a name, a blank and x,y,w,h,u,v,du,dv[,false]");
  }
  float* const values[] = {&window.x, &window.y, &window.w,  &window.h,
                           &window.u, &window.v, &window.du, &window.dv};
  for (size_t i = 0; i < 8; ++i) {
    const std::optional<float> value = ReadFloat(fields[i]);
    if (!value) {
      return reader.Fail("field " + std::to_string(i + 1) + " of the window \"" + window.name +
                         "\" is no number");
    }
    *values[i] = *value;
  }
  const float limit = CPLayout::kMaxCoordinate;
  if (!InRange(window.x, -limit, limit) || !InRange(window.y, -limit, limit) ||
      !InRange(window.w, 0, limit) || !InRange(window.h, 0, limit)) {
    return reader.Fail("the window \"" + window.name +
                       "\" lies outside -32768 to 32768 or has a negative size");
  }
  if (!InRange(window.u, 0, layout.textureWidth) || !InRange(window.v, 0, layout.textureHeight) ||
      !InRange(window.du, 0, layout.textureWidth - window.u) ||
      !InRange(window.dv, 0, layout.textureHeight - window.v)) {
    return reader.Fail("the texture rectangle of the window \"" + window.name +
                       "\" leaves the texture");
  }
  if (fields.size() == 9) {
    window.visibility =
        fields[8] == "false" ? CPWindowLine::Visibility::kHide : CPWindowLine::Visibility::kShow;
  }
  return true;
}

// "name rest": the name up to the first blank, the rest split at ",".
bool SplitNamedLine(const std::string& line, std::string& name, std::vector<std::string>& fields) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    return false;
  }
  name = line.substr(0, blank);
  SplitFields(line.substr(blank + 1), ",", true, fields);
  return true;
}

bool ReadEditBoxLine(LayoutReader& reader, const std::string& line, CPLayoutElement& element) {
  std::vector<std::string> fields;
  if (!SplitNamedLine(line, element.name, fields) || (fields.size() != 4 && fields.size() != 5)) {
    return reader.Fail("a textedit line is a name, a blank and x,y,font,length[,text]");
  }
  const std::optional<float> x = Coordinate(fields[0]);
  const std::optional<float> y = Coordinate(fields[1]);
  const std::optional<int32_t> length = ReadInt(fields[3]);
  if (!x || !y || fields[2].empty() || !length || *length < 0 ||
      *length > CPLayout::kMaxEditLength) {
    return reader.Fail("the edit box \"" + element.name +
                       "\" needs a position within -32768 to 32768, a font and a length of 0 "
                       "to 1024");
  }
  element.x = *x + 0.5f;
  element.y = *y + 0.5f;
  element.font = fields[2];
  element.maxLength = *length;
  element.hasText = fields.size() == 5;
  if (element.hasText) {
    element.text = fields[4];
  }
  return true;
}

bool ReadTextLine(LayoutReader& reader, const std::string& line, CPLayoutElement& element) {
  std::vector<std::string> fields;
  if (!SplitNamedLine(line, element.name, fields) || fields.size() != 4) {
    return reader.Fail("a text line is a name, a blank and font,x,y,text key");
  }
  const std::optional<float> x = Coordinate(fields[1]);
  const std::optional<float> y = Coordinate(fields[2]);
  if (fields[0].empty() || !x || !y || fields[3].empty()) {
    return reader.Fail("the text \"" + element.name +
                       "\" needs a font, a position within -32768 to 32768 and a text key");
  }
  element.font = fields[0];
  element.x = *x + 0.5f;
  element.y = *y + 0.5f;
  element.text = fields[3];
  element.hasText = true;
  return true;
}

bool ReadHeader(LayoutReader& reader, CPLayout& layout) {
  std::string line;
  if (!reader.Next(layout.script)) {
    return reader.Fail(
        reader.IsUtf16() ? "the file is UTF-16 text, which the game does not read: save it as UTF-8"
                         : "the listener script's name is missing");
  }
  std::vector<std::string> fields;
  if (!reader.Next(line)) {
    return reader.Fail("the texture line is missing");
  }
  SplitFields(line, ",", true, fields);
  const std::optional<float> width =
      fields.size() == 3 ? ReadFloat(fields[1]) : std::optional<float>();
  const std::optional<float> height =
      fields.size() == 3 ? ReadFloat(fields[2]) : std::optional<float>();
  if (!width || !height || fields[0].empty() || !InRange(*width, 1, CPLayout::kMaxTextureSize) ||
      !InRange(*height, 1, CPLayout::kMaxTextureSize)) {
    return reader.Fail("the texture line is a texture, its width and its height (1 to 16384)");
  }
  layout.texture = fields[0];
  layout.textureWidth = *width;
  layout.textureHeight = *height;

  if (!reader.Next(line)) {
    return reader.Fail("the light line is missing");
  }
  SplitFields(line, ",", true, fields);
  if (fields.size() > 8) {
    return reader.Fail("the light line has more than eight fields");
  }
  layout.lightOn = !fields.empty() && fields[0] == "on";
  if (layout.lightOn) {
    float values[6] = {};
    for (size_t i = 0; i < 6; ++i) {
      const std::optional<float> value =
          i + 1 < fields.size() ? ReadFloat(fields[i + 1]) : std::optional<float>();
      if (!value) {
        return reader.Fail("a light that is on needs its direction and its colour: six numbers");
      }
      values[i] = *value;
    }
    layout.lightDirection = PVector3(values[0], values[1], values[2]);
    layout.lightRed = values[3];
    layout.lightGreen = values[4];
    layout.lightBlue = values[5];
  }
  layout.smooth = fields.size() == 8 && fields[7] == "smooth";
  return true;
}

bool ReadBlocks(LayoutReader& reader, CPLayout& layout) {
  std::string line;
  size_t meshElements = 0;
  size_t texts = 0;
  while (reader.Next(line)) {
    std::string keyword = line;
    ToLower(keyword);
    CPLayoutElement element;
    element.line = reader.Line();
    if (keyword == "window" || keyword == "button") {
      const bool button = keyword == "button";
      element.kind = button ? CPLayoutElement::Kind::kButton : CPLayoutElement::Kind::kWindow;
      for (int look = 0; look < (button ? 3 : 1); ++look) {
        CPWindowLine window;
        if (!reader.NextIn(keyword.c_str(), line) ||
            !ReadWindowLine(reader, line, layout, window)) {
          return false;
        }
        element.looks.push_back(std::move(window));
      }
      element.name = element.looks.front().name;
      if (++meshElements > CPLayout::kMaxElements) {
        return reader.Fail("more than 16384 windows and buttons");
      }
    } else if (keyword == "textedit" || keyword == "text") {
      const bool edit = keyword == "textedit";
      element.kind = edit ? CPLayoutElement::Kind::kEditBox : CPLayoutElement::Kind::kText;
      if (!reader.NextIn(keyword.c_str(), line) ||
          !(edit ? ReadEditBoxLine(reader, line, element) : ReadTextLine(reader, line, element))) {
        return false;
      }
      if (++texts > CPLayout::kMaxTexts) {
        return reader.Fail("more than 4096 texts and edit boxes");
      }
    } else {
      layout.skippedLines.push_back(reader.Line());
      continue;
    }
    layout.elements.push_back(std::move(element));
  }
  return true;
}

}  // namespace

bool ReadLayout(const void* text, size_t size, const std::string& source, CPLayout& layout,
                int* line, std::string* why) {
  layout = CPLayout();
  LayoutReader reader(text, size, source);
  if (ReadHeader(reader, layout) && ReadBlocks(reader, layout)) {
    return true;
  }
  *line = reader.Line();
  *why = reader.Why();
  layout = CPLayout();
  return false;
}
