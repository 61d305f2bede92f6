// Collects the bytes of a file in memory and writes the whole file on Save.
//
// The path is a Windows path found through the path resolver: its directories
// must exist (they are not created), and an existing file of the same name in
// another case is the one replaced ("Actions.cfg" replaces "actions.cfg").
// Save writes a new file next to the old one and then puts it in its place, so
// a failed save leaves the previous file whole; the file and then its
// directory are synced, so a crash right after leaves the new file. A
// symbolic link is followed to the file it leads to (created when missing),
// which stays linked, when that lies inside the game folder
// (ConfineGamePath). The new file keeps the old one's permissions but never
// an execute bit. Destroying a writer writes nothing. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PObject.h"
#include "engine/Result.h"

class CPFileWriter : public CPObject {
 public:
  // `scrambled`: the file is written scrambled (the collected bytes stay plain).
  CPFileWriter(const std::string& path, bool scrambled);

  // Appends `length` bytes; a negative length appends nothing and gives E_FAIL.
  HRESULT Write(const void* data, int32_t length);
  // Appends 4 bytes, little-endian.
  HRESULT WriteInt(int32_t value);
  // Appends the length as a signed 32-bit integer, then the bytes, no NUL:
  // the layout CPFileReader::ReadString reads.
  HRESULT WriteString(const std::string& text);

  // Creates or replaces the file with the collected bytes: S_OK, or E_FAIL
  // (with a log line) when it cannot be written whole. Saving twice writes the
  // same bytes twice.
  HRESULT Save();

  const std::vector<uint8_t>& GetData() const { return m_data; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPFileWriter"; }

 private:
  std::string m_path;
  bool m_scrambled;
  std::vector<uint8_t> m_data;
};
