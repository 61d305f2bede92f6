/*
 * Loads one data file's bytes into m_data and serves sequential little-endian reads from them.
 * Load resets all state, confines the lower-cased path, and tries the disk file first. It then
 * tries every pack archive that lists the file's pack key, in g_PackArchives order, until one
 * delivers. LoadFromDisk and LoadFromPack fill m_data and unscramble it. Read, ReadInt, ReadFloat
 * and ReadString move m_position forward and set the sticky m_error when a read overruns the
 * bytes.
 */
#include "engine/files/PFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PLog.h"
#include "platform/PathResolver.h"

namespace {

// Sizes are 32-bit signed in every format of the game.
constexpr uint64_t kMaxFileSize = std::numeric_limits<int32_t>::max();

// Closes its handle on scope exit, so every early return in Load and LoadFromPack releases the
// file. Copying is deleted so that fclose runs once.
class File {
 public:
  explicit File(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (m_file) {
      std::fclose(m_file);
    }
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  FILE* Get() const { return m_file; }

 private:
  FILE* m_file;
};

}  // namespace

CPFileReader::CPFileReader(const std::string& path, bool scrambled)
    : m_path(path), m_scrambled(scrambled) {
  // The lower-cased path is what both ConfineGamePath and MakePackKey receive.
  ToLower(m_path);
}

HRESULT CPFileReader::Load() {
  m_data.clear();
  m_position = 0;
  m_error = false;
  m_missing = false;
  m_problem.clear();

  const ConfinedPath confined = ConfineGamePath(m_path, PathUse::kRead);
  if (const char* refusal = DescribeRefusal(confined.verdict)) {
    m_problem = refusal;
    CPLog::Instance().Write(0, "Refused to read %s: %s\n", m_path.c_str(), refusal);
    return E_FAIL;
  }
  int openError = 0;
  if (confined.found) {
    // A disk file that exists but does not open leaves the search to the packs.
    File file(confined.disk);
    if (file.Get()) {
      return LoadFromDisk(file.Get());
    }
    // errno is saved at once, before the pack search can change it. If no pack delivers, this open
    // failure is reported instead of marking the file missing.
    openError = errno;
  }
  const std::string key = MakePackKey(m_path);
  for (const CPPackArchive& archive : g_PackArchives) {
    auto it = archive.entries.find(key);
    if (it == archive.entries.end()) {
      continue;
    }
    // A pack that lists the file but cannot deliver it leaves the search to the
    // next one that lists it.
    if (LoadFromPack(archive, it->second)) {
      CPEventCounts::Count("pack.read");
      return S_OK;
    }
    CPLog::Instance().Write(0, "Cannot read %s from %s\n", m_path.c_str(), archive.path.c_str());
  }
  if (openError != 0) {
    m_problem = std::strerror(openError);
    CPLog::Instance().Write(0, "Cannot open %s: %s\n", m_path.c_str(), m_problem.c_str());
  } else {
    // Only a file with no disk match and no delivering pack counts as missing, and that case is
    // not logged.
    m_missing = true;
  }
  return E_FAIL;
}

HRESULT CPFileReader::LoadFromDisk(FILE* file) {
  // Cleared so that ReportReadError can tell a system error from a short read that set none.
  errno = 0;
  if (fseeko(file, 0, SEEK_END) != 0) {
    return ReportReadError();
  }
  const off_t length = ftello(file);
  if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) {
    return ReportReadError();
  }
  if (static_cast<uint64_t>(length) > kMaxFileSize) {
    m_problem = "it is too large to load";
    CPLog::Instance().Write(0, "File %s is too large to load\n", m_path.c_str());
    return E_FAIL;
  }
  m_data.resize(static_cast<size_t>(length));
  const size_t got = std::fread(m_data.data(), 1, m_data.size(), file);
  const bool whole = got == m_data.size();
  // m_data is cut to the bytes actually read before the whole-read check.
  m_data.resize(got);
  if (m_scrambled) {
    UnscrambleBuffer(m_data);
  }
  return whole ? S_OK : ReportReadError();
}

HRESULT CPFileReader::ReportReadError() {
  m_problem = errno != 0 ? std::strerror(errno) : "it changed while it was read";
  CPLog::Instance().Write(0, "Cannot read %s: %s\n", m_path.c_str(), m_problem.c_str());
  return E_FAIL;
}

bool CPFileReader::LoadFromPack(const CPPackArchive& archive, const PackEntry& entry) {
  File file(archive.diskPath);
  if (!file.Get() || entry.size > kMaxFileSize ||
      fseeko(file.Get(), static_cast<off_t>(entry.offset), SEEK_SET) != 0) {
    return false;
  }
  m_data.resize(entry.size);
  if (std::fread(m_data.data(), 1, m_data.size(), file.Get()) != m_data.size()) {
    // Cleared so a failing pack leaves no partial bytes before the next pack is tried.
    m_data.clear();
    return false;
  }
  UnscrambleBuffer(m_data);
  return true;
}

HRESULT CPFileReader::Read(void* destination, uint32_t length) {
  // The min keeps the subtraction from wrapping when the position lies past the end. With 10 bytes
  // at position 8, a 4-byte read finds 2 available: it gives zeros, moves the position to 10 and
  // sets the error.
  const size_t available = m_data.size() - std::min(m_position, m_data.size());
  if (length > available) {
    // A value cut short is worthless: hand out zeros instead of a part of it.
    std::memset(destination, 0, length);
    m_position = m_data.size();
    m_error = true;
    return E_FAIL;
  }
  if (length > 0) {
    std::memcpy(destination, m_data.data() + m_position, length);
  }
  m_position += length;
  return S_OK;
}

int32_t CPFileReader::ReadInt() {
  uint8_t bytes[4];
  // Read's result is ignored: after an overrun the bytes are zeros, so the value is 0 and only
  // HasError tells. Bytes 01 02 00 00 give 513.
  Read(bytes, 4);
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

float CPFileReader::ReadFloat() {
  // Copies the integer's bits unchanged into the float.
  const uint32_t bits = static_cast<uint32_t>(ReadInt());
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

std::string CPFileReader::ReadString() {
  const int32_t length = ReadInt();
  const size_t available = m_data.size() - std::min(m_position, m_data.size());
  // Checked against the bytes that remain after the length itself. A length of 5 over "ab\0cd"
  // gives "ab" and moves the position by 5.
  if (length < 0 || static_cast<size_t>(length) > available) {
    m_position = m_data.size();
    m_error = true;
    return std::string();
  }
  const char* start = reinterpret_cast<const char*>(m_data.data() + m_position);
  m_position += static_cast<size_t>(length);
  return std::string(start, strnlen(start, static_cast<size_t>(length)));
}
