// The post passes read texels point-sampled where filtered reads cost more:
// the glow's blur reads the texels it reaches and weights them itself rather
// than through filtered reads between two texels, and the motion blur reads
// the previous picture's texel under the pixel. On noise, each pass draws the
// picture the filtered reads drew, within a level, the texels at the
// target's edges included.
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

// The passes as they were drawn before, through filtered reads: the blur at
// 2.5 x the offsets of a 9-tap Gaussian in 5 reads, the motion blur's three
// reads of the previous picture all filtered.
constexpr const char* kFilteredReads = R"(parameter texture tex0
parameter texture tex1
parameter texture tex2
parameter float threshold 0.6
parameter float strength 3.0
parameter float SpeedRatio 0
parameter int Forward 1
parameter float TrailShare 0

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

glsl fragment trail_mix
void main() {
  float reach = Forward != 0 ? 0.02 * SpeedRatio : 0.0;
  vec2 d = mud_vTex0 - vec2(0.5);
  vec3 previous = (texture(tex1, vec2(0.5) + d).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - 0.5 * reach)).rgb +
                   texture(tex1, vec2(0.5) + d * (1.0 - reach)).rgb) / 3.0;
  mud_FragColor = vec4(mix(texture(tex0, mud_vTex0).rgb, previous, TrailShare), TrailShare);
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

technique trail_mix
  pass p0
    fragment trail_mix
    sampler 0 minfilter point
    sampler 0 magfilter point
    sampler 1 addressu clamp
    sampler 1 addressv clamp
    sampler 1 minfilter linear
    sampler 1 magfilter linear
)";

