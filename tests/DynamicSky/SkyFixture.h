// A renderer started on the null device, the demo sky's files copied into a
// temporary game directory, and helpers that write variants of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/Skyscape.h"
#include "Render/PBaseCamera.h"
#include "Render/PDevice.h"
#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "platform/Random.h"
#include "platform/gfx/NullDevice.h"
#include "support/BuildPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

// Reads the file as bytes; a file that cannot be opened gives an empty string, not an error.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SkyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Settings = CPSettings();
    g_SunPosition = PVector3();
    g_SkyView = PMatrix();
    g_SkyViewInverse = PMatrix();
    // Seeding with 1 makes every test start from the same random sequence.
    SRand(1);
    // The factory stores the system it creates in m_system, which stays null until the factory
    // runs, so Device() depends on it having run.
    SetGfxSystemFactory([this] {
      auto system = std::make_unique<CNullGfxSystem>();
      m_system = system.get();
      return system;
    });
    // Copies every file of the source Clouds and Effects folders into the temporary data folder,
    // so tests can rewrite them without touching the sources.
    for (const char* folder : {"Clouds", "Effects"}) {
      const std::filesystem::path source = std::filesystem::path(SourceDataDir()) / folder;
      for (const auto& entry : std::filesystem::directory_iterator(source)) {
        TempDir::WriteFile("data/" + std::string(folder) + "/" + entry.path().filename().string(),
                           ReadText(entry.path()));
      }
    }
    m_render = std::make_unique<CPRender>();
    // A failed start ends SetUp here, before the dynamic sky is registered.
    ASSERT_TRUE(m_render->Start());
    RegisterDynamicSky();
  }

  void TearDown() override {
    // The renderer is destroyed before the factories are cleared, and the settings are reset so
    // none carry into the next test.
    m_render.reset();
    CPRender::SetSkyFactory(nullptr);
    SetGfxSystemFactory(nullptr);
    g_Settings = CPSettings();
  }

  CNullDevice* Device() const { return m_system->lastDevice; }

  // The demo file's lines.
  static std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    // Reads the source data, not the temporary copy, so earlier Write calls do not change what it
    // returns.
    std::istringstream in(ReadText(std::filesystem::path(SourceDataDir()) / "Clouds" / name));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  // Writes the lines as "Data\Clouds\<name>".
  static void Write(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
      // Every line gets "\n", so the written file ends with a newline even if the source's last
      // line had none.
      text += line + "\n";
    }
    TempDir::WriteFile("data/Clouds/" + name, text);
  }
  // The demo file with the first line starting with `key` (as its key word)
  // replaced by `line` (or removed when `line` is empty).
  static std::vector<std::string> Replace(std::vector<std::string> lines, const std::string& key,
                                          const std::string& line, int occurrence = 0) {
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line matches only if it begins with the key and a space, so "layer" skips "layers 2".
      // Each match counts occurrence down: with occurrence 1, the first "layer" line is passed and
      // the second is replaced.
      if (lines[i].rfind(key + " ", 0) == 0 && occurrence-- == 0) {
        if (line.empty()) {
          lines.erase(lines.begin() + ptrdiff_t(i));
        } else {
          lines[i] = line;
        }
        return lines;
      }
    }
    // If no line matches, the test fails but the lines still come back unchanged.
    ADD_FAILURE() << "no line " << key;
    return lines;
  }

  std::unique_ptr<Skyscape> LoadSky(const std::string& name, bool expectLoaded = true) {
    auto sky = std::make_unique<Skyscape>();
    // On a mismatch the captured log is printed to explain the failure; the sky is returned either
    // way.
    EXPECT_EQ(sky->Load(name), expectLoaded) << m_log.Text();
    return sky;
  }

  TempDir m_dir;
  LogCapture m_log;
  CNullGfxSystem* m_system = nullptr;
  std::unique_ptr<CPRender> m_render;
};
