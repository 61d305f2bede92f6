// Reads one whole data file into memory, from the disk or from a pack archive.
//
// Load looks on the disk first (through the path resolver, so "Data\Sky.TGA"
// finds "data/sky.tga"), then in the mounted pack archives, highest pack number
// first. A path from data that is absolute or holds "..", or that a symbolic
// link leads out of the game directory, is refused as the scripts' file
// functions refuse it (ConfineGamePath). The bytes are then handed out whole
// (GetData, GetSize) or read in sequence as little-endian integers, floats and
// length-prefixed strings.
//
// Reads never leave the loaded bytes: a read past the end yields zeros (an
// empty string), moves the position to the end and sets a sticky error that
// HasError reports, so a loader can read its whole layout and check once.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/PObject.h"
#include "engine/Result.h"
#include "engine/files/PPackArchive.h"

class CPFileReader : public CPObject {
 public:
  // `path` is lower-cased at once. `scrambled`: a file read from the disk is
  // unscrambled after reading (pack entries always are).
  CPFileReader(const std::string& path, bool scrambled);

  // Reads the file again: S_OK, or E_FAIL with no bytes when it is neither on
  // the disk nor in a pack (IsMissing), or when it is refused or cannot be
  // read whole, which is logged with the reason (a path or link leading out
  // of the game directory, the system's error). Resets the position and the
  // error.
  HRESULT Load();
  // After a failed Load: true when the file is neither on the disk nor in a
  // pack, false when it was there but refused or unreadable.
  bool IsMissing() const { return m_missing; }
  // After a failed Load of a file that is there: why it failed, as logged
  // ("Too many open files", "it changed while it was read"); empty otherwise.
  const std::string& GetProblem() const { return m_problem; }

  // The loaded bytes; valid until the next Load or the reader's destruction.
  const uint8_t* GetData() const { return m_data.data(); }
  // Number of loaded bytes (this reader's answer to CPObject::GetSize).
  uint32_t GetSize() const override { return static_cast<uint32_t>(m_data.size()); }
  const char* GetClassName() const override { return "CPFileReader"; }

  // Copies `length` bytes to `destination` and advances. When fewer remain:
  // `length` zeros, the position moves to the end, the error is set and the
  // result is E_FAIL.
  HRESULT Read(void* destination, uint32_t length);
  // The next 4 bytes as a little-endian signed integer.
  int32_t ReadInt();
  // The next 4 bytes as an IEEE float.
  float ReadFloat();
  // A signed 32-bit length n, then n bytes; the text stops at the first NUL
  // among them but the position moves past all n. A negative n or one beyond
  // the end gives "" and sets the error.
  std::string ReadString();

  // Whether the position is at or beyond the end of the loaded bytes.
  bool AtEnd() const { return m_position >= m_data.size(); }
  // True once any read ran past the end (sticky until the next Load).
  bool HasError() const { return m_error; }
  uint32_t GetPosition() const { return static_cast<uint32_t>(m_position); }
  const std::string& GetPath() const { return m_path; }

 private:
  // Reads the whole of an open disk file.
  HRESULT LoadFromDisk(FILE* file);
  // Logs the system's error of a failed read, keeps it as the problem and
  // answers E_FAIL.
  HRESULT ReportReadError();
  bool LoadFromPack(const CPPackArchive& archive, const PackEntry& entry);

  std::string m_path;
  bool m_scrambled;
  std::vector<uint8_t> m_data;
  size_t m_position = 0;
  bool m_error = false;
  bool m_missing = false;
  std::string m_problem;
};
