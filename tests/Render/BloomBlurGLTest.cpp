// The glow's blur reads the texels it reaches point-sampled and weights them
// itself rather than through filtered reads between two texels: on noise,
// the picture it draws is the one the filtered reads drew, within a level,
// the texels at the target's edges included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../platform/gfx/GLDeviceScene.h"
#include "platform/gfx/Image.h"
#include "support/BuildPaths.h"
#include "support/GLTestWindow.h"

namespace {

// The blur as it was drawn before, through filtered reads at 2.5 x the
// offsets of a 9-tap Gaussian in 5 reads.
constexpr const char* kFilteredBlur = R"(parameter texture tex0
parameter texture tex1
parameter texture tex2
parameter float threshold 0.6
parameter float strength 3.0

glsl fragment bright_rows
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
vec3 bright(vec2 uv) {
  return max(texture(tex0, uv).rgb - vec3(threshold), vec3(0.0));
}
void main() {
  vec2 step = vec2(2.5 * mud_Target.x, 0.0);
  vec3 sum = bright(mud_vTex0) * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (bright(mud_vTex0 + step * offsets[i]) + bright(mud_vTex0 - step * offsets[i])) *
           weights[i];
  }
  mud_FragColor = vec4(sum * strength, 1.0);
}
end

glsl fragment columns
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
vec3 blur() {
  vec2 step = vec2(0.0, 2.5 * mud_Target.y);
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (texture(tex0, mud_vTex0 + step * offsets[i]).rgb +
            texture(tex0, mud_vTex0 - step * offsets[i]).rgb) * weights[i];
  }
  return sum;
}
void main() {
  mud_FragColor = vec4(blur(), 1.0);
}
end

glsl fragment columns_trail
const float offsets[3] = float[](0.0, 1.3846154, 3.2307692);
const float weights[3] = float[](0.2270270, 0.3162162, 0.0702703);
void main() {
  vec2 step = vec2(0.0, 2.5 * mud_Target.y);
  vec3 sum = texture(tex0, mud_vTex0).rgb * weights[0];
  for (int i = 1; i < 3; ++i) {
    sum += (texture(tex0, mud_vTex0 + step * offsets[i]).rgb +
            texture(tex0, mud_vTex0 - step * offsets[i]).rgb) * weights[i];
  }
  vec4 over = texture(tex1, mud_vTex0);
  vec3 trail = max(over.rgb - (1.0 - over.a) * texture(tex2, mud_vTex0).rgb, vec3(0.0));
  mud_FragColor = vec4(sum + trail, over.a);
}
end

technique glow
  pass rows
    fragment bright_rows
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    sampler 0 minfilter linear
    sampler 0 magfilter linear

technique columns
  pass columns
    fragment columns
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    sampler 0 minfilter linear
    sampler 0 magfilter linear

technique columns_trail
  pass columns
    fragment columns_trail
    sampler 0 addressu clamp
    sampler 0 addressv clamp
    sampler 0 minfilter linear
    sampler 0 magfilter linear
    sampler 1 minfilter point
    sampler 1 magfilter point
    sampler 2 minfilter point
    sampler 2 magfilter point
)";