// Reads the named effect from SourceDataDir()/Effects into one string. An unopened file leaves it
// empty.
std::string DemoPassEffect(const char* name) {
  std::ifstream file(std::string(SourceDataDir()) + "/Effects/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Pre-transformed position with reciprocal w, packed diffuse and one u, v pair, in the order
// kPassVertexFvf declares. DrawPrimitiveUP is given only the stride.
struct PassVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// The shifted count declares the single coordinate set of PassVertex.
constexpr uint32_t kPassVertexFvf = FVF_XYZRHW | FVF_DIFFUSE | (1 << FVF_TEXCOUNT_SHIFT);

// Each case pairs a technique in kFilteredReads with one in a demo file and says which noise each
// sampler reads.
struct PassCase {
  const char* file;           // the demo effect
  const char* technique;      // the filtered reads' technique
  const char* demoTechnique;  // the demo effect's
  // Indices into m_noise. In the trail_mix case, tex1 and tex2 both read noise 1.
  int sources[3];             // the noise each of tex0, tex1 and tex2 reads
};

// The test fills m_noise first. Pass binds it through GetParam().sources, so the filtered and demo
// runs read the same textures.
class BloomPassesGLTest : public GLDeviceTest, public testing::WithParamInterface<PassCase> {
 protected:
  // Noise over the whole range, so that about four texels in ten pass the
  // glow's threshold, and a random alpha.
  std::unique_ptr<IGfxTexture> Noise(uint32_t seed) {
    // One level of 4 bytes per texel, alpha included, all from the generator below.
    PImage image;
    image.levelCount = 1;
    image.levels.resize(1);
    PImageLevel& level = image.levels[0];
    level.width = kWidth;
    level.height = kHeight;
    level.pixels.resize(size_t(level.width) * level.height * 4);
    // A 32-bit linear congruential step per byte, wrapping through unsigned overflow, keeping the
    // top 8 bits. A fixed seed repeats the texture exactly.
    for (uint8_t& byte : level.pixels) {
      seed = seed * 1664525u + 1013904223u;
      byte = uint8_t(seed >> 24);
    }
    std::unique_ptr<IGfxTexture> texture;
    // EXPECT since the method returns a value. A failed create leaves the pointer null for the
    // test's ASSERT_TRUE.
    EXPECT_EQ(m_device->CreateTexture(image, &texture), kGfxOk);
    return texture;
  }

  // The technique's pass drawn over a target of the back buffer's size from
  // the noise textures, the car at full speed; the target's pixels.
  std::vector<uint32_t> Pass(const std::string& text, const char* technique) {
    // If the effect cannot be built, Pass returns no pixels, which the size assertion then
    // rejects.
    std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, text.c_str(), "pass.fx");
    if (!effect) {
      return {};
    }
    // Keeps the last valid technique with a matching name, or -1 if there is none, which the
    // EXPECT below reports.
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
    // Depth test, lighting and culling off, so the quad's winding and depth cannot drop pixels.
    m_device->SetRenderState(PRenderState::ZEnable, 0);
    m_device->SetRenderState(PRenderState::Lighting, 0);
    m_device->SetRenderState(PRenderState::CullMode, CULL_NONE);
    uint32_t passes = 0;
    // Begin reports the technique's pass count, and every pass draws the same quad into the same
    // target.
    EXPECT_EQ(effect->Begin(&passes), kGfxOk);
    const char* names[] = {"tex0", "tex1", "tex2"};
    // Sampler i gets m_noise[sources[i]], so a technique can read one noise through two samplers.
    for (size_t i = 0; i < std::size(names); ++i) {
      effect->SetTexture(effect->GetParameterByName(names[i]),
                         m_noise[GetParam().sources[i]].get());
    }
    // In kFilteredReads' trail_mix, with Forward left at 1, this makes reach 0.02. The previous
    // picture is then read at d, 0.99 d and 0.98 d from the centre. For example, a pixel near u =
    // 1 (d.x ≈ 0.5) reads tex1 at about 1.0, 0.995 and 0.99 and averages the three.
    effect->SetFloat(effect->GetParameterByName("SpeedRatio"), 1.0f);
    // mix with 0.45 gives 0.55 of tex0 plus 0.45 of that average, and 0.45 is written as alpha.
    effect->SetFloat(effect->GetParameterByName("TrailShare"), 0.45f);
    // Corners shifted half a pixel, so texel centres land on pixel centres across the whole
    // target, edges included.
    const float right = float(kWidth) - 0.5f;
    const float bottom = float(kHeight) - 0.5f;
    // Strip order right-top, right-bottom, left-top, left-bottom: two triangles over the target.
    const PassVertex quad[4] = {
        {right, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
        {right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1},
        {-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
        {-0.5f, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1},
    };
    m_device->SetFVF(kPassVertexFvf);
    for (uint32_t pass = 0; pass < passes; ++pass) {
      EXPECT_EQ(effect->BeginPass(pass), kGfxOk);
      m_device->DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad, sizeof(PassVertex));
      effect->EndPass();
    }
    effect->End();
    m_device->EndScene();
    // Read while the target is bound, before SetRenderTarget(nullptr) restores the default.
    const std::vector<uint32_t> pixels = ReadBackBuffer(*m_device, kWidth, kHeight);
    m_device->SetRenderTarget(nullptr);
    return pixels;
  }

  std::unique_ptr<IGfxTexture> m_noise[3];
};

// Cases are named by the filtered technique, distinct in each of the four, as the suite requires
// unique names.
INSTANTIATE_TEST_SUITE_P(
    Passes, BloomPassesGLTest,
    testing::Values(PassCase{"bloom.fx", "glow", "glow", {0, 1, 2}},
                    PassCase{"bloom2.fx", "columns", "glow", {0, 1, 2}},
                    PassCase{"bloom2.fx", "columns_trail", "columns_trail", {0, 1, 2}},
                    PassCase{"motion_blur.fx", "trail_mix", "trail_mix", {0, 1, 1}}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.technique); });

TEST_P(BloomPassesGLTest, PointSampledReadsDrawWhatFilteredReadsDrew) {
  // Seeds 7, 8 and 9 give three different noises. Each sampler gets one through the case's
  // sources.
  for (uint32_t i = 0; i < 3; ++i) {
    m_noise[i] = Noise(7 + i);
    ASSERT_TRUE(m_noise[i]);
  }
  // Both runs use the same textures and the same SpeedRatio and TrailShare, so only the reads
  // differ.
  const std::vector<uint32_t> filtered = Pass(kFilteredReads, GetParam().technique);
  const std::vector<uint32_t> points =
      Pass(DemoPassEffect(GetParam().file), GetParam().demoTechnique);
  // The filtered picture must fill the target for the per-pixel comparison to cover every texel.
  ASSERT_EQ(filtered.size(), size_t(kWidth) * kHeight);
  ASSERT_EQ(points.size(), filtered.size());
  int worst = 0;
  int bright = 0;
  // All four bytes of each pixel are compared on their own, and worst keeps the largest
  // single-byte difference.
  for (size_t p = 0; p < points.size(); ++p) {
    for (int shift : {0, 8, 16, 24}) {
      const int a = int(filtered[p] >> shift & 0xFF);
      const int b = int(points[p] >> shift & 0xFF);
      worst = std::max(worst, std::abs(a - b));
      // Counts lower-three bytes of the filtered picture above 32. More than one per pixel on
      // average is required below, so two near-black pictures cannot pass trivially.
      bright += shift < 24 && a > 32;
    }
  }
  // A difference of one level per byte is accepted as rounding between filtered and point-sampled
  // reads.
  EXPECT_LE(worst, 1);
  EXPECT_GT(bright, int(points.size())) << "the noise makes a picture to compare";
}

}  // namespace
