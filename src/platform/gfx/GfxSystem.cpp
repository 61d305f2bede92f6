/*
 * Keeps one process-wide system factory and last-error text, and holds the helpers both back ends
 * share: result-code names and descriptions, vertex counts, vertex strides and fitting a picture
 * into a window. CreateGfxSystem calls the factory set through SetGfxSystemFactory, or
 * CreateGLSystem when none was set, so a factory must be set before the system is created to take
 * effect.
 */
#include "platform/gfx/GfxDevice.h"

#include <algorithm>
#include <cstdint>

namespace {

// A function-local static is built on its first call, so setting the factory from another file's
// static initialiser still finds a constructed object; an empty factory means none was set.
GfxSystemFactory& Factory() {
  static GfxSystemFactory factory;
  return factory;
}

std::string& LastError() {
  static std::string text;
  return text;
}

}  // namespace

const std::string& GfxLastError() {
  return LastError();
}

void SetGfxLastError(const std::string& text) {
  LastError() = text;
}

std::unique_ptr<IGfxSystem> CreateGfxSystem() {
  return Factory() ? Factory()() : CreateGLSystem();
}

void SetGfxSystemFactory(GfxSystemFactory factory) {
  Factory() = std::move(factory);
}

// Codes not listed here, including other negative values, give "Unknown".
const char* GfxErrorName(GfxResult result) {
  switch (result) {
    case kGfxOk:
      return "S_OK";
    case kGfxFail:
      return "E_FAIL";
    case kGfxOutOfMemory:
      return "E_OUTOFMEMORY";
    case kGfxInvalidCall:
      return "D3DERR_INVALIDCALL";
    case kGfxDeviceLost:
      return "D3DERR_DEVICELOST";
    case kGfxDeviceNotReset:
      return "D3DERR_DEVICENOTRESET";
    case kGfxNotAvailable:
      return "D3DERR_NOTAVAILABLE";
    case kGfxInvalidData:
      return "D3DXERR_INVALIDDATA";
    case kGfxCompileFailed:
      return "D3DXERR_COMPILEFAILED";
  }
  return "Unknown";
}

const char* GfxErrorDescription(GfxResult result) {
  switch (result) {
    case kGfxOk:
      return "No error occurred.";
    case kGfxFail:
      return "Undetermined error occurred.";
    case kGfxOutOfMemory:
      return "Ran out of memory.";
    case kGfxInvalidCall:
      return "Invalid call.";
    case kGfxDeviceLost:
      return "The device is lost and cannot be restored at the current time.";
    case kGfxDeviceNotReset:
      return "The device is lost but can be reset.";
    case kGfxNotAvailable:
      return "This device does not support the queried technique.";
    case kGfxInvalidData:
      return "The data is invalid.";
    case kGfxCompileFailed:
      return "The effect did not compile.";
  }
  return "Unknown error.";
}

uint32_t PrimitiveVertexCount(PPrimitive type, uint32_t primCount) {
  // Zero primitives use no vertices; without this check strips and fans would count two.
  if (primCount == 0) {
    return 0;
  }
  switch (type) {
    case PPrimitive::PointList:
      return primCount;
    case PPrimitive::LineList:
      return primCount * 2;
    case PPrimitive::LineStrip:
      return primCount + 1;
    case PPrimitive::TriangleList:
      return primCount * 3;
    case PPrimitive::TriangleStrip:
    case PPrimitive::TriangleFan:
      // A strip or fan shares edges: its first triangle takes three vertices and each further one
      // adds one, so 4 triangles use 6.
      return primCount + 2;
  }
  return 0;
}

uint32_t FvfStride(uint32_t fvf) {
  uint32_t stride = 0;
  // Adds the bytes of each field present: XYZ with a normal, a diffuse colour and a texture count
  // of 1 gives 12 + 12 + 4 + 8 = 36. XYZRHW wins when both position bits are set.
  if (fvf & FVF_XYZRHW) {
    stride += 16;
  } else if (fvf & FVF_XYZ) {
    stride += 12;
  } else {
    return 0;
  }
  if (fvf & FVF_NORMAL) {
    stride += 12;
  }
  if (fvf & FVF_DIFFUSE) {
    stride += 4;
  }
  if (fvf & FVF_SPECULAR) {
    stride += 4;
  }
  stride += ((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT) * 8;
  return stride;
}

PPictureRect FitPicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
  // Sizes below 1 become 1, so neither division can be by zero, and the 64-bit products cannot
  // overflow.
  const int64_t w = std::max(pictureWidth, 1);
  const int64_t h = std::max(pictureHeight, 1);
  const int64_t windowW = std::max(windowWidth, 1);
  const int64_t windowH = std::max(windowHeight, 1);
  PPictureRect rect;
  // Rounded to the nearest pixel, so that a window of the picture's own
  // aspect has no bar.
  if (windowW * h > windowH * w) {
    rect.height = int(windowH);
    rect.width = int(std::max<int64_t>(1, (windowH * w * 2 + h) / (2 * h)));
  } else {
    rect.width = int(windowW);
    rect.height = int(std::max<int64_t>(1, (windowW * h * 2 + w) / (2 * w)));
  }
  rect.x = int((windowW - rect.width) / 2);
  rect.y = int((windowH - rect.height) / 2);
  return rect;
}
