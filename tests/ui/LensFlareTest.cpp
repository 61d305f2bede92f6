// The lens flare: its sprites read from the flare file, placed on the line
// from the sun through the screen's centre, faded in and out by frames, and
// files that give no sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "UiStage.h"
#include "engine/PGlobalTimer.h"
#include "ui/PLensFlare.h"

namespace {

// k = 50 and k = 100 sprites of 64 x 64 units (96 pixels at 640 x 480), a
// colour written signed and unsigned, and a line that ends early.
const std::string kFlare =
    "// texture k sx sy colour W H U V\n"
    "flare.tga\t50\t1\t1\t-1\t64\t64\t128\t0\n"
    "other.tga\t100\t1\t1\t4278255360\t64\t64\t0\t0\n"
    "flare.tga\t0\t0.5\n";

class LensFlareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_FrameTime = 1.0f / 60;
    PImageLevel texture;
    texture.width = 4;
    texture.height = 4;
    texture.pixels.assign(4 * 4 * 4, 0xFF);
    TempDir::WriteFile("Data/Textures/flare.tga", EncodeTga(texture, true, false));
  }
  void TearDown() override { g_FrameTime = 0; }

  CPLensFlare& Make(const std::string& text) {
    m_flare = std::make_unique<CPLensFlare>();
    m_flare->LoadFlareText("lensflare2", 198, text.data(), text.size(), "lensflare2.int");
    return *m_flare;
  }
  const std::vector<CPVertex>& Vertices() const { return m_flare->GetMesh()->GetLocalVertices(); }

  UiStage m_stage;
  std::unique_ptr<CPLensFlare> m_flare;
};

}  // namespace

TEST_F(LensFlareTest, SpritesLieOnTheLineFromTheSunThroughTheCentre) {
  CPLensFlare& flare = Make(kFlare);
  ASSERT_EQ(flare.GetRecords().size(), 3u);
  ASSERT_EQ(flare.GetElements().size(), 3u);
  CPMaterial* material = flare.GetMesh()->GetMaterial().Get();
  ASSERT_TRUE(material);
  EXPECT_EQ(material->GetOrder(), 398);
  EXPECT_EQ(material->GetTextures()->GetTexture(0)->GetKey(), "flare.tga");
  EXPECT_FALSE(flare.GetScript());
  EXPECT_FALSE(flare.GetCursor());

  flare.SetSun(100, 100);
  flare.SetShown(true);
  flare.Update();
  // k = 50: 96 x 96 pixels centred on the screen's centre; k = 100: at the
  // point mirrored through the centre.
  const CPWindow& centre = *flare.GetElements()[0];
  EXPECT_EQ(centre.GetName(), "0");
  EXPECT_EQ(centre.GetX(), 272);
  EXPECT_EQ(centre.GetY(), 192);
  EXPECT_EQ(flare.GetElements()[1]->GetX(), 492);
  EXPECT_EQ(flare.GetElements()[1]->GetY(), 332);

  // Drawn quads: position, size and the texture square of U = 128, V = 0,
  // W = H = 64 in a 512 x 512 texture.
  ASSERT_GE(Vertices().size(), 8u);
  EXPECT_EQ(Vertices()[0].x, 272);
  EXPECT_EQ(Vertices()[0].y, 192);
  EXPECT_EQ(Vertices()[2].x, 272 + 96);
  EXPECT_EQ(Vertices()[2].y, 192 + 96);
  EXPECT_FLOAT_EQ(Vertices()[0].tu0, 0.25f);
  EXPECT_FLOAT_EQ(Vertices()[0].tv0, 0.0f);
  EXPECT_FLOAT_EQ(Vertices()[2].tu0, 0.375f);
  EXPECT_FLOAT_EQ(Vertices()[2].tv0, 0.125f);

  // The line that ended early reads its missing numbers as 0: no size.
  EXPECT_EQ(flare.GetRecords()[2].a, 0);
  EXPECT_FLOAT_EQ(flare.GetRecords()[2].sx, 0.5f);
  EXPECT_EQ(flare.GetRecords()[2].halfWidth, 0);
}

TEST_F(LensFlareTest, SpritesKeepTheirColourAndTakeTheFlaresOpacity) {
  CPLensFlare& flare = Make(kFlare);
  EXPECT_EQ(flare.GetRecords()[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(flare.GetRecords()[1].colour, 0xFF00FF00u);

  flare.SetShown(true);
  int frames = 0;
  uint32_t lastAlpha = 0;
  while (flare.GetAlpha() < 255 && frames < 600) {
    flare.Update();
    ++frames;
    const uint32_t alpha = Vertices()[4].diffuse >> 24;
    EXPECT_GE(alpha, lastAlpha) << "frame " << frames;
    lastAlpha = alpha;
  }
  EXPECT_GT(frames, 1) << "the flare fades in over frames";
  EXPECT_EQ(flare.GetAlpha(), 255);
  for (int i = 0; i < 10; ++i) {
    flare.Update();
  }
  EXPECT_EQ(flare.GetAlpha(), 255);
  EXPECT_EQ(Vertices()[4].diffuse, 0xFF00FF00u);
  EXPECT_EQ(Vertices()[0].diffuse, 0xFFFFFFFFu);

  // The sun leaves the view: the flare fades out and stays, transparent.
  flare.SetShown(false);
  flare.Update();
  EXPECT_LT(flare.GetAlpha(), 255);
  for (int i = 0; i < 600 && flare.GetAlpha() > 0; ++i) {
    flare.Update();
  }
  EXPECT_EQ(flare.GetAlpha(), 0);
  EXPECT_EQ(Vertices()[4].diffuse, 0x0000FF00u);
  EXPECT_EQ(flare.GetElements().size(), 3u);
}

TEST_F(LensFlareTest, FilesWithoutSpritesGiveAFlareThatDrawsNothing) {
  // The material takes the first line's texture: with no line there is none
  // to read, and the flare has nothing to draw.
  for (const std::string& text : {std::string(), std::string("// nothing here\n\n")}) {
    CPLensFlare& flare = Make(text);
    EXPECT_TRUE(flare.GetRecords().empty());
    EXPECT_TRUE(flare.GetElements().empty());
    EXPECT_FALSE(flare.GetMesh()->GetMaterial());
    flare.SetShown(true);
    flare.Update();
    EXPECT_TRUE(Vertices().empty());
    EXPECT_NE(m_stage.Log().Text().find("lensflare2.int holds no sprite"), std::string::npos);
  }
  CPLensFlare missing;
  EXPECT_FALSE(missing.Load("no_such_flare", 198));
  EXPECT_TRUE(missing.GetElements().empty());
  missing.Update();
  EXPECT_NE(m_stage.Log().Text().find("no_such_flare.int cannot be read"), std::string::npos);
}

TEST_F(LensFlareTest, HugeNumbersStayBounded) {
  const std::string text =
      "flare.tga\t2147483647\t1e30\t-1e30\t99999999999999999999\t2147483647\t-2147483647\t7\t7\n"
      "flare.tga\t0\t0\t0\t-1\t64\t64\t5\t5\n";
  CPLensFlare& flare = Make(text);
  flare.SetSun(639, 0);
  flare.SetShown(true);
  flare.Update();
  ASSERT_EQ(flare.GetElements().size(), 2u);
  const CPWindow& sprite = *flare.GetElements()[0];
  EXPECT_TRUE(std::isfinite(sprite.GetX()));
  EXPECT_TRUE(std::isfinite(sprite.GetY()));
  for (const CPVertex& vertex : Vertices()) {
    EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.tu0) &&
                std::isfinite(vertex.tv0));
  }
}
