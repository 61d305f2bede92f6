// The vocabulary of the graphics device: render states, texture-stage and
// sampler states, transforms, primitive and vertex formats, lights and the
// material. The renderer was written against Direct3D 9, so the names and the
// numeric values are Direct3D 9's; the OpenGL back end translates them. Values
// are 32-bit like the device's; a float state travels as its bit pattern
// (FloatToState / StateToFloat).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/Math3D.h"

// Results of device calls: 0 for success, negative for failure. GfxErrorName and
// GfxErrorDescription give the texts for the platform error report.
using GfxResult = int32_t;
constexpr GfxResult kGfxOk = 0;
constexpr GfxResult kGfxFail = static_cast<GfxResult>(0x80004005u);
constexpr GfxResult kGfxOutOfMemory = static_cast<GfxResult>(0x8007000Eu);
constexpr GfxResult kGfxInvalidCall = static_cast<GfxResult>(0x8876086Cu);
constexpr GfxResult kGfxDeviceLost = static_cast<GfxResult>(0x88760868u);
constexpr GfxResult kGfxDeviceNotReset = static_cast<GfxResult>(0x88760869u);
constexpr GfxResult kGfxNotAvailable = static_cast<GfxResult>(0x8876086Au);
constexpr GfxResult kGfxInvalidData = static_cast<GfxResult>(0x88760B59u);
constexpr GfxResult kGfxCompileFailed = static_cast<GfxResult>(0x88760B5Au);

constexpr bool GfxFailed(GfxResult result) {
  return result < 0;
}
const char* GfxErrorName(GfxResult result);
const char* GfxErrorDescription(GfxResult result);

inline uint32_t FloatToState(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float StateToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Colours are 32-bit ARGB (alpha in the top byte), stored little-endian, so a
// colour in memory reads B, G, R, A.
constexpr uint32_t ColorArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

enum class PRenderState : uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,    // float
  FogEnd = 37,      // float
  FogDensity = 38,  // float
  RangeFogEnable = 48,
  TextureFactor = 60,
  Clipping = 136,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  ColorVertex = 141,
  LocalViewer = 142,
  NormalizeNormals = 143,
  DiffuseMaterialSource = 145,
  SpecularMaterialSource = 146,
  AmbientMaterialSource = 147,
  EmissiveMaterialSource = 148,
  MultisampleAntialias = 161,
  ColorWriteEnable = 168,
  BlendOp = 171,
};
constexpr uint32_t kRenderStateCount = 256;

enum PBlend : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
};
enum PBlendOp : uint32_t {
  BLENDOP_ADD = 1,
  BLENDOP_SUBTRACT = 2,
  BLENDOP_REVSUBTRACT = 3,
  BLENDOP_MIN = 4,
  BLENDOP_MAX = 5,
};
enum PCmpFunc : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};
// Which screen-space winding is culled; front faces are the clockwise ones.
enum PCull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum PFogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum PMaterialSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum PFillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };

enum class PTextureStageState : uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  TexCoordIndex = 11,
};
constexpr uint32_t kTextureStageStateCount = 33;
constexpr uint32_t kMaxTextureStages = 8;

enum PTextureOp : uint32_t {
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_ADDSIGNED2X = 9,
  TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDCURRENTALPHA = 16,
};
enum PTextureArg : uint32_t {
  TA_DIFFUSE = 0,
  TA_CURRENT = 1,
  TA_TEXTURE = 2,
  TA_TFACTOR = 3,
  TA_SPECULAR = 4,
  TA_COMPLEMENT = 0x10,
  TA_ALPHAREPLICATE = 0x20,
};

enum class PSamplerState : uint32_t {
  AddressU = 1,
  AddressV = 2,
  AddressW = 3,
  BorderColor = 4,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
  MipMapLodBias = 8,
  MaxMipLevel = 9,
  MaxAnisotropy = 10,
};
constexpr uint32_t kSamplerStateCount = 14;
enum PTextureAddress : uint32_t {
  TADDRESS_WRAP = 1,
  TADDRESS_MIRROR = 2,
  TADDRESS_CLAMP = 3,
  TADDRESS_BORDER = 4,
  TADDRESS_MIRRORONCE = 5,
};
enum PTextureFilter : uint32_t {
  TEXF_NONE = 0,
  TEXF_POINT = 1,
  TEXF_LINEAR = 2,
  TEXF_ANISOTROPIC = 3,
};

enum class PTransform : uint32_t { View = 2, Projection = 3, World = 256 };

enum class PPrimitive : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};
// Vertices used by primCount primitives of the type.
uint32_t PrimitiveVertexCount(PPrimitive type, uint32_t primCount);

// Flexible vertex format bits: the vertex record's fields in this order.
enum PFvf : uint32_t {
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_NORMAL = 0x010,
  FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080,
  FVF_TEXCOUNT_MASK = 0xF00,
  FVF_TEXCOUNT_SHIFT = 8,
};
// Byte size of one vertex of the format (two floats per texture set); 0 for a
// format without a position.
uint32_t FvfStride(uint32_t fvf);

enum PClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Resource usage and lock flags (hints; both back ends accept every combination).
enum PUsage : uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_WRITEONLY = 0x8,
  USAGE_DONOTCLIP = 0x20,
  USAGE_DYNAMIC = 0x200,
};
enum PLockFlags : uint32_t { LOCK_NOSYSLOCK = 0x800, LOCK_DISCARD = 0x2000 };

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}
enum PFormat : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_D24S8 = 75,
  FMT_D16 = 80,
  FMT_INDEX16 = 101,
  FMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  FMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  FMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

struct PColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(const PColorValue&, const PColorValue&) = default;
};

enum PLightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
constexpr uint32_t kMaxLights = 30;

// One light record, laid out as the device's 104-byte record so that game code
// can copy it as a block.
struct PLight {
  uint32_t type = 0;
  PColorValue diffuse;
  PColorValue specular;
  PColorValue ambient;
  PVector3 position;
  PVector3 direction;
  float range = 0;
  float falloff = 0;
  float attenuation0 = 0;
  float attenuation1 = 0;
  float attenuation2 = 0;
  float theta = 0;  // inner cone angle, radians
  float phi = 0;    // outer cone angle, radians
};
static_assert(sizeof(PLight) == 104, "the light record is copied as a 104-byte block");

struct PMaterial {
  PColorValue diffuse;
  PColorValue ambient;
  PColorValue specular;
  PColorValue emissive;
  float power = 0;
};
static_assert(sizeof(PMaterial) == 68);

// What the device is created and reset with.
struct PPresentParameters {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  PFormat backBufferFormat = FMT_UNKNOWN;
  uint32_t backBufferCount = 0;
  uint32_t multiSampleType = 0;
  bool swapEffectDiscard = false;
  void* deviceWindow = nullptr;  // the main window: an AppWindow (platform/AppWindow.h)
  bool windowed = false;
  bool enableAutoDepthStencil = false;
  PFormat autoDepthStencilFormat = FMT_UNKNOWN;
  bool discardDepthStencil = false;
  uint32_t fullScreenRefreshRate = 0;  // 0: the default
  bool presentImmediately = false;     // no wait for the vertical retrace
};

// A window's size in pixels.
struct PWindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const PWindowSize&) const = default;
};

// One full-screen display mode.
struct PDisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  PFormat format = FMT_UNKNOWN;
};
