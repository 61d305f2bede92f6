// The sky's file readers: the demo sky as it loads, and malformed files that
// must fail to load with a log line instead of reading past their end.
#include <cctype>
#include <string>

#include "DynamicSky/SkyTextFile.h"
#include "SkyFixture.h"

namespace {

using SkyFileTest = SkyTest;

TEST_F(SkyFileTest, DemoSkyLoadsEverythingItNames) {
  auto sky = LoadSky("skyscape0.txt");
  EXPECT_FLOAT_EQ(sky->GetSpeed(), 4);
  ASSERT_EQ(sky->GetKeyframes().size(), 4u);
  EXPECT_EQ(sky->GetKeyframeIndex(), 1) << "noon";
  EXPECT_EQ(sky->GetBandCount(), 3);
  EXPECT_EQ(sky->GetRowsPerBand(), 8);
  EXPECT_EQ(sky->GetSkyLayers().size(), 2u);
  EXPECT_EQ(sky->GetWeatherList().GetStates().size(), 2u);
  EXPECT_NE(sky->GetCloudLayer("layer_fair.txt"), nullptr);
  EXPECT_NE(sky->GetCloudLayer("layer_overcast.txt"), nullptr);
  ASSERT_EQ(sky->GetActiveCloudLayers().size(), 1u);
  EXPECT_EQ(sky->GetActiveCloudLayers()[0], sky->GetCloudLayer("layer_fair.txt"));
  EXPECT_EQ(sky->GetActiveCloudLayers()[0]->GetCloudList().size(), 10u);
  EXPECT_EQ(sky->GetActiveCloudLayers()[0]->GetCloudList()[0]->GetParticles().size(), 20u);
  // Effects of the dome, its light pass, the clouds and the layers compiled.
  EXPECT_NE(sky->GetEffect(), nullptr);
  EXPECT_NE(sky->GetLightEffect(), nullptr);
  EXPECT_NE(sky->GetVolumeCloud().GetEffect(), nullptr);
  EXPECT_EQ(sky->GetSkyLayers()[0]->GetEffectIndex(), 1) << "the sun at noon";
  EXPECT_EQ(sky->GetSkyLayers()[1]->GetEffectIndex(), 0) << "the stars at noon";
  // Degrees stored as radians; the grey channel 3 stored as 2.
  EXPECT_NEAR(sky->GetKeyframes()[1].layerAngles[0], 90 * 0.017453292f, 1e-6);
  EXPECT_EQ(sky->GetKeyframes()[1].greyChannel, 2);
  EXPECT_EQ(sky->GetCurrent().fogColour, PVector3(170, 195, 225));
}

// The expected sizes follow from 64 slices: 17 rings of 65 vertices each (one more than the
// slices), and 16 bands of 64 quads at 6 indices each give 16 x 64 x 6 = 6144. The horizon normal
// expected below is the unit vector from the vertex (900, 0, -60) to the scene's origin: -900 /
// sqrt(900^2 + 60^2), about -0.998.
TEST_F(SkyFileTest, DomeGeometryOf64Slices) {
  Skyscape sky;
  sky.BuildDome(900, 64, PVector3(0, 0, -60), 0.6f);
  ASSERT_EQ(sky.GetSourceVertices().size(), 17u * 65u);
  EXPECT_EQ(sky.GetIndices().size(), 6144u);
  const CPVertex& horizon = sky.GetSourceVertices()[0];
  EXPECT_NEAR(horizon.x, 900, 1e-3);
  EXPECT_NEAR(horizon.z, -60, 1e-3);
  for (size_t i = 16 * 65; i < 17 * 65; ++i) {
    const CPVertex& v = sky.GetSourceVertices()[i];
    EXPECT_NEAR(v.x, 0, 1e-3);
    // The 0.6 scales the dome's height: 900 x 0.6 = 540, lowered by the centre's -60 to 480.
    EXPECT_NEAR(v.z, 900 * 0.6f - 60, 1e-3) << "the top ring is the zenith";
  }
  // Normals point inwards, to the centre of the scene.
  EXPECT_NEAR(horizon.nx, -900 / std::sqrt(900.0f * 900 + 60 * 60), 1e-5);
}

// The out-of-range start and the double flag are written into a copy of the demo sky, so every
// other value stays as in skyscape0.txt.
TEST_F(SkyFileTest, LoaderRules) {
  // A start index outside the keyframes starts at 0; a double flag doubles
  // the sun and ambient colours once.
  auto lines = Replace(Lines("skyscape0.txt"), "start", "start -1");
  // The trailing argument picks which line starting with the key word is replaced, rather than the
  // first.
  lines = Replace(lines, "double", "double 1", 1);
  Write("skyscape6.txt", lines);
  auto sky = LoadSky("skyscape6.txt");
  EXPECT_EQ(sky->GetKeyframeIndex(), 0);
  // 510, 500, 470 is twice 255, 250, 235: the doubling is applied once, not per keyframe pass.
  EXPECT_EQ(sky->GetKeyframes()[1].sunColour, PVector3(510, 500, 470));
  EXPECT_EQ(sky->GetKeyframes()[1].ambientColour, PVector3(220, 230, 250));
  EXPECT_EQ(sky->GetKeyframes()[1].cloudSunColour, PVector3(150, 150, 140));
}

TEST_F(SkyFileTest, DuplicateCloudLayerNamesKeepTheLater) {
  // The count goes to 3 so that the appended line is read as a third layer, naming layer_fair.txt
  // a second time.
  auto lines = Replace(Lines("skyscape0.txt"), "cloudlayers", "cloudlayers 3");
  lines.push_back("cloud layer_fair.txt");
  Write("skyscape7.txt", lines);
  auto sky = LoadSky("skyscape7.txt");
  // The first fair layer was replaced: the active one is the one the map holds.
  EXPECT_EQ(sky->GetActiveCloudLayers()[0], sky->GetCloudLayer("layer_fair.txt"));
}

// One way to break a demo data file: the edited copy is written back under the same name, so the
// full sky load reaches it through the files the sky names.
struct BrokenFile {
  const char* file;  // the demo file to change
  const char* key;
  const char* line;    // replaces the first line of the key word ("" removes it)
  const char* log;     // what the log says
  int occurrence = 0;  // which line of the key word
};

class BrokenSkyTest : public SkyTest, public ::testing::WithParamInterface<BrokenFile> {};

// Each case must leave no sky at all, even when the broken file is one the sky file only refers
// to, such as a weather, layer or cloud file.
TEST_P(BrokenSkyTest, FailsWithALogLineAndTheFrameHasNoSky) {
  const BrokenFile& broken = GetParam();
  Write(broken.file, Replace(Lines(broken.file), broken.key, broken.line, broken.occurrence));
  // Index 0 loads skyscape0.txt, the number being put into the file name as in the missing-file
  // test below.
  m_render->LoadSky(0);
  EXPECT_EQ(m_render->GetSky(), nullptr);
  EXPECT_TRUE(m_log.Contains(broken.log)) << m_log.Text();
  // The frame goes on: it clears to the fog colour and draws.
  Device()->ClearRecord();
  const uint32_t presents = Device()->PresentCount();
  m_render->RenderFrame();
  EXPECT_GE(Device()->FindCall("Clear 3"), 0);
  // Exactly one present per frame, with or without a sky.
  EXPECT_EQ(Device()->PresentCount(), presents + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSkyTest,
    ::testing::Values(
        BrokenFile{"skyscape0.txt", "slices", "slices 300", "dome slices"},
        BrokenFile{"skyscape0.txt", "slices", "slices 0", "dome slices"},
        BrokenFile{"skyscape0.txt", "bands", "bands 1", "band count"},
        BrokenFile{"skyscape0.txt", "slices", "slices 6", "band count"},
        BrokenFile{"skyscape0.txt", "keyframes", "keyframes 0", "keyframe count"},
        BrokenFile{"skyscape0.txt", "keyframes", "keyframes 9", "keyframe count"},
        BrokenFile{"skyscape0.txt", "keyframes", "keyframes -2", "keyframe count"},
        BrokenFile{"skyscape0.txt", "layers", "layers 999999", "sky layer count"},
        BrokenFile{"skyscape0.txt", "cloudlayers", "cloudlayers -1", "cloud layer count"},
        BrokenFile{"skyscape0.txt", "grey", "grey 4", "grey channel"},
        BrokenFile{"skyscape0.txt", "grey", "grey 0", "grey channel"},
        BrokenFile{"skyscape0.txt", "layerfx", "layerfx 2", "layer effect index"},
        BrokenFile{"skyscape0.txt", "textures", "textures 0", "layer texture count"},
        BrokenFile{"skyscape0.txt", "textures", "textures 80", "layer texture count"},
        BrokenFile{"skyscape0.txt", "weather", "weather nowhere.txt", "cannot be read"},
        BrokenFile{"weather0.txt", "states", "states 3", "weather state count"},
        BrokenFile{"weather0.txt", "states", "states 0", "no weather state"},
        BrokenFile{"weather0.txt", "layer", "layer cirrus.txt", "names no cloud layer"},
        BrokenFile{"layer_fair.txt", "clouds", "clouds 11", "cloud count"},
        BrokenFile{"layer_fair.txt", "wraphalf", "wraphalf 0", "wrap half size"},
        BrokenFile{"puff.txt", "cores", "cores 500", "core point count"},
        BrokenFile{"puff.txt", "particles", "particles 30", "particle count"},
        BrokenFile{"puff.txt", "core", "core 2", "core point index", 2},
        BrokenFile{"puff.txt", "core", "core -1", "core point index", 2},
        // Counts bounded before any arithmetic: 4 x 1073741825 - 4 wrapped to 0.
        BrokenFile{"skyscape0.txt", "bands", "bands 1073741825", "band count"},
        BrokenFile{"skyscape0.txt", "bands", "bands -2147483648", "band count"},
        BrokenFile{"skyscape0.txt", "grey", "grey -2147483648", "grey channel"},
        BrokenFile{"weather0.txt", "states", "states 1e3", "weather state count"},
        // Values are read whole, finite and within range.
        BrokenFile{"skyscape0.txt", "speed", "speed nan",
                   "\"skyscape0.txt\" is malformed: line 4: \"nan\" is not a number within range"},
        BrokenFile{"skyscape0.txt", "slices", "slices 64x", "\"64x\" is not a number"},
        BrokenFile{"skyscape0.txt", "radius", "radius 1e39", "\"1e39\" is not a number"},
        BrokenFile{"skyscape0.txt", "centre", "centre 0 0 1e10", "\"1e10\" is not a number"},
        BrokenFile{"skyscape0.txt", "bands", "bands 3.5", "\"3.5\" is not a number"},
        BrokenFile{"skyscape0.txt", "duration", "duration nan", "\"nan\" is not a number", 2},
        BrokenFile{"skyscape0.txt", "grey", "grey 99999999999", "\"99999999999\" is not"},
        BrokenFile{"skyscape0.txt", "band", "band 10 inf 10", "\"inf\" is not a number"},
        BrokenFile{"skyscape0.txt", "layerfx", "layerfx one", "\"one\" is not a number"},
        BrokenFile{"skyscape0.txt", "halfsize", "halfsize 1e12", "\"1e12\" is not a number"},
        BrokenFile{"weather0.txt", "probability", "probability nan", "\"nan\" is not a number"},
        BrokenFile{"layer_fair.txt", "speed", "speed inf", "\"inf\" is not a number"},
        BrokenFile{"layer_fair.txt", "offset", "offset 1e99 0 0", "\"1e99\" is not a number", 3},
        BrokenFile{"puff.txt", "cell", "cell x 0", "\"x\" is not a number", 4},
        BrokenFile{"puff.txt", "size", "size nan 1", "\"nan\" is not a number"},
        // Times a state or a fade divides by must be above 0.
        BrokenFile{"weather0.txt", "transition", "transition 0", "transition time is not above 0"},
        BrokenFile{"weather0.txt", "transition", "transition -5", "transition time is not above"},
        BrokenFile{"weather0.txt", "base", "base 0", "base duration is not above 0", 1},
        BrokenFile{"weather0.txt", "base", "base -60", "base duration is not above 0"},
        BrokenFile{"weather0.txt", "spread", "spread 1.5", "spread is not within 0 and 1"},
        BrokenFile{"weather0.txt", "spread", "spread -0.1", "spread is not within 0 and 1"},
        BrokenFile{"puff.txt", "outer", "outer 0", "a fade time is not above 0"},
        BrokenFile{"puff.txt", "inner", "inner -12", "a fade time is not above 0"}),
    [](const ::testing::TestParamInfo<BrokenFile>& info) {
      // The file and the line put in, as a test name: "puff_core_minus1".
      const std::string file = info.param.file;
      // An empty replacement line removes the key's line, so the name says "removed" instead of
      // being empty.
      const std::string line = *info.param.line ? info.param.line : "removed";
      // The name starts with the file's stem, the part before its first dot: "layer_fair.txt"
      // gives "layer_fair_".
      std::string name = file.substr(0, file.find('.')) + '_';
      // Letters and digits are kept, each minus sign becomes "minus", and any other run of
      // characters becomes one underscore: "spread -0.1" gives "spread_minus0_1", and "weather
      // nowhere.txt" gives "weather_nowhere_txt".
      for (const char c : line) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          name += c;
        } else if (c == '-') {
          name += "minus";
        } else if (name.back() != '_') {
          name += '_';
        }
      }
      return name;
    });

