#include "engine/PXmlDocument.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "platform/Utf8.h"

namespace {

constexpr size_t kXmlTerminatorBytes = 4;

// The parser recurses once per nesting level; far beyond any description, but
// far below what would exhaust the stack.
constexpr int kMaxXmlDepth = 256;

// The position after the end of `terminator` at or after p, or the text's end.
const char* SkipPast(const char* p, const char* terminator) {
  const char* found = std::strstr(p, terminator);
  return found ? found + std::strlen(terminator) : p + std::strlen(p);
}

}  // namespace

int MeasureXmlDepth(const char* text, int limit) {
  // Follows the parser's own reading: comments to "-->", character data to
  // "]]>", other "<!" and "<?" constructs and a "<" not followed by a name to
  // the first ">", and elements to the ">" outside their quoted attribute
  // values. A closing tag the parser would not accept ends its parse anyway.
  int depth = 0, deepest = 0;
  const char* p = text;
  while ((p = std::strchr(p, '<')) != nullptr && deepest <= limit) {
    const unsigned char next = static_cast<unsigned char>(p[1]);
    if (std::strncmp(p, "<!--", 4) == 0) {
      p = SkipPast(p + 4, "-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      p = SkipPast(p + 9, "]]>");
    } else if (next == '/') {
      depth = depth > 0 ? depth - 1 : 0;
      p = SkipPast(p + 2, ">");
    } else if (!(std::isalpha(next) || next >= 127 || next == '_')) {
      p = SkipPast(p + 1, ">");
    } else {
      bool selfClosing = false;
      ++p;
      while (*p && *p != '>') {
        if (*p == '"' || *p == '\'') {
          const char* close = std::strchr(p + 1, *p);
          p = close ? close + 1 : p + std::strlen(p);
          selfClosing = false;
          continue;
        }
        selfClosing = *p == '/';
        ++p;
      }
      if (*p == '>') {
        ++p;
      }
      if (!selfClosing) {
        deepest = std::max(deepest, ++depth);
      }
    }
  }
  return deepest;
}

bool CPXmlDocument::LoadFile(const char* fileName, TiXmlEncoding encoding) {
  // The error is left to the outcome of this load: Parse clears it, a failure
  // replaces it with its own, and an empty file leaves it as it was.
  Clear();
  location.Clear();
  SetValue(fileName);

  CPFileReader reader(fileName, false);
  if (Failed(reader.Load())) {
    CPLog::Instance().Write(0, "XML document %s cannot be read\n", fileName);
    // SetError keeps an earlier error; this load's own failure replaces it.
    ClearError();
    SetError(TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  if (reader.GetSize() == 0) {
    CPLog::Instance().Write(0, "XML document %s is empty\n", fileName);
    return false;
  }
  // TinyXML skips a UTF-8 byte-order mark itself; UTF-16 it reads as nothing.
  if (ExamineTextStart(reader.GetData(), reader.GetSize()).utf16) {
    CPLog::Instance().Write(
        0, "%s is UTF-16 text, which the game does not read: save it as UTF-8\n", fileName);
    ClearError();
    SetError(TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // The parser reads up to four bytes of a UTF-8 character at once, also
  // where the file ends inside one: four NULs end the text.
  std::vector<char> text(reader.GetSize() + kXmlTerminatorBytes, '\0');
  std::memcpy(text.data(), reader.GetData(), reader.GetSize());
  if (MeasureXmlDepth(text.data(), kMaxXmlDepth) > kMaxXmlDepth) {
    CPLog::Instance().Write(0, "XML document %s is nested too deep\n", fileName);
    ClearError();
    SetError(TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  Parse(text.data(), nullptr, encoding);
  if (Error()) {
    int row = ErrorRow();
    int column = ErrorCol();
    if (row <= 0) {
      // Some errors (a text ending inside an attribute, an empty document)
      // come without a position: the start of the last node the parser began,
      // which it keeps in the tree, or else the first character.
      const TiXmlNode* last = this;
      while (const TiXmlNode* child = last->LastChild()) {
        last = child;
      }
      row = std::max(last->Row(), 1);
      column = std::max(last->Column(), 1);
    }
    CPLog::Instance().Write(0, "XML document %s, row %d, column %d: %s\n", fileName, row, column,
                            ErrorDesc());
    return false;
  }
  return true;
}

namespace {

// The attribute's text, or null (quietly) when there is no such attribute.
const char* AttributeText(const TiXmlElement* element, const char* name) {
  return element ? element->Attribute(name) : nullptr;
}

void ReportBadAttribute(const TiXmlElement& element, const char* name, const char* text) {
  const TiXmlDocument* document = element.GetDocument();
  CPLog::Instance().Write(0,
                          "XML document %s, row %d, column %d: attribute %s=\"%s\" of <%s> is "
                          "not a number within range; ignored\n",
                          document ? document->Value() : "", element.Row(), element.Column(), name,
                          text, element.Value());
}

}  // namespace

bool ReadXmlFloat(const TiXmlElement* element, const char* name, float& value) {
  const char* text = AttributeText(element, name);
  if (!text) {
    return false;
  }
  const std::optional<float> number = ReadFloat(text);
  if (!number || !IsWithin(*number, kMaxDataCoordinate)) {
    ReportBadAttribute(*element, name, text);
    return false;
  }
  value = *number;
  return true;
}

bool ReadXmlInt(const TiXmlElement* element, const char* name, int32_t& value) {
  const char* text = AttributeText(element, name);
  if (!text) {
    return false;
  }
  const std::optional<int32_t> number = ReadInt(text);
  if (!number) {
    ReportBadAttribute(*element, name, text);
    return false;
  }
  value = *number;
  return true;
}
