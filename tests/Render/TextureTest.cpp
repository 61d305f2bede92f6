/*
 * Checks how CPTextureManager turns a spec string into a texture. A spec is a file name followed
 * by comma-separated options such as nomip, cube and low. The tests cover caching per spec,
 * fallback to the error textures, the texlod and DXT5 settings, and shared texture blocks.
 * Everything runs on a null device, whose recorded calls let a test count CreateTexture calls.
 * SetUp writes the test images under data/textures and resets g_Settings. The fixture records
 * every texture and block it is handed and deletes them itself in TearDown, leaving out the two
 * video textures the manager registers in advance.
 */
#include "Render/PTexture.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/PConfig.h"
#include "platform/gfx/ImageWriter.h"
#include "support/LogCapture.h"
#include "support/NullDeviceScope.h"
#include "support/TempDir.h"
#include "support/TextureFiles.h"

namespace {

// Each of the six faces is a single size by size RGBA level filled with its own face index, so the
// faces differ. The result is encoded as DDS.
std::vector<uint8_t> CubeDds(uint32_t size) {
  PImage image;
  image.faceCount = 6;
  image.levelCount = 1;
  for (int face = 0; face < 6; ++face) {
    PImageLevel level;
    level.width = level.height = size;
    level.pixels.assign(size_t(size) * size * 4, uint8_t(face));
    image.levels.push_back(level);
  }
  return EncodeDds(image);
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // error.tga must exist for the fallback tests. odd.tga has a 5 by 3 size that is not a power
    // of two.
    TempDir::WriteFile("data/textures/error.tga", SolidTga(8, 8, 0xC8C8C8C8));
    TempDir::WriteFile("data/textures/wall.tga", SolidTga(16, 16, 0xC8C8C8C8));
    TempDir::WriteFile("data/textures/odd.tga", SolidTga(5, 3, 0xC8C8C8C8));
    TempDir::WriteFile("data/textures/sky.dds", CubeDds(4));
    g_Settings = CPSettings();
  }
  void TearDown() override {
    g_Settings = CPSettings();
    // The DXT5 flag is a global, so clearing it keeps one test's setting from reaching the others.
    g_DXT5Supported = false;
    // Blocks are deleted before the textures they list.
    for (CPTextureBlock* block : m_blocks) {
      delete block;
    }
    for (CPTexture* texture : m_made) {
      delete texture;
    }
  }
  CPSmartPtr<CPTexture> Get(const std::string& spec) {
    CPSmartPtr<CPTexture> texture = m_manager.GetTexture(spec);
    // The video textures are pre-registered by the manager and are not recorded, so TearDown does
    // not delete them.
    if (spec != "video" && spec != "video1") {
      m_made.insert(texture.Get());
    }
    return texture;
  }
  CPSmartPtr<CPTextureBlock> Block(const std::vector<std::string>& specs) {
    CPSmartPtr<CPTextureBlock> block = m_manager.GetTextureBlock(specs);
    for (const auto& texture : block->GetTextures()) {
      m_made.insert(texture.Get());
    }
    // A block may list the video textures. They are taken back out of m_made so that TearDown
    // leaves them alone.
    m_made.erase(m_manager.GetTexture("video").Get());
    m_made.erase(m_manager.GetTexture("video1").Get());
    m_blocks.insert(block.Get());
    return block;
  }
  // Counts texture creations on the null device. Tests use it to prove that a repeated spec reuses
  // its texture instead of loading again.
  size_t Creations() const { return m_device.device->CountCalls("CreateTexture"); }

  TempDir m_dir;
  LogCapture m_log;
  NullDeviceScope m_device;
  CPTextureManager m_manager;
  std::set<CPTexture*> m_made;
  std::set<CPTextureBlock*> m_blocks;
};

}  // namespace

TEST_F(TextureTest, EachSpecLoadsOnceAndOptionsMakeSeparateTextures) {
  auto plain = Get("wall.tga");
  EXPECT_EQ(Get("wall.tga").Get(), plain.Get());
  auto nomip = Get("wall.tga,nomip");
  EXPECT_NE(nomip.Get(), plain.Get());
  EXPECT_EQ(Creations(), 2u);
  // A 16 by 16 image with full mips has five levels: 16, 8, 4, 2 and 1.
  EXPECT_EQ(plain->GetTexture()->GetLevelCount(), 5u);
  EXPECT_EQ(nomip->GetTexture()->GetLevelCount(), 1u);
  EXPECT_EQ(plain->GetWidth(), 16);
  EXPECT_STREQ(plain->GetClassName(), "CPTexture - wall.tga");
  // Sizes are rounded up to powers of two as the image is stretched.
  auto odd = Get("odd.tga");
  EXPECT_EQ(odd->GetWidth(), 8);
  EXPECT_EQ(odd->GetHeight(), 4);
}

TEST_F(TextureTest, VideoTexturesArePreRegisteredAndEmpty) {
  auto video = Get("video");
  EXPECT_EQ(video->GetAnyTexture(), nullptr);
  EXPECT_EQ(Get("video1")->GetAnyTexture(), nullptr);
  EXPECT_NE(Get("video1").Get(), video.Get());
  EXPECT_EQ(Creations(), 0u);
}

