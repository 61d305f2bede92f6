/*
 * Tests how CPEffectManager turns an effect spec into a cached CPEffect on the null device. It
 * covers reuse per spec, separate pooled ",shared" effects, the simple.fx fallback for missing
 * files, and error.fx then a built-in effect for broken ones. It also checks logging, texture and
 * time handles, shared scene parameters, cache removal and texture binding. The fixture writes
 * simple.fx and error.fx before each test, and Get records each returned effect so that TearDown
 * can delete it.
 */
#include "Render/PEffect.h"

#include <gtest/gtest.h>

#include <set>

#include "Render/PTexture.h"
#include "support/LogCapture.h"
#include "support/NullDeviceScope.h"
#include "support/TempDir.h"

namespace {

// The smallest effect that compiles: one technique with one pass.
const char kPlain[] = "technique t\n  pass p\n";
// Its technique name, "simple", lets tests see that the missing-file fallback was used.
const char kSimple[] = "// simple\ntechnique simple\n  pass p\n";
// The technique name "fromfile" tells the error.fx on disk apart from the built-in error effect,
// whose technique is "error".
const char kError[] = "technique fromfile\n  pass p\n";

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir::WriteFile("data/effects/simple.fx", kSimple);
    TempDir::WriteFile("data/effects/error.fx", kError);
  }
  void TearDown() override {
    // Effects live for ever in the game; here each test frees its own.
    for (CPEffect* effect : m_made) {
      delete effect;
    }
  }
  // Every effect the manager hands out passes through here. Because m_made is a set, an effect
  // returned for several specs is deleted only once.
  CPSmartPtr<CPEffect> Get(const std::string& spec) {
    CPSmartPtr<CPEffect> effect = m_manager.GetEffect(spec);
    m_made.insert(effect.Get());
    return effect;
  }
  // Counts the device calls recorded under the given call text, e.g. "CreateEffect glass.fx
  // pooled".
  size_t Compiles(const std::string& call) const { return m_device.device->CountCalls(call); }

  TempDir m_dir;
  LogCapture m_log;
  NullDeviceScope m_device;
  CPEffectManager m_manager;
  // Effects to delete in TearDown, which runs before the manager and device members are destroyed.
  std::set<CPEffect*> m_made;
};

}  // namespace

TEST_F(EffectTest, EachSpecLoadsOnceAndSharedIsASeparateEffect) {
  TempDir::WriteFile("data/effects/glass.fx", kPlain);
  auto first = Get("glass.fx");
  auto again = Get("glass.fx");
  auto shared = Get("glass.fx,shared");
  EXPECT_EQ(first.Get(), again.Get());
  EXPECT_NE(first.Get(), shared.Get());
  // Three requests but not three compiles: "again" comes from the cache, and the ",shared" spec
  // adds the one pooled compile.
  EXPECT_EQ(Compiles("CreateEffect glass.fx"), 2u);
  EXPECT_EQ(Compiles("CreateEffect glass.fx pooled"), 1u);
  EXPECT_EQ(shared->GetKey(), "glass.fx,shared");
  EXPECT_STREQ(first->GetClassName(), "CPEffect - glass.fx");
  // The first ",shared" effect becomes the manager's shared effect.
  EXPECT_EQ(m_manager.GetSharedEffect(), shared->GetEffect());
  // Mixed case of the file name on the disk is found; the spec stays the key.
  TempDir::WriteFile("data/effects/Chrome.FX", kPlain);
  EXPECT_EQ(Get("chrome.fx")->GetKey(), "chrome.fx");
  EXPECT_EQ(Compiles("CreateEffect chrome.fx"), 1u);
}

TEST_F(EffectTest, MissingFileCompilesSimpleFxUnderTheRequestedKey) {
  auto effect = Get("nothere.fx,shared");
  EXPECT_EQ(effect->GetKey(), "nothere.fx,shared");
  ASSERT_NE(effect->GetEffect(), nullptr);
  EXPECT_EQ(effect->GetEffect()->GetTechniqueName(0), "simple");
  EXPECT_EQ(Compiles("CreateEffect simple.fx"), 1u) << "compiled without the pool";
  // The spec asked for ",shared", but the fallback was compiled without the pool, so no shared
  // effect is set.
  EXPECT_EQ(m_manager.GetSharedEffect(), nullptr);
  EXPECT_FALSE(m_log.Contains("DXError")) << "a missing file is not reported";
}

