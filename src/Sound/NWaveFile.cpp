/*
 * Finds the format and sample data of a RIFF WAVE file and reads the samples in order.
 * ReadWaveLayout walks the chunks through an IWaveSource, so the same parsing runs on a file
 * descriptor or on bytes in memory, and ReadFormat decodes the fmt chunk it finds.
 * CNWaveFile::Open confines the game path, opens the file and parses it through a FileSource; on
 * success it keeps the descriptor, the format and the data bounds, which Read advances, ResetFile
 * restores and Close clears. Every read is a pread at an explicit offset.
 */
#include "Sound/NWaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/PLog.h"
#include "platform/PathResolver.h"

namespace {

uint16_t Get16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Get32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Succeeds only when all `count` bytes arrived, so a header or field cut off by the end of the
// source fails instead of being used.
bool ReadExactly(IWaveSource& source, uint64_t offset, void* destination, size_t count) {
  return source.ReadAt(offset, destination, count) == count;
}

// Reads the "fmt " chunk whose body starts at `body` and holds `size` bytes,
// all of them inside the file.
bool ReadFormat(IWaveSource& source, uint64_t body, uint32_t size, PWaveFormat& format,
                std::string& error) {
  if (size < 16) {
    error = "the fmt chunk is shorter than 16 bytes";
    return false;
  }
  uint8_t bytes[18] = {};
  // At most 18 bytes: the 16 fixed fields and the extra-byte count; a 16-byte chunk leaves the
  // last two bytes zero.
  if (!ReadExactly(source, body, bytes, std::min<uint32_t>(size, 18))) {
    error = "the fmt chunk is cut short";
    return false;
  }
  format.formatTag = Get16(bytes);
  format.channels = Get16(bytes + 2);
  format.samplesPerSec = Get32(bytes + 4);
  format.avgBytesPerSec = Get32(bytes + 8);
  format.blockAlign = Get16(bytes + 12);
  format.bitsPerSample = Get16(bytes + 14);
  format.extra.clear();
  // A format other than PCM may carry extra bytes after a 16-bit count; a
  // chunk of exactly 16 bytes carries none.
  if (format.formatTag == kWaveFormatPcm || size < 18) {
    return true;
  }
  const uint16_t extraCount = Get16(bytes + 16);
  // The extra bytes must fit after the 18 read: a 40-byte chunk allows up to 22.
  if (18u + extraCount > size) {
    error = "the extra format bytes run past the fmt chunk";
    return false;
  }
  format.extra.resize(extraCount);
  if (extraCount && !ReadExactly(source, body + 18, format.extra.data(), extraCount)) {
    error = "the fmt chunk is cut short";
    return false;
  }
  // The extensible format with the PCM sub-format and every bit of its
  // samples valid is plain PCM; the rules of tag 1 then decide. Other
  // sub-formats (float, ADPCM) keep their tag and are refused as before.
  static constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // The first two extra bytes are compared with bitsPerSample and the sub-format is matched at
  // extra offset 6; 22 extra bytes are needed for both.
  if (format.formatTag == kWaveFormatExtensible && format.extra.size() >= 22 &&
      std::memcmp(format.extra.data() + 6, kPcmSubFormat, sizeof(kPcmSubFormat)) == 0 &&
      Get16(format.extra.data()) == format.bitsPerSample) {
    format.formatTag = kWaveFormatPcm;
    format.extra.clear();
  }
  return true;
}

// Unbuffered reads at explicit offsets, so every read sees the file as it is.
size_t ReadFileAt(int descriptor, uint64_t offset, void* destination, size_t count) {
  // One pread may return fewer bytes than asked, so it repeats; end of file or an error stops it
  // and the short count is returned.
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(descriptor, static_cast<uint8_t*>(destination) + done, count - done,
                                static_cast<off_t>(offset + done));
    if (got <= 0) {
      break;
    }
    done += static_cast<size_t>(got);
  }
  return done;
}

class FileSource final : public IWaveSource {
 public:
  explicit FileSource(int descriptor) : m_descriptor(descriptor) {
    struct stat info;
    // A failed stat or an empty file leaves the size 0, so no chunk is searched and the layout is
    // refused.
    if (::fstat(m_descriptor, &info) == 0 && info.st_size > 0) {
      m_size = static_cast<uint64_t>(info.st_size);
    }
  }
  uint64_t Size() const override { return m_size; }
  size_t ReadAt(uint64_t offset, void* destination, size_t count) override {
    return ReadFileAt(m_descriptor, offset, destination, count);
  }

 private:
  int m_descriptor;
  uint64_t m_size = 0;
};

}  // namespace

size_t MemoryWaveSource::ReadAt(uint64_t offset, void* destination, size_t count) {
  // Example: size 100, offset 90, count 20 copies 10 bytes.
  if (offset >= m_size) {
    return 0;
  }
  count = std::min<size_t>(count, m_size - offset);
  std::memcpy(destination, m_data + offset, count);
  return count;
}