// LoadSky(42) reads skyscape42.txt, which does not exist: the failure is a log line and a null
// sky, not a crash.
TEST_F(SkyFileTest, MissingSkyFileIsNoSky) {
  m_render->LoadSky(42);
  EXPECT_EQ(m_render->GetSky(), nullptr);
  EXPECT_TRUE(m_log.Contains("\"skyscape42.txt\" cannot be read")) << m_log.Text();
}

// The second argument of Load scales positions and sizes by 2: pos 10 0 4 becomes 20 0 8, and the
// size 3 4 becomes half extents of 6 and 8, so r = sqrt(6^2 + 8^2) = 10.
TEST_F(SkyFileTest, CloudDescription) {
  // Fewer than eight value lines leave the missing ones at 0; the extents
  // come from the particles' positions and sizes.
  TempDir::WriteFile("data/Clouds/short.txt",
                     "cores 1\ncore 0 0 0\nparticles 2\n"
                     "pos 10 0 4\ncell 1 2\nangle 0.5\ncore 0\nsize 3 4\n"
                     "pos -2 0 -6\ncell 9 -1\nangle 0\ncore 0\nsize 1 1\n"
                     "outer 12\ninner 6\nbright 200\n");
  CloudDesc cloud;
  ASSERT_TRUE(cloud.Load("short.txt", 2, 0));
  ASSERT_EQ(cloud.GetParticles().size(), 2u);
  const CloudParticle& p = cloud.GetParticles()[0];
  EXPECT_EQ(p.position, PVector3(20, 0, 8));
  EXPECT_EQ(p.column, 1);
  EXPECT_EQ(p.row, 2);
  EXPECT_FLOAT_EQ(p.halfWidth, 6);
  // The cell 9 -1 is held inside the atlas: the column 9 becomes 3 and the row -1 becomes 0.
  EXPECT_EQ(cloud.GetParticles()[1].column, 3) << "atlas cells are kept inside the atlas";
  EXPECT_EQ(cloud.GetParticles()[1].row, 0);
  // The normal is stored with unit length.
  EXPECT_NEAR(Vec3Length(p.normal), 1, 1e-6);
  // r = 10 for the first particle: x reaches 30, z reaches 18; the second's
  // r = sqrt(8) takes z to -12 - 2.83.
  EXPECT_NEAR(cloud.GetRadius(), 30, 1e-4);
  EXPECT_NEAR(cloud.GetHalfHeight(), 9, 1e-4);
  // The fade times and the brightness are read as written, not scaled by the factor 2 that scales
  // positions and sizes.
  EXPECT_FLOAT_EQ(cloud.GetOuterFadeTime(), 12);
  EXPECT_FLOAT_EQ(cloud.GetInnerFadeTime(), 6);
  EXPECT_FLOAT_EQ(cloud.GetBrightness(), 200);

  CloudDesc missing;
  // A missing file loads as an empty cloud and returns true, while a malformed one returns false,
  // as the cloud tests show for levels of "inf".
  EXPECT_TRUE(missing.Load("absent.txt", 1, 0)) << "a missing cloud file is an empty cloud";
  EXPECT_TRUE(missing.GetParticles().empty());
}

