/*
 * Exercises the GL device the way the game drives it: clears, pre-transformed and 3-D draws,
 * texture stages, culling, depth, lighting, fog, buffer locks, render targets, effects with their
 * programs, and frame recording with replay. Each GLDeviceTest case usually clears, draws between
 * BeginScene and EndScene, and reads the back buffer through Pixels and Pixel, comparing against
 * 24-bit RGB values. The screen-space helpers defined here (DrawRect, ScreenStates,
 * TexturedStates, MakeTexture) sit beside the 3-D ones from GLDeviceScene.h, which put squares in
 * front of a camera at the origin. The recording tests replay a PGfxFrameRecord through
 * GLFrameReplay and compare its pixels with the device's. The last test checks FitPicture's
 * placement of a picture in a window on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include <SDL.h>
#include <epoxy/gl.h>

#include "GLDeviceScene.h"
#include "GLFrameReplay.h"
#include "platform/gfx/EffectFile.h"
#include "platform/gfx/GfxFrameRecord.h"
#include "platform/gfx/Image.h"
#include "support/GLTestWindow.h"

namespace {

// A pre-transformed vertex laid out as kScreenFvf describes: screen position with reciprocal w,
// packed ARGB colour, one texture coordinate pair; seven four-byte fields, hence the 28-byte
// assertion.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
// Must agree with ScreenVertex field for field, since every draw from these vertices passes
// sizeof(ScreenVertex) as the stride alongside this format.
constexpr uint32_t kScreenFvf = FVF_XYZRHW | FVF_DIFFUSE | (1 << FVF_TEXCOUNT_SHIFT);

// A rectangle of pixels [x0, x1) x [y0, y1) as a pre-transformed strip, with
// Direct3D's half-pixel placement.
void DrawRect(IGfxDevice& device, float x0, float y0, float x1, float y1, uint32_t color,
              float z = 0.5f) {
  // Corners in the order top-right, bottom-right, top-left, bottom-left, so the strip's two
  // triangles cover the rectangle and texture coordinates run from 0 at the top-left to 1 at the
  // bottom-right. Shifting by half a pixel puts the edges on pixel boundaries, so x0 = 0, x1 = 16
  // covers columns 0 to 15 and not 16, as the next test checks.
  const ScreenVertex quad[4] = {
      {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
      {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1},
      {x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0},
      {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1},
  };
  // Set on every call, so a format left by an earlier 3-D draw does not apply to these vertices.
  device.SetFVF(kScreenFvf);
  EXPECT_EQ(device.DrawPrimitiveUP(PPrimitive::TriangleStrip, 2, quad, sizeof(ScreenVertex)),
            kGfxOk);
}

// States for flat screen drawing: no lighting, no culling so the strip's winding does not matter,
// no depth test, and stage 0 passing the vertex colour through unchanged.
void ScreenStates(IGfxDevice& device) {
  device.SetRenderState(PRenderState::Lighting, 0);
  device.SetRenderState(PRenderState::CullMode, CULL_NONE);
  device.SetRenderState(PRenderState::ZEnable, 0);
  device.SetTextureStageState(0, PTextureStageState::ColorOp, TOP_SELECTARG1);
  device.SetTextureStageState(0, PTextureStageState::ColorArg1, TA_DIFFUSE);
}

}  // namespace

// The back buffer is read before the Present, so the check sees the clear itself in both opposite
// corners.
TEST_F(GLDeviceTest, ClearFillsTheBackBuffer) {
  ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF336699, 1.0f), kGfxOk);
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 0, 0), 0x336699u);
  EXPECT_EQ(Pixel(pixels, kWidth - 1, kHeight - 1), 0x336699u);
  EXPECT_EQ(m_device->Present(), kGfxOk);
}

// Each rectangle is probed just inside and just outside its edges: the 16x8 one ends at column 15
// and row 7, and the 1x1 one at (20, 30) lights that pixel alone.
TEST_F(GLDeviceTest, ScreenRectanglesCoverExactlyTheirPixelsFromTheTopLeft) {
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, 16, 8, 0xFFFF0000);
  DrawRect(*m_device, 20, 30, 21, 31, 0xFF00FF00);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, 15, 7), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, 16, 7), 0u);
  EXPECT_EQ(Pixel(pixels, 15, 8), 0u);
  EXPECT_EQ(Pixel(pixels, 20, 30), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 19, 30), 0u);
  EXPECT_EQ(Pixel(pixels, 21, 30), 0u);
  EXPECT_EQ(Pixel(pixels, 20, 31), 0u);
}

namespace {

// A texture with one texel per colour, row by row from the top.
std::unique_ptr<IGfxTexture> MakeTexture(IGfxDevice& device, uint32_t width, uint32_t height,
                                         const std::vector<uint32_t>& argb) {
  // One level only, with no smaller levels for mipmapping.
  PImage image;
  image.levelCount = 1;
  PImageLevel level;
  level.width = width;
  level.height = height;
  // Each packed ARGB value is stored as bytes R, G, B, A: 0xFF80FF40 becomes 0x80, 0xFF, 0x40,
  // 0xFF.
  for (uint32_t c : argb) {
    level.pixels.push_back(uint8_t(c >> 16));
    level.pixels.push_back(uint8_t(c >> 8));
    level.pixels.push_back(uint8_t(c));
    level.pixels.push_back(uint8_t(c >> 24));
  }
  image.levels.push_back(level);
  std::unique_ptr<IGfxTexture> texture;
  // A failed create is recorded as a test failure but not a fatal one; the null texture is handed
  // back to the caller as it is.
  EXPECT_EQ(device.CreateTexture(image, &texture), kGfxOk);
  return texture;
}

// Screen states with stage 0 taking its colour from the texture alone, point-sampled so each texel
// fills whole pixels with no blending across its edges.
void TexturedStates(IGfxDevice& device, IGfxTexture* texture) {
  ScreenStates(device);
  device.SetTextureStageState(0, PTextureStageState::ColorArg1, TA_TEXTURE);
  device.SetSamplerState(0, PSamplerState::MinFilter, TEXF_POINT);
  device.SetSamplerState(0, PSamplerState::MagFilter, TEXF_POINT);
  device.SetTexture(0, texture);
}

}  // namespace

// A 2x2 texture stretched over the whole window, sampled three pixels in from each corner so the
// probes stay clear of texel boundaries; each corner must show the texel of the same corner, red
// at the top-left.
TEST_F(GLDeviceTest, TextureCoordinateZeroIsTheTopLeftTexel) {
  auto texture = MakeTexture(*m_device, 2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  TexturedStates(*m_device, texture.get());
  DrawRect(*m_device, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 2, 2), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, kWidth - 3, 2), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 2, kHeight - 3), 0x0000FFu);
  EXPECT_EQ(Pixel(pixels, kWidth - 3, kHeight - 3), 0xFFFFFFu);
}

// Modulate multiplies channel by channel: texel 0x80FF40 by vertex colour 0xFFFF00 gives 0x80FF00.
// With no texture bound the sample is white, so the second rectangle keeps its vertex colour
// 0x123456.
TEST_F(GLDeviceTest, StageModulatesTextureWithVertexColour) {
  auto texture = MakeTexture(*m_device, 1, 1, {0xFF80FF40});
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  TexturedStates(*m_device, texture.get());
  m_device->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_MODULATE);
  m_device->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFF00);
  m_device->SetTexture(0, nullptr);  // no texture samples white
  DrawRect(*m_device, 8, 0, 16, 8, 0xFF123456);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 4, 4), 0x80FF00u);
  EXPECT_EQ(Pixel(pixels, 12, 4), 0x123456u);
}

// The cull flag names the screen winding that is removed: CULL_CCW keeps the clockwise square and
// drops the other, CULL_CW does the reverse, and CULL_NONE keeps both.
TEST_F(GLDeviceTest, CullModeRemovesTheNamedScreenWinding) {
  struct Case {
    uint32_t cull;
    bool clockwise;
    bool drawn;
  };
  const Case cases[] = {
      {CULL_CCW, true, true}, {CULL_CCW, false, false}, {CULL_CW, true, false},
      {CULL_CW, false, true}, {CULL_NONE, false, true},
  };
  for (const Case& c : cases) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    m_device->SetRenderState(PRenderState::CullMode, c.cull);
    // A square of half-size 1 at depth 5 covers the centre pixel that is checked below.
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFFFFFFFF, c.clockwise);
    m_device->EndScene();
    EXPECT_EQ(Pixel(Pixels(), kWidth / 2, kHeight / 2), c.drawn ? 0xFFFFFFu : 0u)
        << "cull " << c.cull << " clockwise " << c.clockwise;
  }
}

// The red square at depth 3 lies within the larger blue one at depth 6 on screen; whichever is
// drawn first, the depth buffer cleared to 1 must leave red at the centre.
TEST_F(GLDeviceTest, NearerGeometryWinsTheDepthTestWhateverTheOrder) {
  for (bool nearFirst : {true, false}) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    if (nearFirst) {
      DrawSquare(*m_device, 3.0f, 1.0f, 0xFFFF0000);
      DrawSquare(*m_device, 6.0f, 3.0f, 0xFF0000FF);
    } else {
      DrawSquare(*m_device, 6.0f, 3.0f, 0xFF0000FF);
      DrawSquare(*m_device, 3.0f, 1.0f, 0xFFFF0000);
    }
    m_device->EndScene();
    EXPECT_EQ(Pixel(Pixels(), kWidth / 2, kHeight / 2), 0xFF0000u) << nearFirst;
  }
}

// Vertices 0 to 3 are a red decoy over a 64x48 area from the corner and 4 to 7 a green 8x8 quad
// from pixel (8, 4); the indices 0 to 5 only reach the quad once the base vertex 4 is added to
// them.
TEST_F(GLDeviceTest, IndexedDrawAddsTheBaseVertex) {
  std::unique_ptr<IGfxVertexBuffer> vertices;
  std::unique_ptr<IGfxIndexBuffer> indices;
  ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(ScreenVertex), USAGE_DYNAMIC | USAGE_WRITEONLY,
                                         kScreenFvf, &vertices),
            kGfxOk);
  // Room for six 16-bit indices: two triangles.
  ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, USAGE_WRITEONLY, &indices), kGfxOk);
  void* data = nullptr;
  // A size of 0 locks the whole buffer; the discard flag lets the device drop what it held.
  ASSERT_EQ(vertices->Lock(0, 0, &data, LOCK_DISCARD), kGfxOk);
  auto* v = static_cast<ScreenVertex*>(data);
  for (int i = 0; i < 4; ++i) {  // a decoy at the start of the buffer
    v[i] = {float(i % 2) * 64 - 0.5f, float(i / 2) * 48 - 0.5f, 0.5f, 1, 0xFFFF0000, 0, 0};
  }
  v[4] = {7.5f, 3.5f, 0.5f, 1, 0xFF00FF00, 0, 0};
  v[5] = {15.5f, 3.5f, 0.5f, 1, 0xFF00FF00, 0, 0};
  v[6] = {7.5f, 11.5f, 0.5f, 1, 0xFF00FF00, 0, 0};
  v[7] = {15.5f, 11.5f, 0.5f, 1, 0xFF00FF00, 0, 0};
  ASSERT_EQ(vertices->Unlock(), kGfxOk);
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), kGfxOk);
  const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, quad, sizeof quad);
  ASSERT_EQ(indices->Unlock(), kGfxOk);

  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  m_device->SetFVF(kScreenFvf);
  m_device->SetStreamSource(vertices.get(), 0, sizeof(ScreenVertex));
  m_device->SetIndices(indices.get());
  // Base vertex 4, lowest index 0, four vertices used, first index 0, two triangles: indices 0, 1,
  // 2 and 1, 3, 2 become vertices 4, 5, 6 and 5, 7, 6. The second call starts at index 3, so its
  // two triangles would need indices 3 to 8 of a buffer holding six.
  EXPECT_EQ(m_device->DrawIndexedPrimitive(PPrimitive::TriangleList, 4, 0, 4, 0, 2), kGfxOk);
  // Indices past the end of the buffer are refused.
  EXPECT_EQ(m_device->DrawIndexedPrimitive(PPrimitive::TriangleList, 4, 0, 4, 3, 2),
            kGfxInvalidCall);
  m_device->EndScene();
  const auto pixels = Pixels();
  // The quad's corners at 7.5 and 15.5 cover columns 8 to 15 and rows 4 to 11; (16, 4) is just
  // outside, and (40, 40) would be red only if the decoy were drawn.
  EXPECT_EQ(Pixel(pixels, 8, 4), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 15, 11), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 16, 4), 0u);
  EXPECT_EQ(Pixel(pixels, 40, 40), 0u);
}

TEST_F(GLDeviceTest, LocksWriteStraightIntoTheBuffer) {
  std::unique_ptr<IGfxVertexBuffer> vertices;
  ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(ScreenVertex), USAGE_DYNAMIC | USAGE_WRITEONLY,
                                         kScreenFvf, &vertices),
            kGfxOk);
  // Writes an 8x8 quad as four strip vertices starting at column left, ordered left-top,
  // right-top, left-bottom, right-bottom.
  const auto quad = [](ScreenVertex* v, float left, uint32_t color) {
    for (int i = 0; i < 4; ++i) {
      v[i] = {left + float(i % 2) * 8 - 0.5f, float(i / 2) * 8 - 0.5f, 0.5f, 1, color, 0, 0};
    }
  };
  // Nothing was written yet: there is nothing to draw from.
  m_device->SetFVF(kScreenFvf);
  m_device->SetStreamSource(vertices.get(), 0, sizeof(ScreenVertex));
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxInvalidCall);
  // A discarding lock of the whole buffer of which only the first quad is
  // written and said to be written.
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, LOCK_DISCARD), kGfxOk);
  quad(static_cast<ScreenVertex*>(data), 0, 0xFF00FF00);
  // Only the first four vertices are reported as written, so the device holds data for the first
  // quad alone after this unlock.
  ASSERT_EQ(vertices->UnlockWritten(4 * sizeof(ScreenVertex)), kGfxOk);
  // A lock of the second quad alone keeps the first (the buffer grows on the
  // device to take it).
  ASSERT_EQ(vertices->Lock(4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &data, 0), kGfxOk);
  quad(static_cast<ScreenVertex*>(data), 16, 0xFFFF0000);
  ASSERT_EQ(vertices->Unlock(), kGfxOk);
  EXPECT_EQ(vertices->UnlockWritten(0), kGfxInvalidCall) << "not locked";
  // Nine vertices run past the eight the buffer was made for, so the lock is refused.
  EXPECT_EQ(vertices->Lock(0, 9 * sizeof(ScreenVertex), &data, 0), kGfxInvalidCall);

  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  m_device->SetFVF(kScreenFvf);
  m_device->SetStreamSource(vertices.get(), 0, sizeof(ScreenVertex));
  // Start vertex 0 draws the green quad at column 0 and start vertex 4 the red one at column 16;
  // column 11 falls in the gap between them and must stay black.
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxOk);
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 4, 2), kGfxOk);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 3, 3), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 19, 3), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, 11, 3), 0u);
}

// The squares' normals point at the camera, (0, 0, -1). With dz = 1 the light travels away from
// the camera onto their fronts and the white material shows fully; with dz = -1 it strikes their
// backs and they stay black. The vertex colour is black, but the diffuse source is the material,
// so it plays no part.
TEST_F(GLDeviceTest, DirectionalLightBrightensOnlyFacesTurnedToIt) {
  PMaterial material;
  material.diffuse = {1, 1, 1, 1};
  PLight light;
  light.type = LIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  for (float dz : {1.0f, -1.0f}) {
    light.direction = PVector3(0, 0, dz);
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    m_device->SetRenderState(PRenderState::Lighting, 1);
    m_device->SetRenderState(PRenderState::DiffuseMaterialSource, MCS_MATERIAL);
    m_device->SetMaterial(material);
    m_device->SetLight(0, light);
    m_device->LightEnable(0, true);
    DrawSquare(*m_device, 5.0f, 1.0f, 0xFF000000);
    m_device->EndScene();
    EXPECT_EQ(Pixel(Pixels(), kWidth / 2, kHeight / 2), dz > 0 ? 0xFFFFFFu : 0u) << dz;
  }
}

// Fog runs from depth 10 to 20: the square at 5 lies before the start and stays white, the one at
// 50 lies past the end and is all fog green. The half-size equals the depth, so both squares cover
// the centre alike.
TEST_F(GLDeviceTest, LinearFogTurnsFarGeometryIntoTheFogColour) {
  struct Case {
    float z;
    uint32_t expected;
  };
  for (const Case& c : {Case{5.0f, 0xFFFFFFu}, Case{50.0f, 0x00FF00u}}) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    m_device->SetRenderState(PRenderState::FogEnable, 1);
    m_device->SetRenderState(PRenderState::FogVertexMode, FOG_LINEAR);
    m_device->SetRenderState(PRenderState::FogStart, FloatToState(10.0f));
    m_device->SetRenderState(PRenderState::FogEnd, FloatToState(20.0f));
    m_device->SetRenderState(PRenderState::FogColor, 0xFF00FF00);
    DrawSquare(*m_device, c.z, c.z, 0xFFFFFFFF);
    m_device->EndScene();
    EXPECT_EQ(Pixel(Pixels(), kWidth / 2, kHeight / 2), c.expected) << c.z;
  }
}

// The top half of the back buffer is green. After stretching it into the 32x32 target and drawing
// the target over the window, green must be at the top and black at the bottom, though GL keeps
// its rows from the bottom up.
TEST_F(GLDeviceTest, RenderTargetHoldsTheBackBufferTheRightWayUp) {
  std::unique_ptr<IGfxTexture> target;
  ASSERT_EQ(m_device->CreateRenderTarget(32, 32, &target), kGfxOk);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, kWidth, kHeight / 2, 0xFF00FF00);
  ASSERT_EQ(m_device->StretchBackBuffer(target.get()), kGfxOk);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  TexturedStates(*m_device, target.get());
  DrawRect(*m_device, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 10, 5), 0x00FF00u);
  EXPECT_EQ(Pixel(pixels, 10, kHeight - 5), 0u);

  // Drawing into the target and reading it back.
  ASSERT_EQ(m_device->SetRenderTarget(target.get()), kGfxOk);
  m_device->Clear(CLEAR_TARGET, 0xFF0000FF, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, 4, 4, 0xFFFF0000);
  m_device->EndScene();
  std::vector<uint32_t> targetPixels;
  uint32_t width = 0;
  uint32_t height = 0;
  // With the target still set, the pixels read are the target's, row by row from the top: index 0
  // is inside the red 4x4 corner and index 4 is the first blue pixel to its right.
  ASSERT_EQ(m_device->ReadPixels(&targetPixels, &width, &height), kGfxOk);
  ASSERT_EQ(width, 32u);
  EXPECT_EQ(targetPixels[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(targetPixels[4] & 0xFFFFFF, 0x0000FFu);
  // Setting null returns drawing to the back buffer for the tests that follow.
  EXPECT_EQ(m_device->SetRenderTarget(nullptr), kGfxOk);
}

namespace {

// Technique 'first' has a fragment stage with a syntax error on the seventh line of this text,
// counting the empty first one; 'second' samples tex0 by the tint and turns off depth, culling and
// lighting itself. Creation must succeed by setting the broken technique aside.
const char* kTintEffect = R"(
parameter float4 tint 1 0 0 1
parameter texture tex0

glsl fragment broken
void main() {
  mud_FragColor = vec4(1.0) +;
}
end

glsl fragment tinted
void main() {
  mud_FragColor = texture(tex0, mud_vTex0) * tint;
}
end

technique first
  pass p0
    fragment broken
technique second
  pass p0
    zenable false
    cullmode none
    lighting false
    fragment tinted
)";

// A magenta material under a white directional light shining along +z: lit
// faces show the material's colour.
PMaterial MagentaMaterial() {
  PMaterial material;
  // No green: lit faces come out 0xFF00FF, which tells them apart from the green vertex colour the
  // tests draw with.
  material.diffuse = {1, 0, 1, 1};
  return material;
}

// Parses the tint effect and creates it on the device, keeping the
// compiler's messages.
void CreateTintEffect(IGfxDevice& device, std::unique_ptr<IGfxEffect>* effect,
                      std::string* messages) {
  // Assertion failures here only return from this helper, so each caller wraps it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  PEffectDesc desc;
  std::string error;
  ASSERT_TRUE(ParseEffect(kTintEffect, std::strlen(kTintEffect), &desc, &error)) << error;
  ASSERT_EQ(device.CreateEffect(desc, "tint.fx", nullptr, effect, messages), kGfxOk);
}

// Shines along +z, onto the fronts of squares whose normals point back at the camera.
PLight WhiteLightAlongZ() {
  PLight light;
  light.type = LIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 1};
  light.direction = PVector3(0, 0, 1);
  return light;
}

}  // namespace

TEST_F(GLDeviceTest, EffectSkipsTechniquesThatDoNotCompileAndDrawsWithItsParameters) {
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  ASSERT_NO_FATAL_FAILURE(CreateTintEffect(*m_device, &effect, &messages));
  // The compiler's message names the file, the technique and the source line.
  EXPECT_NE(messages.find("tint.fx"), std::string::npos) << messages;
  EXPECT_NE(messages.find("first"), std::string::npos) << messages;
  EXPECT_NE(messages.find("7"), std::string::npos) << messages;
  // The search from -1 begins at technique 0; 'first' did not compile, so the first valid one is
  // 1.
  const int32_t technique = effect->FindNextValidTechnique(-1);
  EXPECT_EQ(technique, 1);
  ASSERT_EQ(effect->SetTechnique(technique), kGfxOk);

  auto texture = MakeTexture(*m_device, 1, 1, {0xFFFFFF80});
  ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("tex0"), texture.get()), kGfxOk);
  // Tint (0, 1, 1) by the texel 0xFFFFFF80 (white with blue at half) gives 0x00FF80 in the first
  // rectangle.
  ASSERT_EQ(effect->SetVector(effect->GetParameterByName("tint"), PVector4(0, 1, 1, 1)), kGfxOk);
  m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m_device->BeginScene();
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(passes, 1u);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  m_device->SetRenderState(PRenderState::ZEnable, 0);
  DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(effect->EndPass(), kGfxOk);
  EXPECT_EQ(effect->End(), kGfxOk);
  // After the effect the built-in program draws again.
  ScreenStates(*m_device);
  DrawRect(*m_device, 8, 0, 16, 8, 0xFFFF0000);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 4, 4), 0x00FF80u);
  // The second rectangle, drawn after End with the screen states, must show its own red vertex
  // colour, not the tint.
  EXPECT_EQ(Pixel(pixels, 12, 4), 0xFF0000u);
}

// A pass whose variants by key do not build draws with the program that reads
// the switches from the block, which the effect let go after its compile
// check and builds again. Pasted onto "v", the alpha function reads the
// global below from the block and an undeclared name as a key's constant.
TEST_F(GLDeviceTest, APassWhoseVariantsDoNotBuildDrawsWithTheProgramReadingTheBlock) {
  const char* text = R"(
glsl fragment block_only
#define PASTE_(a, b) a##b
#define PASTE(a, b) PASTE_(a, b)
vec4 vmud_AlphaTest = vec4(1.0, 1.0, 0.0, 1.0);
void main() {
  mud_FragColor = vec4(PASTE(v, MUD_ALPHA_FUNC), 0.0, 0.0, 1.0);
}
end

technique t
  pass p0
    zenable false
    cullmode none
    lighting false
    fragment block_only
)";
  PEffectDesc desc;
  std::string error;
  ASSERT_TRUE(ParseEffect(text, std::strlen(text), &desc, &error)) << error;
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  // Creation succeeds although the pass's keyed variants do not build; the program it falls back
  // to is the one that draws below.
  ASSERT_EQ(m_device->CreateEffect(desc, "block_only.fx", nullptr, &effect, &messages), kGfxOk)
      << messages;
  ASSERT_EQ(effect->SetTechnique(0), kGfxOk);
  m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m_device->BeginScene();
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(effect->EndPass(), kGfxOk);
  EXPECT_EQ(effect->End(), kGfxOk);
  m_device->EndScene();
  // The rectangle's red comes from the pasted name, so full red means the fallback program drew
  // and the global was read from the block.
  EXPECT_EQ(Pixel(Pixels(), 4, 4), 0xFF0000u);
}

// A Present after a build hands the compiler's memory back: programs built
// after it (an effect's, and the variant its draw asks for) still draw.
TEST_F(GLDeviceTest, ProgramsBuiltAfterAPresentHandedTheCompilerBackDrawTheSame) {
  auto texture = MakeTexture(*m_device, 1, 1, {0xFFFFFF80});
  // A Present before any effect exists, so each program in the loop is built after the compiler's
  // memory was handed back.
  m_device->Present();
  for (const uint32_t tint : {0xFF00FFFFu, 0xFFFF00FFu}) {
    SCOPED_TRACE(tint);
    std::unique_ptr<IGfxEffect> effect;
    std::string messages;
    ASSERT_NO_FATAL_FAILURE(CreateTintEffect(*m_device, &effect, &messages));
    ASSERT_EQ(effect->SetTechnique(effect->FindNextValidTechnique(-1)), kGfxOk);
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("tex0"), texture.get()), kGfxOk);
    // The tint's channels as floats from 0 to 1: 0xFF00FFFF gives (0, 1, 1).
    const PVector4 color(float((tint >> 16) & 0xFF) / 255, float((tint >> 8) & 0xFF) / 255,
                         float(tint & 0xFF) / 255, 1);
    ASSERT_EQ(effect->SetVector(effect->GetParameterByName("tint"), color), kGfxOk);
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes), kGfxOk);
    ASSERT_EQ(effect->BeginPass(0), kGfxOk);
    m_device->SetRenderState(PRenderState::ZEnable, 0);
    DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(effect->EndPass(), kGfxOk);
    EXPECT_EQ(effect->End(), kGfxOk);
    m_device->EndScene();
    // The white-and-half-blue texel by the tint.
    EXPECT_EQ(Pixel(Pixels(), 4, 4), ((tint & 0xFFFF00u) | ((tint & 0xFFu) * 0x80u / 0xFFu)));
    // A Present after each frame, so the second effect is also built after one.
    m_device->Present();
  }
}

// Each program the driver keeps costs about a megabyte: after a built-in draw
// and an effect's draw, the device holds just the two programs they drew
// with (not the ones checked at creation), and no shader object stays behind.
TEST_F(GLDeviceTest, TheDriverKeepsOnlyTheProgramsDrawnWithAndNoShaders) {
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  ASSERT_NO_FATAL_FAILURE(CreateTintEffect(*m_device, &effect, &messages));
  ASSERT_EQ(effect->SetTechnique(effect->FindNextValidTechnique(-1)), kGfxOk);
  m_device->BeginScene();
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFFFF);
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  DrawRect(*m_device, 8, 0, 16, 8, 0xFFFFFFFF);
  EXPECT_EQ(effect->EndPass(), kGfxOk);
  EXPECT_EQ(effect->End(), kGfxOk);
  m_device->EndScene();
  // Programs and shaders share one name space, given out from 1 on.
  int programs = 0;
  // Scans the first thousand names: any shader object left, or any program still holding attached
  // shaders, fails. Only two programs may be found: the built-in one for the first rectangle and
  // the effect pass's for the second.
  for (GLuint name = 1; name < 1000; ++name) {
    EXPECT_FALSE(glIsShader(name)) << name;
    if (glIsProgram(name)) {
      ++programs;
      GLint attached = -1;
      glGetProgramiv(name, GL_ATTACHED_SHADERS, &attached);
      EXPECT_EQ(attached, 0) << name;
    }
  }
  EXPECT_EQ(programs, 2);
}

TEST_F(GLDeviceTest, EffectKeepsTheAlphaTestAndItsParametersWhateverStateComesFirst) {
  // An effect draws through a copy of its program built for the alpha test's
  // states; switching within a pass must keep both the test and the
  // parameters right.
  const char* text = R"(parameter float4 tint
glsl fragment tinted
void main() {
  mud_FragColor = mud_vDiffuse * tint;
}
end
technique t
  pass p0
    fragment tinted
)";
  std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, text, "tint.fx");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->SetVector(effect->GetParameterByName("tint"), PVector4(0, 1, 1, 1)), kGfxOk);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  m_device->SetRenderState(PRenderState::AlphaFunc, CMP_GREATER);
  m_device->SetRenderState(PRenderState::AlphaRef, 0x80);
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  struct Case {
    uint32_t alphaTest;
    uint32_t color;
    uint32_t expected;
  };
  // Alpha 0x40 is below the reference 0x80 and fails CMP_GREATER, while 0xC0 passes it; with the
  // test off either alpha draws. The tint (0, 1, 1) keeps green and blue of the white vertex
  // colour, so drawn rectangles read 0x00FFFF.
  const Case cases[] = {
      {0, 0x40FFFFFF, 0x00FFFFu},  // no test: drawn
      {1, 0x40FFFFFF, 0x000000u},  // fails the test
      {1, 0xC0FFFFFF, 0x00FFFFu},  // passes it
      {0, 0x40FFFFFF, 0x00FFFFu},
  };
  // Only the enable switch changes inside the pass, and the last case turns the test off again
  // after it was on, so the draw must go back to the program without it.
  for (size_t i = 0; i < std::size(cases); ++i) {
    m_device->SetRenderState(PRenderState::AlphaTestEnable, cases[i].alphaTest);
    DrawRect(*m_device, float(i * 8), 0, float(i * 8 + 8), 8, cases[i].color);
  }
  effect->EndPass();
  effect->End();
  m_device->EndScene();
  const auto pixels = Pixels();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Pixel(pixels, uint32_t(i * 8 + 4), 4), cases[i].expected) << "rectangle " << i;
  }
}

TEST_F(GLDeviceTest, BuiltInStagesFollowEveryStateChangeWithinOneScene) {
  // Each rectangle changes the stages or the alpha test from the one before,
  // with no scene or frame between them: every draw must show its own states.
  auto texture = MakeTexture(*m_device, 1, 1, {0xFF80FF40});
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  TexturedStates(*m_device, texture.get());
  m_device->SetRenderState(PRenderState::TextureFactor, 0xFF808080);
  m_device->SetRenderState(PRenderState::AlphaRef, 0x80);
  m_device->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  // Alpha comes from the vertex colour throughout; that is what the alpha-test cases compare
  // against the reference 0x80.
  m_device->SetTextureStageState(0, PTextureStageState::AlphaOp, TOP_SELECTARG1);
  m_device->SetTextureStageState(0, PTextureStageState::AlphaArg1, TA_DIFFUSE);
  // Stage 1's arguments stay fixed and only its colour op changes per case; with TOP_DISABLE it
  // leaves stage 0's result as it is.
  m_device->SetTextureStageState(1, PTextureStageState::ColorArg1, TA_CURRENT);
  m_device->SetTextureStageState(1, PTextureStageState::ColorArg2, TA_TFACTOR);
  m_device->SetTextureStageState(1, PTextureStageState::AlphaOp, TOP_DISABLE);
  struct Case {
    const char* what;
    uint32_t colorOp0, colorArg1, colorOp1, alphaTest, alphaFunc;
    bool textured;
    uint32_t diffuse, expected;
  };
  // Texel 0x80FF40, factor 0x808080. Modulate by 0xFFFF00 gives 0x80FF00; adding 0x101010 gives
  // 0x90FF50 as green saturates; the complement gives 0x7F00BF; replicated diffuse alpha 0x40
  // gives 0x404040; stage 1 modulating the texel by the factor halves each channel, 0x408020;
  // alpha 0x40 fails GREATER than 0x80 but passes LESS.
  const Case cases[] = {
      {"texture x diffuse", TOP_MODULATE, TA_TEXTURE, TOP_DISABLE, 0, CMP_ALWAYS, true, 0xFFFFFF00,
       0x80FF00},
      {"texture + diffuse", TOP_ADD, TA_TEXTURE, TOP_DISABLE, 0, CMP_ALWAYS, true, 0xFF101010,
       0x90FF50},
      {"one minus texture", TOP_SELECTARG1, TA_TEXTURE | TA_COMPLEMENT, TOP_DISABLE, 0, CMP_ALWAYS,
       true, 0xFF000000, 0x7F00BF},
      {"diffuse alpha", TOP_SELECTARG1, TA_DIFFUSE | TA_ALPHAREPLICATE, TOP_DISABLE, 0, CMP_ALWAYS,
       true, 0x40123456, 0x404040},
      {"second stage by the factor", TOP_SELECTARG1, TA_TEXTURE, TOP_MODULATE, 0, CMP_ALWAYS, true,
       0xFF000000, 0x408020},
      {"alpha test fails", TOP_SELECTARG1, TA_DIFFUSE, TOP_DISABLE, 1, CMP_GREATER, true,
       0x40123456, 0x000000},
      {"alpha test passes", TOP_SELECTARG1, TA_DIFFUSE, TOP_DISABLE, 1, CMP_LESS, true, 0x40123456,
       0x123456},
      {"no texture samples white", TOP_MODULATE, TA_TEXTURE, TOP_DISABLE, 0, CMP_ALWAYS, false,
       0xFF654321, 0x654321},
      {"texture again", TOP_MODULATE, TA_TEXTURE, TOP_DISABLE, 0, CMP_ALWAYS, true, 0xFFFFFF00,
       0x80FF00},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    m_device->SetTextureStageState(0, PTextureStageState::ColorOp, c.colorOp0);
    m_device->SetTextureStageState(0, PTextureStageState::ColorArg1, c.colorArg1);
    m_device->SetTextureStageState(1, PTextureStageState::ColorOp, c.colorOp1);
    m_device->SetRenderState(PRenderState::AlphaTestEnable, c.alphaTest);
    m_device->SetRenderState(PRenderState::AlphaFunc, c.alphaFunc);
    // The last two cases unbind the texture and bind it again, so a binding the device skipped
    // would show in either.
    m_device->SetTexture(0, c.textured ? texture.get() : nullptr);
    // Rectangles 6 pixels wide side by side, each read at its centre below.
    DrawRect(*m_device, float(i * 6), 0, float(i * 6 + 6), 6, c.diffuse);
  }
  m_device->EndScene();
  const auto pixels = Pixels();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Pixel(pixels, uint32_t(i * 6 + 3), 3), cases[i].expected) << cases[i].what;
  }
}

TEST_F(GLDeviceTest, LightingAndFogFollowTheirSwitchesInEveryKindOfVertexStage) {
  // Squares side by side, lit or not, fogged or not, each drawn by the
  // built-in vertex stage and by an effect's own vertex stage that calls it.
  const char* text = R"(glsl vertex own
void main() {
  gl_Position = mud_FixedVertex();
}
end
technique t
  pass p0
    vertex own
)";
  std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, text, "own.fx");
  ASSERT_NE(effect, nullptr);
  const PMaterial material = MagentaMaterial();
  const PLight light = WhiteLightAlongZ();
  struct Case {
    const char* what;
    bool lit, fogged;
    uint32_t expected;
  };
  // Unlit, the green vertex colour shows; lit, the magenta material under the white light from the
  // front; fogged, the squares at depth 5 lie past the fog end of 2 and are all fog blue. The last
  // case turns both switches off again after they changed.
  const Case cases[] = {
      {"unlit", false, false, 0x00FF00u},
      {"lit by the material", true, false, 0xFF00FFu},
      {"fogged", false, true, 0x0000FFu},
      {"unlit again", false, false, 0x00FF00u},
  };
  // The same squares are drawn by the built-in vertex stage and then by the effect's, which calls
  // mud_FixedVertex and so must follow the same switches.
  for (bool ownStage : {false, true}) {
    m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
    m_device->BeginScene();
    SceneStates(*m_device);
    m_device->SetRenderState(PRenderState::CullMode, CULL_NONE);
    m_device->SetRenderState(PRenderState::DiffuseMaterialSource, MCS_MATERIAL);
    m_device->SetMaterial(material);
    m_device->SetLight(0, light);
    m_device->LightEnable(0, true);
    m_device->SetRenderState(PRenderState::FogVertexMode, FOG_LINEAR);
    m_device->SetRenderState(PRenderState::FogStart, FloatToState(1.0f));
    m_device->SetRenderState(PRenderState::FogEnd, FloatToState(2.0f));
    m_device->SetRenderState(PRenderState::FogColor, 0xFF0000FF);
    uint32_t passes = 0;
    if (ownStage) {
      ASSERT_EQ(effect->Begin(&passes), kGfxOk);
      ASSERT_EQ(effect->BeginPass(0), kGfxOk);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
      m_device->SetRenderState(PRenderState::Lighting, cases[i].lit ? 1 : 0);
      m_device->SetRenderState(PRenderState::FogEnable, cases[i].fogged ? 1 : 0);
      m_device->SetTransform(PTransform::World,
                             MatrixTranslation(-3.0f + 2.0f * float(i), 0.0f, 0.0f));
      DrawSquare(*m_device, 5.0f, 0.5f, 0xFF00FF00);
    }
    if (ownStage) {
      effect->EndPass();
      effect->End();
    }
    m_device->EndScene();
    const auto pixels = Pixels();
    for (size_t i = 0; i < std::size(cases); ++i) {
      // The square's centre on the screen: x / (z tan(fov / 2) aspect) of the half width.
      const float ndc = (-3.0f + 2.0f * float(i)) / (5.0f * std::tan(0.5f) * 64.0f / 48.0f);
      // Maps -1 to 1 onto 0 to kWidth: for i = 1, world x -1 gives -1 / (5 × 0.546 × 1.333), about
      // -0.275, a little left of the centre.
      const auto x = uint32_t((ndc + 1.0f) * 0.5f * float(kWidth));
      EXPECT_EQ(Pixel(pixels, x, kHeight / 2), cases[i].expected)
          << cases[i].what << (ownStage ? ", own vertex stage" : ", built-in stage");
    }
  }
}

TEST_F(GLDeviceTest, AVertexStageCallingTheLightingItselfReadsItsSourcesWithLightingOff) {
  // The colour source is the vertex's (green), not the material's (magenta),
  // though the device's lighting switch is off.
  std::unique_ptr<IGfxEffect> effect = MakeEffect(*m_device, kOwnLightingEffect, "lights.fx");
  ASSERT_NE(effect, nullptr);
  const PMaterial material = MagentaMaterial();
  const PLight light = WhiteLightAlongZ();
  m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f);
  m_device->BeginScene();
  SceneStates(*m_device);
  // MCS_COLOR1 takes the diffuse from the vertex colour; with the device's lighting off, the
  // effect's own call to mud_Lighting must still honour it.
  m_device->SetRenderState(PRenderState::DiffuseMaterialSource, MCS_COLOR1);
  m_device->SetMaterial(material);
  m_device->SetLight(0, light);
  m_device->LightEnable(0, true);
  uint32_t passes = 0;
  ASSERT_EQ(effect->Begin(&passes), kGfxOk);
  ASSERT_EQ(effect->BeginPass(0), kGfxOk);
  DrawSquare(*m_device, 5.0f, 1.0f, 0xFF00FF00);
  effect->EndPass();
  effect->End();
  m_device->EndScene();
  // Green from the vertex under the white light; the material's magenta would show if the source
  // were taken from the material.
  EXPECT_EQ(Pixel(Pixels(), kWidth / 2, kHeight / 2), 0x00FF00u);
}

TEST_F(GLDeviceTest, EffectWithNoCompilingTechniqueFailsWithTheCompilerMessage) {
  const char* text = R"(glsl vertex bad
void main() { undefined_call(); }
end
technique only
  pass p0
    vertex bad
)";
  PEffectDesc desc;
  std::string error;
  ASSERT_TRUE(ParseEffect(text, std::strlen(text), &desc, &error)) << error;
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  // The only technique fails, so creation fails as a whole: the out pointer stays null and the
  // messages still carry the compiler's text naming the unknown call.
  EXPECT_EQ(m_device->CreateEffect(desc, "bad.fx", nullptr, &effect, &messages), kGfxCompileFailed);
  EXPECT_EQ(effect, nullptr);
  EXPECT_NE(messages.find("undefined_call"), std::string::npos) << messages;
}

TEST_F(GLDeviceTest, BuiltInErrorEffectDrawsMagenta) {
  std::unique_ptr<IGfxEffect> effect;
  std::string messages;
  ASSERT_EQ(m_device->CreateEffect(BuiltinErrorEffect(), "error.fx", nullptr, &effect, &messages),
            kGfxOk)
      << messages;
  ASSERT_EQ(effect->SetTechnique(effect->FindNextValidTechnique(-1)), kGfxOk);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  uint32_t passes = 0;
  effect->Begin(&passes);
  effect->BeginPass(0);
  // The vertex colour is green, yet the error effect's own stage colours the rectangle magenta.
  DrawRect(*m_device, 0, 0, 8, 8, 0xFF00FF00);
  effect->EndPass();
  effect->End();
  m_device->EndScene();
  EXPECT_EQ(Pixel(Pixels(), 4, 4), 0xFF00FFu);
}

TEST_F(GLDeviceTest, MakingOrAdjustingOtherTexturesKeepsTheBoundOne) {
  auto red = MakeTexture(*m_device, 1, 1, {0xFFFF0000});
  auto blue = MakeTexture(*m_device, 2, 2, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF});
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  TexturedStates(*m_device, red.get());
  DrawRect(*m_device, 0, 0, 8, 8, 0xFFFFFFFF);
  // Adjusting another texture while red is bound; the next rectangle must still sample red.
  blue->SetLOD(0);
  DrawRect(*m_device, 8, 0, 16, 8, 0xFFFFFFFF);
  // Making another texture while red is bound; the rectangle after it must still sample red.
  auto green = MakeTexture(*m_device, 1, 1, {0xFF00FF00});
  DrawRect(*m_device, 16, 0, 24, 8, 0xFFFFFFFF);
  m_device->EndScene();
  const auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 12, 4), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, 20, 4), 0xFF0000u);
}

// The device skips GL calls for state it already set: a texture or buffer
// made in place of a deleted one must still be bound for its draw (a driver
// may hand out the freed name again; Mesa's software one does not), and a
// stream offset of whole vertices or not must read the same vertices.
TEST_F(GLDeviceTest, ObjectsMadeAfterDeletedOnesAndStreamOffsetsDrawTheirOwnData) {
  // A buffer of pad zero bytes followed by two 8x8 quads: vertex i belongs to quad i / 4, at x 0
  // or 8, with its corner from i % 2 across and i % 4 / 2 down.
  const auto makeQuads = [&](uint32_t color, uint32_t pad) {
    std::unique_ptr<IGfxVertexBuffer> buffer;
    EXPECT_EQ(m_device->CreateVertexBuffer(pad + 8 * sizeof(ScreenVertex), USAGE_WRITEONLY,
                                           kScreenFvf, &buffer),
              kGfxOk);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kGfxOk);
    std::memset(data, 0, pad);
    auto* v = reinterpret_cast<ScreenVertex*>(static_cast<uint8_t*>(data) + pad);
    // Two quads of 8x8 pixels, at x 0 and x 8 of their row.
    for (int i = 0; i < 8; ++i) {
      v[i] = {float(i / 4) * 8 + float(i % 2) * 8 - 0.5f,
              float(i % 4 / 2) * 8 - 0.5f,
              0.5f,
              1,
              color,
              0,
              0};
    }
    EXPECT_EQ(buffer->Unlock(), kGfxOk);
    return buffer;
  };
  auto red = MakeTexture(*m_device, 1, 1, {0xFFFF0000});
  auto first = makeQuads(0xFFFFFFFF, 0);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  TexturedStates(*m_device, red.get());
  m_device->SetFVF(kScreenFvf);
  m_device->SetStreamSource(first.get(), 0, sizeof(ScreenVertex));
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxOk);
  m_device->SetTexture(0, nullptr);
  // Both objects are unbound and then deleted, so the device's remembered bindings name objects
  // that are gone when the new ones are made.
  m_device->SetStreamSource(nullptr, 0, 0);
  red.reset();
  first.reset();
  auto green = MakeTexture(*m_device, 1, 1, {0xFF00FF00});
  auto second = makeQuads(0xFF0000FF, 0);
  TexturedStates(*m_device, green.get());
  // The green texel added to the blue vertex colour gives 0x00FFFF for the second quad at column
  // 12, while the first draw's red stays at column 4.
  m_device->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_ADD);
  m_device->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  m_device->SetFVF(kScreenFvf);
  // The second quad by a whole-vertex offset.
  m_device->SetStreamSource(second.get(), 4 * sizeof(ScreenVertex), sizeof(ScreenVertex));
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxOk);
  m_device->EndScene();
  auto pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 4, 4), 0xFF0000u);
  EXPECT_EQ(Pixel(pixels, 12, 4), 0x00FFFFu);

  // A stream offset that is not whole vertices: the quads start 4 bytes in.
  auto padded = makeQuads(0xFFFFFF00, 4);
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  m_device->BeginScene();
  ScreenStates(*m_device);
  m_device->SetFVF(kScreenFvf);
  // From 4 bytes plus four vertices the draw reads the second quad, at x 8; from 4 bytes alone it
  // reads the first, at x 0. Both are yellow, and x 20, beyond both, stays black.
  m_device->SetStreamSource(padded.get(), 4 + 4 * sizeof(ScreenVertex), sizeof(ScreenVertex));
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxOk);
  m_device->SetStreamSource(padded.get(), 4, sizeof(ScreenVertex));
  EXPECT_EQ(m_device->DrawPrimitive(PPrimitive::TriangleStrip, 0, 2), kGfxOk);
  m_device->EndScene();
  pixels = Pixels();
  EXPECT_EQ(Pixel(pixels, 4, 4), 0xFFFF00u);
  EXPECT_EQ(Pixel(pixels, 12, 4), 0xFFFF00u);
  EXPECT_EQ(Pixel(pixels, 20, 4), 0u);
}

namespace {

// The steps of a record by kind, in order: C clear, D draw, S copy of the
// back buffer, P present.
std::string StepKinds(const PGfxFrameRecord& record) {
  // Each kind picks one letter of the string, 0 for 'C' through 3 for 'P', so a frame of a clear,
  // one draw and a present reads "CDP".
  std::string kinds;
  for (const PGfxRecordedStep& step : record.steps) {
    kinds += "CDSP"[step.kind];
  }
  return kinds;
}

}  // namespace

// One frame of every kind of step (clears, 3-D and screen draws from user
// memory, an indexed draw from static buffers with a base vertex, a texture
// sampled with blending, a render target drawn into, filled from the back
// buffer and sampled) recorded, then drawn again by the minimal program: the
// unlit picture comes out the same, and recording stops at the Present.
TEST_F(GLDeviceTest, RecordedFrameReplaysToTheSamePicture) {
  // Two texels are half transparent, so the blended indexed draw mixes with the background beneath
  // it.
  auto texture = MakeTexture(*m_device, 2, 2, {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x80FFFFFF});
  std::unique_ptr<IGfxTexture> target;
  ASSERT_EQ(m_device->CreateRenderTarget(16, 16, &target), kGfxOk);
  std::unique_ptr<IGfxVertexBuffer> vertices;
  std::unique_ptr<IGfxIndexBuffer> indices;
  ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(ScreenVertex), USAGE_WRITEONLY, kScreenFvf,
                                         &vertices),
            kGfxOk);
  ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, USAGE_WRITEONLY, &indices), kGfxOk);
  void* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, 0), kGfxOk);
  auto* v = static_cast<ScreenVertex*>(data);
  for (int i = 0; i < 8; ++i) {  // the first four are a decoy the base vertex skips
    // The decoy quad lies at x 0 and the drawn one at x 30, both 20x20 from row 20, with texture
    // coordinates 0 to 1 across each.
    const float x = i < 4 ? 0 : 30;
    v[i] = {x + float(i % 2) * 20 - 0.5f,
            20 + float(i / 2 % 2) * 20 - 0.5f,
            0.2f,
            1,
            i < 4 ? 0xFFFF0000 : 0xFF00FFFF,
            float(i % 2),
            float(i / 2 % 2)};
  }
  ASSERT_EQ(vertices->Unlock(), kGfxOk);
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), kGfxOk);
  const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, quad, sizeof quad);
  ASSERT_EQ(indices->Unlock(), kGfxOk);

  PGfxFrameRecord record;
  // Recording takes the steps from here on and, as the checks below show, finishes at the Present.
  ASSERT_TRUE(m_device->RecordFrame(&record));
  m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF202040, 1.0f);
  m_device->BeginScene();
  SceneStates(*m_device);
  m_device->SetRenderState(PRenderState::ZEnable, 1);
  DrawSquare(*m_device, 5, 1, 0xFFFF8000);
  TexturedStates(*m_device, texture.get());
  m_device->SetTextureStageState(0, PTextureStageState::ColorOp, TOP_MODULATE);
  m_device->SetTextureStageState(0, PTextureStageState::ColorArg2, TA_DIFFUSE);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(PRenderState::SrcBlend, BLEND_SRCALPHA);
  m_device->SetRenderState(PRenderState::DestBlend, BLEND_INVSRCALPHA);
  m_device->SetFVF(kScreenFvf);
  m_device->SetStreamSource(vertices.get(), 0, sizeof(ScreenVertex));
  m_device->SetIndices(indices.get());
  EXPECT_EQ(m_device->DrawIndexedPrimitive(PPrimitive::TriangleList, 4, 0, 4, 0, 2), kGfxOk);
  m_device->SetRenderState(PRenderState::AlphaBlendEnable, 0);
  // Copies the back buffer as drawn so far, square and blended quad, into the 16x16 target before
  // drawing into that target.
  ASSERT_EQ(m_device->StretchBackBuffer(target.get()), kGfxOk);
  ASSERT_EQ(m_device->SetRenderTarget(target.get()), kGfxOk);
  ScreenStates(*m_device);
  DrawRect(*m_device, 0, 0, 4, 16, 0xFFFFFF00);
  // Back to the back buffer, where the target is drawn over the top-left 16x12 pixels.
  ASSERT_EQ(m_device->SetRenderTarget(nullptr), kGfxOk);
  TexturedStates(*m_device, target.get());
  DrawRect(*m_device, 0, 0, 16, 12, 0xFFFFFFFF);
  m_device->EndScene();
  // Read before the Present, so the replay is compared with the frame as drawn.
  const auto pixels = Pixels();
  ASSERT_EQ(m_device->Present(), kGfxOk);

  EXPECT_TRUE(record.complete);
  // Clear, the square's two triangles, the indexed draw, the back-buffer copy, the rectangle into
  // the target, the target drawn on screen, the Present: five draws in all.
  EXPECT_EQ(StepKinds(record), "CDDDSDDP");
  ASSERT_EQ(record.draws.size(), 5u);
  EXPECT_TRUE(record.draws[0].streamed);
  // The indexed draw keeps only the vertices it reads, and is drawn once.
  EXPECT_FALSE(record.draws[2].streamed);
  EXPECT_EQ(record.draws[2].vertices.size(), 4 * sizeof(ScreenVertex));
  EXPECT_TRUE(record.draws[2].state.blend);
  EXPECT_EQ(record.targets.size(), 2u);
  // The sixth step, the rectangle drawn into the render target, records target 1, and the sampled
  // texture at index 1 refers to that same target.
  EXPECT_EQ(record.steps[5].target, 1);
  ASSERT_EQ(record.textures.size(), 2u);
  EXPECT_EQ(record.textures[1].target, 1);

  // Recording ended with the Present.
  m_device->Clear(CLEAR_TARGET, 0xFF000000, 1.0f);
  ASSERT_EQ(m_device->Present(), kGfxOk);
  // The clear and Present after the record finished are not added: it keeps its eight steps.
  EXPECT_EQ(record.steps.size(), 8u);

  std::string error;
  GLFrameReplay replay(record, &error);
  ASSERT_TRUE(replay.Valid()) << error;
  // Two replays of the same frame, so state left behind by the first must not change the second.
  for (int frame = 0; frame < 2; ++frame) {
    replay.Frame();
    const std::vector<uint32_t> replayed = replay.BackBufferPixels();
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Only red, green and blue are compared; alpha is masked off.
      differing += (pixels[i] & 0xFFFFFF) != (replayed[i] & 0xFFFFFF);
    }
    EXPECT_EQ(differing, 0u) << "frame " << frame;
  }
}

// Squares lit by a directional, a point and a spot light, with the colour
// from the material or the vertex, a specular highlight, and fog of every
// mode, recorded and drawn again by the minimal program: it lights and fogs
// as the device does, so the picture comes out the same but for rounding.
TEST_F(GLDeviceTest, ALitAndFoggedFrameReplaysToTheSamePicture) {
  struct Case {
    const char* what;
    bool lit;
    uint32_t diffuseSource;
    bool specular;
    uint32_t fogMode;
    bool rangeFog;
  };
  // The cases cover both diffuse sources, specular on and off, every fog mode and range fog; the
  // exponential-fog case is the only unlit one.
  const Case cases[] = {
      {"lit by the material", true, MCS_MATERIAL, false, FOG_NONE, false},
      {"lit by the vertex, with specular", true, MCS_COLOR1, true, FOG_NONE, false},
      {"lit, linear fog", true, MCS_MATERIAL, false, FOG_LINEAR, false},
      {"unlit, exponential fog", false, MCS_MATERIAL, false, FOG_EXP, false},
      {"lit, squared fog by distance", true, MCS_COLOR1, true, FOG_EXP2, true},
  };
  PMaterial material = MagentaMaterial();
  material.ambient = {0.2f, 0.2f, 0.2f, 1};
  material.specular = {1, 1, 1, 1};
  material.power = 8;
  PLight directional = WhiteLightAlongZ();
  directional.diffuse = {0.3f, 0.3f, 0.3f, 1};
  PLight point;
  point.type = LIGHT_POINT;
  point.diffuse = {0.2f, 0.9f, 0.2f, 1};
  point.specular = {1, 1, 1, 1};
  point.ambient = {0.1f, 0, 0, 1};
  point.position = PVector3(-1, 0.5f, 3);
  point.range = 10;
  point.attenuation0 = 0.5f;
  point.attenuation1 = 0.2f;
  // The spot keeps the point's specular, ambient, range and attenuation, and changes its colour,
  // position, direction and cone.
  PLight spot = point;
  spot.type = LIGHT_SPOT;
  spot.diffuse = {0.2f, 0.2f, 1, 1};
  spot.position = PVector3(1.5f, 0, 2);
  spot.direction = PVector3(0, 0, 1);
  spot.theta = 0.6f;
  spot.phi = 1.2f;
  spot.falloff = 1;

  PGfxFrameRecord record;
  ASSERT_TRUE(m_device->RecordFrame(&record));
  m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1.0f);
  m_device->BeginScene();
  SceneStates(*m_device);
  m_device->SetRenderState(PRenderState::CullMode, CULL_NONE);
  // With a local viewer the specular highlight depends on the direction from each vertex to the
  // camera.
  m_device->SetRenderState(PRenderState::LocalViewer, 1);
  m_device->SetRenderState(PRenderState::Ambient, 0xFF202020);
  m_device->SetMaterial(material);
  for (uint32_t i = 0; i < 3; ++i) {
    // Slots 0, 1 and 2 hold the directional, point and spot lights; the record must still list
    // them point, spot, directional.
    m_device->SetLight(i, i == 0 ? directional : i == 1 ? point : spot);
    m_device->LightEnable(i, true);
  }
  m_device->SetRenderState(PRenderState::FogStart, FloatToState(4.0f));
  m_device->SetRenderState(PRenderState::FogEnd, FloatToState(8.0f));
  m_device->SetRenderState(PRenderState::FogDensity, FloatToState(0.15f));
  m_device->SetRenderState(PRenderState::FogColor, 0xFF80C0FF);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    m_device->SetRenderState(PRenderState::Lighting, c.lit ? 1 : 0);
    m_device->SetRenderState(PRenderState::DiffuseMaterialSource, c.diffuseSource);
    m_device->SetRenderState(PRenderState::SpecularEnable, c.specular ? 1 : 0);
    m_device->SetRenderState(PRenderState::FogEnable, c.fogMode != FOG_NONE ? 1 : 0);
    m_device->SetRenderState(PRenderState::FogVertexMode, c.fogMode);
    m_device->SetRenderState(PRenderState::RangeFogEnable, c.rangeFog ? 1 : 0);
    m_device->SetTransform(PTransform::World,
                           MatrixTranslation(-3.0f + 1.5f * float(i), 0.0f, 0.0f));
    DrawSquare(*m_device, 6.0f, 0.7f, 0xFF30A0E0);
  }
  m_device->EndScene();
  const auto pixels = Pixels();
  ASSERT_EQ(m_device->Present(), kGfxOk);
  ASSERT_TRUE(record.complete);
  // The lights are recorded in the order the device adds them up, by kind,
  // whatever their slots: a replay adding them otherwise rounds otherwise.
  for (const PGfxRecordedDraw& draw : record.draws) {
    // Unlit draws carry no lights to check.
    if (!draw.shading.lit) {
      continue;
    }
    std::vector<int> kinds;
    for (const PGfxRecordedLight& light : draw.shading.lights) {
      // The recorded kind is read from the fourth component of each light's position.
      kinds.push_back(int(light.position[3]));
    }
    EXPECT_EQ(kinds, (std::vector<int>{LIGHT_POINT, LIGHT_SPOT, LIGHT_DIRECTIONAL}));
  }

  std::string error;
  GLFrameReplay replay(record, &error);
  ASSERT_TRUE(replay.Valid()) << error;
  replay.Frame();
  const std::vector<uint32_t> replayed = replay.BackBufferPixels();
  ASSERT_EQ(replayed.size(), pixels.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each square's pixels, along its row through the middle.
    const float ndc = (-3.0f + 1.5f * float(i)) / (6.0f * std::tan(0.5f) * 64.0f / 48.0f);
    const auto centre = int((ndc + 1.0f) * 0.5f * float(kWidth));
    int worst = 0;
    // The worst channel difference over a 9x9 block around each square's centre may be 1, for
    // rounding and no more.
    for (int x = centre - 4; x <= centre + 4; ++x) {
      for (int y = int(kHeight) / 2 - 4; y <= int(kHeight) / 2 + 4; ++y) {
        const uint32_t a = pixels[size_t(y) * kWidth + size_t(x)];
        const uint32_t b = replayed[size_t(y) * kWidth + size_t(x)];
        for (int shift : {0, 8, 16}) {
          worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        }
      }
    }
    EXPECT_LE(worst, 1) << cases[i].what;
  }
  // The cases differ from one another: each switch changed the picture.
  std::set<uint32_t> colours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const float ndc = (-3.0f + 1.5f * float(i)) / (6.0f * std::tan(0.5f) * 64.0f / 48.0f);
    colours.insert(Pixel(pixels, uint32_t((ndc + 1.0f) * 0.5f * float(kWidth)), kHeight / 2));
  }
  // Five distinct centre colours mean no two cases drew the same picture.
  EXPECT_EQ(colours.size(), std::size(cases));
}

// The rectangle is x, y, width, height. 1024x768 in 1200x1000 scales to 1200x900 (1200 × 768 /
// 1024), leaving 100 rows split 50 above and below; in 1920x1080 it scales to 1440x1080 (1080 ×
// 1024 / 768), leaving 240 columns each side. In 801x600 the scale stays 1, and half of the one
// spare column rounds down to 0.
TEST(FitPicture, KeepsTheAspectWithBars) {
  struct Case {
    int pictureWidth, pictureHeight, windowWidth, windowHeight;
    PPictureRect expected;
  };
  const Case cases[] = {
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},      // its own size
      {640, 480, 1280, 960, {0, 0, 1280, 960}},       // its own aspect, larger
      {1024, 768, 1200, 1000, {0, 50, 1200, 900}},    // taller: bars above and below
      {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // wider: bars at the sides
      {800, 600, 801, 600, {0, 0, 800, 600}},         // a pixel more: a bar of one pixel
      {64, 48, 1, 1, {0, 0, 1, 1}},                   // never smaller than a pixel
      {0, 0, 0, 0, {0, 0, 1, 1}},                     // sizes below 1 count as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPicture(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight),
              c.expected)
        << c.pictureWidth << "x" << c.pictureHeight << " in " << c.windowWidth << "x"
        << c.windowHeight;
  }
}