bool ReadWaveLayout(IWaveSource& source, WaveLayout& layout, std::string& error) {
  const uint64_t fileSize = source.Size();
  uint8_t header[12];
  if (!ReadExactly(source, 0, header, sizeof(header)) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  const uint32_t riffSize = Get32(header + 4);
  if (riffSize < 4) {
    error = "the RIFF chunk is too small";
    return false;
  }
  // Chunks are looked for inside the RIFF chunk as far as the file goes; a
  // chunk found there keeps all of its bytes that the file holds, even past the
  // end the RIFF header claims.
  const uint64_t end = std::min<uint64_t>(8ull + riffSize, fileSize);

  bool haveFormat = false;
  bool haveData = false;
  uint64_t position = 12;
  // Stops once both chunks are found, so later chunks, even broken ones, are never read; a second
  // fmt or data chunk is skipped like any other.
  while (position + 8 <= end && !(haveFormat && haveData)) {
    uint8_t chunk[8];
    if (!ReadExactly(source, position, chunk, sizeof(chunk))) {
      break;
    }
    const uint32_t size = Get32(chunk + 4);
    const uint64_t body = position + 8;
    if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
      // The chunk header lay inside the file, so body never exceeds the file size and the
      // subtraction cannot wrap. A chunk claiming 16 or more bytes with fewer present is refused
      // here; one claiming fewer than 16 is refused by ReadFormat.
      const uint64_t available = std::min<uint64_t>(size, fileSize - body);
      if (size >= 16 && available < 16) {
        error = "the fmt chunk is cut short";
        return false;
      }
      if (!ReadFormat(source, body, static_cast<uint32_t>(available), layout.format, error)) {
        return false;
      }
      haveFormat = true;
    } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
      layout.dataOffset = body;
      // Example: a data chunk claiming 1,000,000 bytes with 500 bytes after its header gets a size
      // of 500.
      layout.dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, fileSize - body));
      haveData = true;
    }
    // Odd sizes are padded by one byte: a 5-byte chunk at 12 puts the next header at 26. The sum
    // is 64-bit, so a huge claimed size moves past the end and ends the loop.
    position = body + size + (size & 1);
  }
  if (!haveFormat) {
    error = "there is no fmt chunk";
    return false;
  }
  if (!haveData) {
    error = "there is no data chunk";
    return false;
  }
  return true;
}

CNWaveFile::CNWaveFile() = default;

CNWaveFile::~CNWaveFile() {
  Close();
}

HRESULT CNWaveFile::Open(const char* fileName, const PWaveFormat* format, uint32_t mode) {
  (void)format;
  // Drops any file already open, so a failed Open leaves the reader closed.
  Close();
  if (!fileName || !*fileName || mode != 1) {
    return E_INVALIDARG;
  }
  const ConfinedPath confined = ConfineGamePath(fileName, PathUse::kRead);
  if (const char* refusal = DescribeRefusal(confined.verdict)) {
    CPLog::Instance().Write(0, "WAVE file %s refused: %s\n", fileName, refusal);
    return E_FAIL;
  }
  if (!confined.found) {
    CPLog::Instance().Write(0, "WAVE file not found: %s\n", fileName);
    return E_FAIL;
  }
  const int file = ::open(confined.disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    CPLog::Instance().Write(0, "WAVE file %s cannot be opened: %s\n", fileName,
                            std::strerror(errno));
    return E_FAIL;
  }
  FileSource source(file);
  WaveLayout layout;
  std::string error;
  // The descriptor is not yet in m_file, so it is closed here on failure; Close would not see it.
  if (!ReadWaveLayout(source, layout, error)) {
    ::close(file);
    CPLog::Instance().Write(0, "Malformed WAVE file %s: %s\n", fileName, error.c_str());
    return E_FAIL;
  }
  // Only now are members set, so every failure above leaves them as Close left them.
  m_file = file;
  m_format = std::make_unique<PWaveFormat>(std::move(layout.format));
  m_dataOffset = layout.dataOffset;
  m_dataSize = layout.dataSize;
  return ResetFile();
}

HRESULT CNWaveFile::ResetFile() {
  if (m_file < 0) {
    return E_FAIL;
  }
  m_position = m_dataOffset;
  m_remaining = m_dataSize;
  return S_OK;
}

HRESULT CNWaveFile::Read(uint8_t* destination, uint32_t count, uint32_t* read) {
  if (!destination || !read) {
    return E_INVALIDARG;
  }
  *read = 0;
  if (m_file < 0) {
    return E_FAIL;
  }
  // Clipping keeps reads inside the data chunk; at its end count becomes 0 and the call answers
  // S_OK with nothing read.
  count = std::min(count, m_remaining);
  const size_t got = ReadFileAt(m_file, m_position, destination, count);
  *read = static_cast<uint32_t>(got);
  m_position += got;
  // The position and remaining count advance by what came, so after a short read the next call
  // resumes at the first missing byte.
  m_remaining -= *read;
  return got == count ? S_OK : E_FAIL;
}

HRESULT CNWaveFile::Close() {
  if (m_file >= 0) {
    ::close(m_file);
    m_file = -1;
  }
  m_format.reset();
  m_dataOffset = 0;
  m_dataSize = 0;
  m_position = 0;
  m_remaining = 0;
  return S_OK;
}