// Reads the named effect from SourceDataDir()/Effects into one string. If the file does not open,
// nothing is streamed, so the result is empty.
std::string DemoBlurEffect(const char* name) {
  std::ifstream file(std::string(SourceDataDir()) + "/Effects/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The vertex layout behind kBlurVertexFvf: a pre-transformed position with its reciprocal w, one
// packed diffuse colour and one u, v pair. DrawPrimitiveUP gets only sizeof(BlurVertex) as the
// stride, so the field order must follow the FVF's order.
struct BlurVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// The texture-count field, shifted into place, declares one coordinate set, the u, v of
// BlurVertex.
constexpr uint32_t kBlurVertexFvf = FVF_XYZRHW | FVF_DIFFUSE | (1 << FVF_TEXCOUNT_SHIFT);

// Each case draws kFilteredBlur's technique and the demo file's technique, then compares the two
// pictures. The names can differ, as in the bloom2.fx case, where the filtered columns pass is set
// against the demo's glow.
struct BlurCase {
  const char* file;           // the demo effect
  const char* technique;      // the filtered blur's technique
  const char* demoTechnique;  // the demo effect's
};

// The test fills m_noise before any Blur call, and each Blur binds the same three textures, so
// both pictures come from identical inputs.
class BloomBlurGLTest : public GLDeviceTest, public testing::WithParamInterface<BlurCase> {
 protected:
  // Noise over the whole range, so that about four texels in ten pass the
  // glow's threshold, and a random alpha.
  std::unique_ptr<IGfxTexture> Noise(uint32_t seed) {
    // One level of 4 bytes per texel, every byte filled from the generator below, alpha included.
    PImage image;
    image.levelCount = 1;
    image.levels.resize(1);
    PImageLevel& level = image.levels[0];
    level.width = kWidth;
    level.height = kHeight;
    level.pixels.resize(size_t(level.width) * level.height * 4);
    // Each byte advances a 32-bit linear congruential step, wrapping through unsigned overflow,
    // and keeps the top 8 bits. A given seed always yields the same texture, so a failure repeats
    // from run to run.
    for (uint8_t& byte : level.pixels) {
      seed = seed * 1664525u + 1013904223u;
      byte = uint8_t(seed >> 24);
    }
    std::unique_ptr<IGfxTexture> texture;
    // EXPECT rather than ASSERT, since the method returns a value. On failure the texture stays
    // null, and the test's ASSERT_TRUE stops there.
    EXPECT_EQ(m_device->CreateTexture(image, &texture), kGfxOk);
    return texture;
  }

  // The technique's pass drawn over a target of the back buffer's size from
  // the three noise textures; the target's pixels.
  std::vector<uint32_t> Blur(const std::string& text, const char* technique) {
    // If the effect cannot be built, Blur returns no pixels, and the test's size assertion rejects
    // the empty vector.
    std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, text.c_str(), "blur.fx");
    if (!effect) {
      return {};
    }
    // Walks the valid techniques in order and keeps the last whose name matches. If none matches,
    // found stays -1 and the EXPECT below reports the name.
    int32_t found = -1;
    for (int32_t t = effect->FindNextValidTechnique(-1); t >= 0;
         t = effect->FindNextValidTechnique(t)) {
      if (effect->GetTechniqueName(uint32_t(t)) == technique) {
        found = t;
      }
    }
    EXPECT_GE(found, 0) << technique;
    effect->SetTechnique(found);
    std::unique_ptr<IGfxTexture> target;
    EXPECT_EQ(m_device->CreateRenderTarget(kWidth, kHeight, &target), kGfxOk);
    m_device->SetRenderTarget(target.get());
    m_device->BeginScene();
    // No depth test, no lighting and no culling, so the full-target quad is drawn whichever way it
    // winds.
    m_device->SetRenderState(PRenderState::ZEnable, 0);
    m_device->SetRenderState(PRenderState::Lighting, 0);
    m_device->SetRenderState(PRenderState::CullMode, CULL_NONE);
    uint32_t passes = 0;
    // Begin reports how many passes the technique has, and each pass below draws the same quad
    // into the same target.
    EXPECT_EQ(effect->Begin(&passes), kGfxOk);
    const char* names[] = {"tex0", "tex1", "tex2"};
    for (size_t i = 0; i < std::size(names); ++i) {
      effect->SetTexture(effect->GetParameterByName(names[i]), m_noise[i].get());
    }
    // Pre-transformed corners sit half a pixel up and left, so the texel centres of u, v 0..1 fall
    // on pixel centres, texel i under pixel i, edges included.
    const float right = float(kWidth) - 0.5f;
    const float bottom = float(kHeight) - 0.5f;
    // Strip order right-top, right-bottom, left-top, left-bottom: two triangles covering the
    // target.
    const BlurVertex quad[4] = {
        {right, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
        {right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1},
        {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
        {-0.5f, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1},
    };
    m_device->SetFVF(kBlurVertexFvf);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      EXPECT_EQ(effect->BeginPass(pass), kGfxOk);
      m_device->DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad, sizeof(BlurVertex));
      effect->EndPass();
    }
    effect->End();
    m_device->EndScene();
    // Read while the target is still bound, before SetRenderTarget(nullptr) restores the default.
    const std::vector<uint32_t> pixels = ReadBackBuffer(*m_device, kWidth, kHeight);
    m_device->SetRenderTarget(nullptr);
    return pixels;
  }

  std::unique_ptr<IGfxTexture> m_noise[3];
};

// The test name comes from the filtered technique, which is distinct in each of the three cases,
// as the suite needs unique names.
INSTANTIATE_TEST_SUITE_P(Passes, BloomBlurGLTest,
                         testing::Values(BlurCase{"bloom.fx", "glow", "glow"},
                                         BlurCase{"bloom2.fx", "columns", "glow"},
                                         BlurCase{"bloom2.fx", "columns_trail", "columns_trail"}),
                         [](const testing::TestParamInfo<BlurCase>& info) {
                           return std::string(info.param.technique);
                         });

TEST_P(BloomBlurGLTest, TexelReadsDrawWhatFilteredReadsDrew) {
  // Seeds 7, 8 and 9 give three different noises for tex0, tex1 and tex2.
  for (uint32_t i = 0; i < 3; ++i) {
    m_noise[i] = Noise(7 + i);
    ASSERT_TRUE(m_noise[i]);
  }
  const std::vector<uint32_t> filtered = Blur(kFilteredBlur, GetParam().technique);
  const std::vector<uint32_t> texels =
      Blur(DemoBlurEffect(GetParam().file), GetParam().demoTechnique);
  // The filtered picture must cover the whole target before a pixel-by-pixel comparison means
  // anything.
  ASSERT_EQ(filtered.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(texels.size(), filtered.size());
  int worst = 0;
  int bright = 0;
  // Compares all four bytes of each pixel separately, and worst keeps the largest single-byte
  // difference anywhere.
  for (size_t p = 0; p < texels.size(); ++p) {
    for (int shift : {0, 8, 16, 24}) {
      const int a = int(filtered[p] >> shift & 0xFF);
      const int b = int(texels[p] >> shift & 0xFF);
      worst = std::max(worst, std::abs(a - b));
      // Counts the lower three bytes of the filtered picture that exceed 32. With N pixels, the
      // EXPECT below needs more than N of these 3N bytes lit, so two dark pictures cannot pass by
      // matching.
      bright += shift < 24 && a > 32;
    }
  }
  // One level of difference per byte is allowed for rounding between the two ways of reading.
  EXPECT_LE(worst, 1);
  EXPECT_GT(bright, int(texels.size())) << "the noise makes a glow to compare";
}

}  // namespace