TEST_F(EffectTest, BrokenFilesFallBackToErrorFxOnceWithTheirMessagesLogged) {
  struct Case {
    const char* file;
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"parse.fx", "technique t\n  pass p\n    zenable perhaps\n", "parse.fx: line 3: bad value"},
      {"shader.fx", "glsl fragment f\n#error no\nend\ntechnique t\npass p\nfragment f\n",
       "shader.fx: technique 't'"},
      {"empty.fx", "", "empty.fx: no technique"},
  };
  for (const Case& c : cases) {
    m_log.Clear();
    TempDir::WriteFile(std::string("data/effects/") + c.file, c.text);
    auto effect = Get(c.file);
    // The key is error.fx's, not the requested file's, and the technique "fromfile" shows the disk
    // copy of error.fx was used.
    EXPECT_EQ(effect->GetKey(), "error.fx") << c.file;
    ASSERT_NE(effect->GetEffect(), nullptr);
    EXPECT_EQ(effect->GetEffect()->GetTechniqueName(0), "fromfile");
    EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("DXError if Render\\PEffect")) << m_log.Text();
    // The failed spec is not tried again.
    const size_t calls = m_device.device->Calls().size();
    EXPECT_EQ(Get(c.file).Get(), effect.Get());
    EXPECT_EQ(m_device.device->Calls().size(), calls);
  }
}

// Techniques that do not compile are skipped quietly when a later one does.
TEST_F(EffectTest, AnEffectThatCompiledLogsNoCompilerMessages) {
  TempDir::WriteFile("data/effects/later.fx",
                     "glsl fragment f\n#error no\nend\n"
                     "technique broken\npass p\nfragment f\n"
                     "technique plain\npass p\n");
  auto effect = Get("later.fx");
  EXPECT_EQ(effect->GetKey(), "later.fx");
  ASSERT_NE(effect->GetEffect(), nullptr);
  // The selected technique must be a valid index before its name is read. The first technique
  // fails, so "plain" is expected.
  const int current = effect->GetEffect()->GetCurrentTechnique();
  ASSERT_GE(current, 0);
  EXPECT_EQ(effect->GetEffect()->GetTechniqueName(current), "plain");
  // Neither the failed technique's name nor a DXError line reaches the log.
  EXPECT_FALSE(m_log.Contains("broken")) << m_log.Text();
  EXPECT_FALSE(m_log.Contains("DXError")) << m_log.Text();
}

// Both files are unreadable as effects. The key is still "error.fx", but the technique "error"
// comes from the built-in effect, not from the file.
TEST_F(EffectTest, WithoutUsableFilesTheBuiltInErrorEffectIsUsed) {
  TempDir::WriteFile("data/effects/error.fx", "this is not an effect\n");
  TempDir::WriteFile("data/effects/bad.fx", "neither is this\n");
  auto effect = Get("bad.fx");
  EXPECT_EQ(effect->GetKey(), "error.fx");
  ASSERT_NE(effect->GetEffect(), nullptr);
  EXPECT_EQ(effect->GetEffect()->GetTechniqueName(0), "error");
  EXPECT_GE(effect->GetEffect()->GetCurrentTechnique(), 0);
}

// gap.fx has tex0 and tex2 but no tex1, so only tex0 gets a handle. The time parameter is still
// found.
TEST_F(EffectTest, TextureHandlesStopAtTheFirstGap) {
  TempDir::WriteFile("data/effects/gap.fx",
                     "parameter texture tex0\nparameter texture tex2\nparameter float time\n"
                     "technique t\npass p\n");
  TempDir::WriteFile("data/effects/two.fx",
                     "parameter texture tex0\nparameter texturecube tex1\ntechnique t\npass p\n");
  auto gap = Get("gap.fx");
  EXPECT_EQ(gap->GetTextureHandles().size(), 1u);
  EXPECT_NE(gap->GetTimeHandle(), kNoParameter);
  // A texturecube input counts as a texture handle as well.
  auto two = Get("two.fx");
  EXPECT_EQ(two->GetTextureHandles().size(), 2u);
  EXPECT_EQ(two->GetTimeHandle(), kNoParameter);
}