// A sky file saved as UTF-16 is refused by its name in the clouds' folder.
TEST_F(SkyFileTest, AUtf16FileIsNamedInTheLog) {
  // The two leading bytes are the UTF-16 little-endian byte-order mark; the log names the file
  // under Data\Clouds even though only its bare name is given.
  SkyTextFile file;
  const std::string utf16("\xFF\xFEk\0 \0", 6);
  file.SetText("skyscape7.txt", utf16.data(), utf16.size());
  // A refused text leaves no lines to read.
  EXPECT_EQ(file.LinesLeft(), 0u);
  EXPECT_TRUE(m_log.Contains("Data\\Clouds\\skyscape7.txt is UTF-16 text")) << m_log.Text();
}

TEST_F(SkyFileTest, ValuesAndCounts) {
  SkyTextFile file;
  // Each reader call takes the next line and skips its key word: "two words" is one quoted value,
  // and the x after it is never read, because the next call moves on to the count line.
  const std::string text = "a 1 2 3\nb \"two words\" x\ncount 2\none 1\ntwo 2\n";
  file.SetText("test.txt", text.data(), text.size());
  EXPECT_EQ(file.Vector(), PVector3(1, 2, 3));
  EXPECT_EQ(file.Name(), "two words");
  int count = -1;
  // The count 2 lies within 1 and 10, so it is taken and written out.
  EXPECT_TRUE(file.TakeCount(1, 10, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(file.Integer(), 1);
  EXPECT_EQ(file.Integer(), 2);
  // Reads past the last line give 0 and the zero vector instead of failing.
  EXPECT_EQ(file.Integer(), 0) << "past the end reads 0";
  EXPECT_EQ(file.Vector(), PVector3());
  const std::string big = "count 2000000000\nx\n";
  file.SetText("big.txt", big.data(), big.size());
  // 2000000000 is above 1 << 30, 1073741824: the count is refused, and the output is set to 0
  // rather than left at its old value of 2.
  EXPECT_FALSE(file.TakeCount(1, 1 << 30, &count));
  EXPECT_EQ(count, 0);
}

}  // namespace
