// RIFF WAVE files: the reader the sounds are filled from.
//
// A file is "RIFF", its size, "WAVE", then chunks of a four-character id, a
// 32-bit little-endian size and the bytes, each padded to an even size. The
// first "fmt " chunk (at least 16 bytes) gives the format, the first "data"
// chunk the samples; any other chunk is skipped. PCM takes the first 16 bytes
// of "fmt " with no extra bytes; any other format tag reads a 16-bit count and
// that many extra bytes, which must lie inside the chunk.
//
// Sizes are never trusted beyond the file: a "data" chunk that claims more
// bytes than the file holds is cut to the bytes present, so a lying header
// cannot make the sound allocate more than the file's size. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Result.h"
#include "platform/audio/AudioTypes.h"

// Where a WAVE layout is read from: a file, or memory for the fuzz target.
class IWaveSource {
 public:
  virtual ~IWaveSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to `count` bytes from `offset`; answers how many were copied.
  virtual size_t ReadAt(uint64_t offset, void* destination, size_t count) = 0;
};

// A WAVE file held in memory (not copied: the bytes must outlive the source).
class MemoryWaveSource final : public IWaveSource {
 public:
  MemoryWaveSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint64_t Size() const override { return m_size; }
  size_t ReadAt(uint64_t offset, void* destination, size_t count) override;

 private:
  const uint8_t* m_data;
  size_t m_size;
};

struct WaveLayout {
  PWaveFormat format;
  // Byte offset of the first sample and the number of sample bytes present.
  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
};

// Reads the chunk layout. False, with a reason in `error`, for a file that is
// not a RIFF WAVE file or whose "fmt " or "data" chunk is missing or broken.
bool ReadWaveLayout(IWaveSource& source, WaveLayout& layout, std::string& error);

// One open WAVE file, read in sequence from its first sample byte.
class CNWaveFile {
 public:
  CNWaveFile();
  ~CNWaveFile();
  CNWaveFile(const CNWaveFile&) = delete;
  CNWaveFile& operator=(const CNWaveFile&) = delete;

  // Opens a game path ("Data\Sounds\x.wav") from the disk for reading; mode 1,
  // the only one, reads; `format` is not used when reading. S_OK; E_INVALIDARG
  // without a name or with another mode; E_FAIL, with a log line, when the file
  // is missing, refused by the path rules or malformed.
  HRESULT Open(const char* fileName, const PWaveFormat* format, uint32_t mode);
  // The size of the sample data in bytes; 0 when not open.
  uint32_t GetSize() const { return m_dataSize; }
  // The file's format; null when not open.
  const PWaveFormat* GetFormat() const { return m_format.get(); }
  // Goes back to the first sample byte.
  HRESULT ResetFile();
  // Reads up to `count` bytes, never past the sample data, and answers in
  // `read` how many came. E_INVALIDARG without a destination or `read`; E_FAIL
  // when the file yields fewer bytes than remain in the data (`read` then
  // holds what did come).
  HRESULT Read(uint8_t* destination, uint32_t count, uint32_t* read);
  HRESULT Close();

 private:
  std::unique_ptr<PWaveFormat> m_format;
  // The open file's descriptor, or -1.
  int m_file = -1;
  uint64_t m_dataOffset = 0;
  uint32_t m_dataSize = 0;
  // The next byte to read, and the sample bytes not yet read.
  uint64_t m_position = 0;
  uint32_t m_remaining = 0;
};
