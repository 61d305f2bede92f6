// GLSL text of the OpenGL back end: the declarations every program gets (the
// fixed-function block, the vertex inputs, the varyings), the built-in
// fixed-function stages and the wrappers that turn the game's Direct3D-style
// clip positions into OpenGL's. Private to the graphics layer.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// Which built-in stage or which source a program stage is built from.
struct PGLStageSource {
  bool fixed = true;
  std::string source;  // the author's GLSL when not fixed
  int firstLine = 1;   // file line of the source's first line, for messages
};

// The fixed-function switches a program variant is built for: the variant
// reads them as constants, so the rasteriser runs no branch on them for
// every vertex and pixel. Fields a program does not read are left 0, so
// that states differing only there share a variant.
enum PGLKeyField : int {
  KEY_LIGHTING,
  KEY_SPECULAR,
  KEY_RANGE_FOG,
  KEY_NORMALIZE,
  KEY_SOURCES,  // four: diffuse, specular, ambient, emissive
  KEY_PRETRANSFORMED = KEY_SOURCES + 4,
  KEY_HAS_DIFFUSE,
  KEY_HAS_SPECULAR,
  KEY_LOCAL_VIEWER,
  KEY_TEXSET0,
  KEY_TEXSET1,
  KEY_STAGE_COLOR0,  // four each, as in the block
  KEY_STAGE_COLOR1 = KEY_STAGE_COLOR0 + 4,
  KEY_STAGE_ALPHA0 = KEY_STAGE_COLOR1 + 4,
  KEY_STAGE_ALPHA1 = KEY_STAGE_ALPHA0 + 4,
  KEY_ALPHA_TEST = KEY_STAGE_ALPHA1 + 4,
  KEY_ALPHA_FUNC,
  KEY_FOG_MODE,
  KEY_LIGHT_KINDS,       // the block's lightKinds[2]
  KEY_MOST_DIRECTIONAL,  // the block's lightKinds[3]
  KEY_COUNT,
};
using PGLProgramKey = std::array<int, KEY_COUNT>;

// The complete text of one stage. `declarations` holds the effect's parameter
// uniforms (empty for the built-in program). With a key the stage reads the
// switches as the key's constants; without one, from the uniform block.
std::string BuildVertexShader(const PGLStageSource& stage, const std::string& declarations,
                              const PGLProgramKey* key = nullptr);
std::string BuildFragmentShader(const PGLStageSource& stage, const std::string& declarations,
                                const PGLProgramKey* key = nullptr);

// Whether a vertex stage reads the fixed vertex stage's switches: the
// built-in stage, or an author's that calls it.
bool CallsFixedVertex(const PGLStageSource& stage);
// Whether an author's vertex stage calls the built-in lighting itself, whose
// switches a key leaves out while lighting is off: its programs read every
// switch from the block.
bool CallsLightingDirectly(const PGLStageSource& stage);

// Vertex attribute locations.
enum PGLAttribute : unsigned {
  ATTRIB_POSITION = 0,
  ATTRIB_NORMAL = 1,
  ATTRIB_DIFFUSE = 2,
  ATTRIB_SPECULAR = 3,
  ATTRIB_TEX0 = 4,
  ATTRIB_TEX1 = 5,
  ATTRIB_COUNT = 6,
};

// Binding points of the fixed-function uniform block and of the lights.
constexpr unsigned kFixedBlockBinding = 0;
constexpr unsigned kLightBlockBinding = 1;
// Bytes of the ring the blocks are written into.
constexpr size_t kFixedRingBytes = 256 * 1024;
constexpr int kFixedStageCount = 2;
constexpr int kFixedLightCount = 30;

// The fixed-function uniform blocks, laid out as GLSL's std140 sees them.
struct PGLLight {
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[4];     // view space; w: light type
  float direction[4];    // view space; w: range
  float attenuation[4];  // constant, linear, quadratic, falloff
  float spot[4];         // cos(theta / 2), cos(phi / 2)
};

// What a draw's stages read, both of them: it changes with nearly every draw.
struct PGLFixedBlock {
  float world[16];
  float view[16];
  float projection[16];
  float worldView[16];
  float worldViewProjection[16];
  float normalMatrix[16];
  float materialDiffuse[4];
  float materialAmbient[4];
  float materialSpecular[4];
  float materialEmissive[4];
  float materialPower[4];
  float globalAmbient[4];
  float fogColor[4];
  float fogParams[4];  // start, end, density, mode (0: no fog)
  float textureFactor[4];
  float target[4];      // 1 / width, 1 / height, width, height of the render target
  int switches[4];      // lighting, specular, range fog, normalise normals
  int sources[4];       // diffuse, specular, ambient, emissive: 0 material, 1 diffuse, 2 specular
  int vertexFormat[4];  // pre-transformed, has normal, has diffuse, has specular
  int misc[4];          // light count, local viewer, texture set of stage 0, of stage 1
  int stageColor[kFixedStageCount][4];  // op, arg1, arg2, stage has a 2-D texture
  int stageAlpha[kFixedStageCount][4];  // op, arg1, arg2, 0
  int alphaTest[4];                     // enabled, function, reference 0-255
  // Point lights, spot lights, the kinds of light enabled since the device
  // was made (bit 0: point, bit 1: spot) and the most directional lights
  // enabled at once since then. Programs leave out the loops of the kinds
  // not seen and read that many directional lights at constant places; what
  // was seen stays, so that lights coming and going do not build programs.
  int lightKinds[4];
};
static_assert(sizeof(PGLFixedBlock) % 16 == 0);

// The enabled lights by kind, each kind in index order: directional ones,
// then point lights (and any of no known kind), then spot lights. They are
// added in the order point, spot, directional. Only the vertex stage reads
// them, and they change with the view and the scene's lights, not with each
// draw: a block of their own is sent that seldom, and the pixel stage, which
// a software rasteriser hands a copy of its blocks at every draw, does not
// carry them.
struct PGLLightBlock {
  PGLLight lights[kFixedLightCount];
};
static_assert(sizeof(PGLLightBlock) % 16 == 0);

// The key of the block's states for a program whose vertex stage is the
// built-in one (or calls it) and whose pixel stage is the built-in one, or not.
PGLProgramKey FixedProgramKey(const PGLFixedBlock& block, bool fixedVertex, bool fixedFragment);
