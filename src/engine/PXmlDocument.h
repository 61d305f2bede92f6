// Loads an XML document through the file reader, so that XML descriptions are
// found on the disk or in the pack archives like every other data file. Stands
// in for TiXmlDocument::LoadFile, which reads the disk only.
#pragma once

#include <tinyxml.h>

#include <string>

// Empties `document`, sets its value to `fileName`, and parses the file read
// through CPFileReader. True when it was read and parsed without error.
// False when the file is missing (error TiXmlBase::TIXML_ERROR_OPENING_FILE set in the
// document), empty (no error set), nested deeper than any description is
// (TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, with a log line), or does not parse (the
// parser's own error).
bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// The deepest element nesting of an XML text, as the parser would nest it;
// counting stops once `limit` is passed.
int MeasureXmlDepth(const char* text, int limit);
