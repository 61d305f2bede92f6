// A fresh temporary directory that is the current directory while the object
// lives, as the game's own directory is: tests create "data/..." files in it and
// read them with the game's relative Windows paths. Removed with everything in
// it afterwards, and the previous current directory is restored.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/PLog.h"

class TempDir {
 public:
  TempDir() : m_previous(std::filesystem::current_path()) {
    // The log opens "log.txt" in the current directory on its first write: let
    // that be the test's own directory, not one that is about to be removed.
    CPLog::Instance().Write(0, "%s", "");
    std::string pattern = (std::filesystem::temp_directory_path() / "mudtest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    std::filesystem::current_path(m_path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }

  // Writes a file (relative to the directory, "/" separators), creating the
  // directories on its way.
  static void WriteFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path(relative);
    if (path.has_parent_path()) {
      std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
  }

  // The bytes of a file, or "" when it does not open.
  static std::string ReadFile(const std::string& relative) {
    std::ifstream in(relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_path;
};