TEST_F(EffectTest, FirstSharedEffectKeepsProvidingTheSceneHandles) {
  TempDir::WriteFile("data/effects/a.fx", kPlain);
  TempDir::WriteFile("data/effects/b.fx", kPlain);
  auto unshared = Get("a.fx");
  EXPECT_EQ(m_manager.GetSharedEffect(), nullptr);
  // Only the first pooled effect becomes the shared one; b.fx,shared does not replace it.
  auto first = Get("a.fx,shared");
  auto second = Get("b.fx,shared");
  ASSERT_EQ(m_manager.GetSharedEffect(), first->GetEffect());
  for (int i = 0; i < SHARED_PARAMETER_COUNT; ++i) {
    EXPECT_NE(m_manager.GetSharedHandle(ESharedParameter(i)), kNoParameter) << i;
  }
  // A value set through the shared effect reaches every pooled effect.
  IGfxEffect* shared = m_manager.GetSharedEffect();
  shared->SetVector(m_manager.GetSharedHandle(SHARED_CAMERA_POSITION), PVector4(1, 2, 3, 1));
  PVector4 seen;
  second->GetEffect()->GetVector(second->GetEffect()->GetParameterByName("g_vCameraPos"), &seen);
  EXPECT_EQ(seen, PVector4(1, 2, 3, 1));
  // The unshared effect was compiled outside the pool and has no such parameter at all.
  EXPECT_EQ(unshared->GetEffect()->GetParameterByName("g_vCameraPos"), kNoParameter);
}

TEST_F(EffectTest, DestroyedEffectsLeaveTheCache) {
  // The file is broken, so the effect is the error.fx fallback.
  TempDir::WriteFile("data/effects/gone.fx", "broken\n");
  auto effect = Get("gone.fx");
  EXPECT_EQ(effect->GetKey(), "error.fx");
  CPEffect* raw = effect.Get();
  effect = nullptr;
  // Removed from m_made so that TearDown does not delete it a second time.
  m_made.erase(raw);
  delete raw;
  // A count of zero means no cache entry, whether under the requested spec or under error.fx,
  // still points at the deleted effect.
  EXPECT_EQ(m_manager.GetEffectCount(), 0u);
}

TEST_F(EffectTest, SetTexturesBindsTheBlockInOrder) {
  TempDir::WriteFile("data/effects/three.fx",
                     "parameter texture tex0\nparameter texture tex1\nparameter texture tex2\n"
                     "technique t\npass p\n");
  CPTextureManager textures;
  auto effect = Get("three.fx");
  // Two textures for three inputs: the third keeps what it held.
  IGfxEffect* fx = effect->GetEffect();
  auto held = textures.GetTexture("video");
  auto block = textures.GetTextureBlock({"missing1.tga", "missing2.tga,cube"});
  // A distinct pointer value put into tex2 to show whether SetTextures overwrites it; with two
  // textures for three inputs it must not.
  auto marker = reinterpret_cast<IGfxTexture*>(0x1);
  fx->SetTexture(fx->GetParameterByName("tex2"), marker);
  effect->SetTextures(block.Get());
  EXPECT_EQ(fx->GetTexture(fx->GetParameterByName("tex0")), nullptr) << "no error.tga on disk";
  // The ",cube" entry binds its cube texture, not a 2D one.
  EXPECT_EQ(fx->GetTexture(fx->GetParameterByName("tex1")), block->GetTexture(1)->GetCubeTexture());
  EXPECT_NE(block->GetTexture(1)->GetCubeTexture(), nullptr);
  EXPECT_EQ(fx->GetTexture(fx->GetParameterByName("tex2")), marker);
  // tex2 is cleared so that the marker value is no longer bound once the test ends.
  fx->SetTexture(fx->GetParameterByName("tex2"), nullptr);
  (void)held;
}
