// One frame as the OpenGL device issued it: its targets, the textures its
// draws sampled, each draw's geometry, GL states and vertex transform, and
// the clears, copies and presentation between them, in order. Plain data, so
// that a program with none of the device's code can draw the frame again.
// GL states are kept as the GL enumerants the device set.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct PGfxRecordedLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  // A compressed internal format's enumerant, or 0 for RGBA bytes.
  uint32_t compressedFormat = 0;
  std::vector<uint8_t> bytes;
};

// A texture a draw sampled: its levels as the device made them, or, for a
// render target, the target it is.
struct PGfxRecordedTexture {
  std::vector<PGfxRecordedLevel> levels;
  int target = -1;
};

// Target 0 is the back buffer; the others are render targets, each with the
// texture through which draws sample it.
struct PGfxRecordedTarget {
  uint32_t width = 0;
  uint32_t height = 0;
  bool depth = false;
};

struct PGfxRecordedSampler {
  int32_t minFilter = 0;
  int32_t magFilter = 0;
  int32_t wrapS = 0;
  int32_t wrapT = 0;
  float anisotropy = 1;
  bool operator==(const PGfxRecordedSampler&) const = default;
};

struct PGfxRecordedState {
  bool blend = false;
  int32_t blendSource = 0;
  int32_t blendDestination = 0;
  int32_t blendEquation = 0;
  bool depthTest = false;
  bool depthWrite = false;
  int32_t depthFunction = 0;
  bool cull = false;
  int32_t cullFace = 0;
  int32_t frontFace = 0;
  int32_t polygonMode = 0;
  std::array<bool, 4> colorMask{};
  bool scissor = false;
  std::array<int32_t, 4> scissorBox{};
  std::array<int32_t, 4> viewport{};
  // The alpha test: 0 off, else the comparison (2 less ... 8 always) against
  // the reference 0-255.
  int32_t alphaFunction = 0;
  int32_t alphaReference = 0;
  bool operator==(const PGfxRecordedState&) const = default;
};

constexpr uint32_t kRecordedTextureUnits = 2;

// A light as the device's lighting reads it, in view space.
struct PGfxRecordedLight {
  std::array<float, 4> diffuse{};
  std::array<float, 4> specular{};
  std::array<float, 4> ambient{};
  std::array<float, 4> position{};     // w: the type, 1 point, 2 spot, 3 directional
  std::array<float, 4> direction{};    // w: the range
  std::array<float, 4> attenuation{};  // constant, linear, quadratic, falloff
  std::array<float, 4> spot{};         // cos(theta / 2), cos(phi / 2)
  bool operator==(const PGfxRecordedLight&) const = default;
};
// Seven vectors of four, one after the other: a replay sends them as such.
static_assert(sizeof(PGfxRecordedLight) == 7 * 4 * sizeof(float));

// The vertex lighting, the specular sum and the fog the device applied to a
// draw (its built-in vertex stage lights; every stage is fogged).
struct PGfxRecordedShading {
  // Object to view space, and the normals' matrix (its upper 3 x 3), both
  // column-major.
  std::array<float, 16> worldView{};
  std::array<float, 16> normalMatrix{};
  bool lit = false;
  // Lighting sums a specular colour, and the pixel adds the specular colour.
  bool specular = false;
  bool addSpecular = false;
  bool localViewer = false;
  bool normalize = false;
  // Where the diffuse, specular, ambient and emissive colours come from: 0
  // the material, 1 the vertex's diffuse colour, 2 its specular one.
  std::array<int32_t, 4> sources{};
  // The material's diffuse, ambient, specular and emissive colours, then its
  // power in x.
  std::array<std::array<float, 4>, 5> material{};
  std::array<float, 4> globalAmbient{};
  std::vector<PGfxRecordedLight> lights;
  // 0 none, 1 exponential, 2 exponential squared, 3 linear; by view depth,
  // or by distance with range fog.
  int32_t fogMode = 0;
  bool rangeFog = false;
  std::array<float, 4> fogColor{};
  std::array<float, 4> fogParams{};  // start, end, density
  bool operator==(const PGfxRecordedShading&) const = default;
};

struct PGfxRecordedDraw {
  int target = 0;
  PGfxRecordedState state;
  uint32_t mode = 0;  // GL primitive
  // The vertex format (position xyz or xyzrhw, then the parts its flags
  // name) and the bytes of the vertices the draw reads, first one first.
  uint32_t fvf = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> vertices;
  // 16-bit indices into `vertices`; empty for a draw of the vertices in order.
  std::vector<uint16_t> indices;
  // Written during the frame (a dynamic buffer or user memory): a replay
  // sends it again every frame, as the game does.
  bool streamed = false;
  // Pre-transformed (screen) positions, or object positions under `matrix`
  // (column-major, giving the Direct3D clip position).
  bool pretransformed = false;
  std::array<float, 16> matrix{};
  // 1 / width, 1 / height, width and height of the target.
  std::array<float, 4> targetSize{};
  // Recorded textures per unit (-1: none) and their samplers.
  std::array<int, kRecordedTextureUnits> textures{-1, -1};
  std::array<PGfxRecordedSampler, kRecordedTextureUnits> samplers{};
  // What each texture colours: bit 0 the colour, bit 1 the alpha.
  std::array<uint8_t, kRecordedTextureUnits> textureChannels{};
  PGfxRecordedShading shading;
};

struct PGfxRecordedStep {
  enum Kind { Clear, Draw, StretchBackBuffer, Present };
  Kind kind = Clear;
  int target = 0;  // what is cleared or drawn; for a copy, where the back buffer goes
  // Clear: GL buffer bits, colour and depth.
  uint32_t clearMask = 0;
  std::array<float, 4> clearColor{};
  float clearDepth = 1;
  size_t draw = 0;  // index into draws
};

struct PGfxFrameRecord {
  std::vector<PGfxRecordedTarget> targets;
  std::vector<PGfxRecordedTexture> textures;
  std::vector<PGfxRecordedDraw> draws;
  std::vector<PGfxRecordedStep> steps;
  // The textures no replay can sample the same way (cube maps); drawn white.
  uint32_t skippedTextures = 0;
  bool complete = false;  // the frame ended with its Present
};
