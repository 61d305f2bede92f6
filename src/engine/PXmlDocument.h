// The game's XML document: TinyXML's document whose LoadFile reads through the
// file reader, so that XML descriptions are found on the disk or in the pack
// archives like every other data file. TinyXML's own LoadFile reads the disk
// only; its overloads are hidden here, and game code names no TiXmlDocument
// (a test checks), so every XML load takes this path.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

class CPXmlDocument : public TiXmlDocument {
 public:
  // Empties the document, sets its value to `fileName`, and parses the file
  // read through CPFileReader. True when it was read and parsed without error.
  // False, with a log line naming the file (and for a parse error the row,
  // column and the parser's reason), when the file is missing (error
  // TIXML_ERROR_OPENING_FILE set), empty (no new error set: an earlier load's
  // error stays), nested deeper than any description is
  // (TIXML_ERROR_PARSING_ELEMENT), or does not parse (the parser's own error).
  bool LoadFile(const char* fileName, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
  bool LoadFile(const std::string& fileName, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) {
    return LoadFile(fileName.c_str(), encoding);
  }
};

// Checked attribute reading for descriptions: true, with `value` set, when
// the element has the attribute and its whole text is one number (for
// ReadXmlFloat a finite one within kMaxDataCoordinate, engine/Helpers.h). A
// null element or a missing attribute gives false quietly; text that does not
// read gives false with a log line naming the document, the row and column
// of the element, and the attribute. `value` is left alone on false.
bool ReadXmlFloat(const TiXmlElement* element, const char* name, float& value);
bool ReadXmlInt(const TiXmlElement* element, const char* name, int32_t& value);

// The deepest element nesting of an XML text, as the parser would nest it;
// counting stops once `limit` is passed.
int MeasureXmlDepth(const char* text, int limit);
