#include "engine/files/PFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/PLog.h"
#include "engine/files/PPackArchive.h"
#include "platform/PathResolver.h"

namespace {

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Why a confined path gives no place to write a file, or null when it does.
const char* WhyNotWritable(const ConfinedPath& confined) {
  if (const char* refusal = DescribeRefusal(confined.verdict)) {
    return refusal;
  }
  if (!confined.found) {
    struct stat info;
    if (stat(confined.disk.c_str(), &info) != 0) {
      return "its directory does not exist";
    }
    return S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
  }
  if (confined.real.empty()) {
    return "a link leads to a folder that does not exist";
  }
  return nullptr;
}

// Makes a rename in the directory of `path` last through a crash or a power
// cut: the new name is on the disk once the directory is.
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
}

// Writes `bytes` to a fresh file beside `target` and renames it over `target`.
bool ReplaceFile(const std::string& target, const std::vector<uint8_t>& bytes, std::string& error) {
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The old file's permissions stay, but no file the game writes can be run.
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 0666);
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  if (!ok) {
    error = std::strerror(errno);
  }
  if (::close(fd) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    std::remove(temporary.c_str());
  } else {
    SyncDirectoryOf(target);
  }
  return ok;
}

}  // namespace

CPFileWriter::CPFileWriter(const std::string& path, bool scrambled)
    : m_path(path), m_scrambled(scrambled) {}

HRESULT CPFileWriter::Write(const void* data, int32_t length) {
  if (length < 0) {
    return E_FAIL;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_data.insert(m_data.end(), bytes, bytes + length);
  return S_OK;
}

HRESULT CPFileWriter::WriteInt(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  return Write(bytes, 4);
}

HRESULT CPFileWriter::WriteString(const std::string& text) {
  if (text.size() > INT32_MAX) {
    return E_FAIL;
  }
  WriteInt(static_cast<int32_t>(text.size()));
  return Write(text.data(), static_cast<int32_t>(text.size()));
}

HRESULT CPFileWriter::Save() {
  // A linked file stays linked: its target is replaced.
  const ConfinedPath confined = ConfineGamePath(m_path, PathUse::kWrite);
  if (const char* reason = WhyNotWritable(confined)) {
    CPLog::Instance().Write(0, "Cannot write %s: %s\n", m_path.c_str(), reason);
    return E_FAIL;
  }
  std::vector<uint8_t> bytes = m_data;
  if (m_scrambled) {
    ScrambleBuffer(bytes);
  }
  std::string error;
  if (!ReplaceFile(confined.real, bytes, error)) {
    CPLog::Instance().Write(0, "Cannot write %s: %s\n", m_path.c_str(), error.c_str());
    return E_FAIL;
  }
  return S_OK;
}