TEST_F(TextureTest, CubeMaps) {
  auto sky = Get("sky.dds,cube");
  EXPECT_TRUE(sky->IsCube());
  EXPECT_EQ(sky->GetTexture(), nullptr);
  ASSERT_NE(sky->GetCubeTexture(), nullptr);
  // The 4 by 4 cube gets three levels (4, 2 and 1), while nomip keeps one.
  EXPECT_EQ(sky->GetCubeTexture()->GetLevelCount(), 3u);
  auto both = Get("sky.dds,nomip,cube");
  EXPECT_EQ(both->GetCubeTexture()->GetLevelCount(), 1u);
  // The same file as a flat texture gives its first face.
  EXPECT_FALSE(Get("sky.dds")->IsCube());
}

TEST_F(TextureTest, FailuresFallBackToErrorTgaOrTheErrorCube) {
  struct Case {
    const char* spec;
    bool cube;
    bool reported;
  };
  // A three-byte file is too short to be a whole image, so loading it fails and is reported.
  TempDir::WriteFile("data/textures/broken.tga", std::string("\x00\x00\x02", 3));
  const Case cases[] = {
      {"missing.tga", false, false},
      {"broken.tga", false, true},
      {"missing.dds,cube", true, false},
      {"wall.tga,cube", true, true},  // a flat picture is no cube map
  };
  for (const Case& c : cases) {
    m_log.Clear();
    auto texture = Get(c.spec);
    EXPECT_EQ(texture->IsCube(), c.cube) << c.spec;
    EXPECT_NE(texture->GetAnyTexture(), nullptr) << c.spec;
    EXPECT_EQ(texture->GetKey(), c.cube ? "error cube" : "error.tga") << c.spec;
    // A missing file falls back silently. A file that exists but cannot be used is logged.
    EXPECT_EQ(m_log.Contains("DXError if Render\\PTexture"), c.reported) << c.spec << m_log.Text();
    const size_t created = Creations();
    // The fallback is cached under the failed spec. The second lookup returns it without another
    // device texture.
    EXPECT_EQ(Get(c.spec).Get(), texture.Get()) << "a failed spec is not tried again";
    EXPECT_EQ(Creations(), created);
  }
}

TEST_F(TextureTest, WithoutErrorTgaTheFallbackHasNoImage) {
  // With error.tga gone, the fallback keeps its key but has no image behind it.
  std::filesystem::remove("data/textures/error.tga");
  auto texture = Get("missing.tga");
  EXPECT_EQ(texture->GetAnyTexture(), nullptr);
  EXPECT_EQ(texture->GetKey(), "error.tga");
}

TEST_F(TextureTest, TexLodAppliesOnlyToFlatTexturesWithMips) {
  // A texlod of 2 reaches the mipped flat texture only. The nomip texture and the cube stay at
  // level 0.
  g_Settings.texlod = 2;
  EXPECT_EQ(Get("wall.tga")->GetTexture()->GetLOD(), 2u);
  EXPECT_EQ(Get("wall.tga,nomip")->GetTexture()->GetLOD(), 0u);
  EXPECT_EQ(Get("sky.dds,cube")->GetCubeTexture()->GetLOD(), 0u);
  // -1 also gives level 0.
  g_Settings.texlod = -1;
  EXPECT_EQ(Get("odd.tga")->GetTexture()->GetLOD(), 0u);
  // Below -1 the value is passed on: as an unsigned level it is past the last
  // one, and the device keeps to its least detailed level.
  g_Settings.texlod = -2;
  IGfxTexture* low = Get("wall.tga,low")->GetTexture();
  EXPECT_EQ(low->GetLOD(), low->GetLevelCount() - 1);
}

TEST_F(TextureTest, Dxt5WhenTheDeviceAsksForIt) {
  g_DXT5Supported = true;
  Get("wall.tga");
  // FindCall returns a non-negative index when a matching call was recorded. Here that is a 16 by
  // 16 texture with five levels in DXT5 format.
  EXPECT_GE(m_device.device->FindCall("CreateTexture 16 16 5 dxt5"), 0);
}

// Blocks are keyed by the ordered list of specs, so the same specs in another order make another
// block, and the empty list is shared like any other.
TEST_F(TextureTest, EqualListsShareOneBlock) {
  auto ab = Block({"wall.tga", "odd.tga"});
  EXPECT_EQ(Block({"wall.tga", "odd.tga"}).Get(), ab.Get());
  auto ba = Block({"odd.tga", "wall.tga"});
  EXPECT_NE(ba.Get(), ab.Get());
  auto empty = Block({});
  EXPECT_EQ(Block({}).Get(), empty.Get());
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(ab->GetTexture(1), Get("odd.tga").Get());
  EXPECT_EQ(ab->GetTexture(2), nullptr);
  // Different specs that fell back to the same error texture are still
  // different textures, so different blocks.
  EXPECT_NE(Block({"nothing1.tga"}).Get(), Block({"nothing2.tga"}).Get());
  // The five blocks are ab, ba, empty, nothing1 and nothing2.
  EXPECT_EQ(m_manager.GetBlockCount(), 5u);
  CPTextureBlock* raw = ba.Get();
  // Releasing the smart pointer does not free the block. The test deletes it itself and takes it
  // out of m_blocks so TearDown does not delete it again. The manager's count then drops to 4.
  ba = nullptr;
  m_blocks.erase(raw);
  delete raw;
  EXPECT_EQ(m_manager.GetBlockCount(), 4u);
}
