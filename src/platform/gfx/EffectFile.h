// The effect file format (docs/effects.md): parameters, GLSL blocks and
// techniques of passes with their render states. The parser checks the text
// only; compiling the GLSL is the device's job (IGfxDevice::CreateEffect).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"

struct PEffectParameterDesc {
  std::string name;
  PEffectParamType type = PEffectParamType::Float;
  std::array<float, 16> value{};  // initial value; Int parameters keep theirs in value[0]
};

enum class PShaderStage : uint8_t { Vertex, Fragment };

struct PEffectShaderDesc {
  std::string name;
  PShaderStage stage = PShaderStage::Vertex;
  std::string source;
  int firstLine = 0;  // file line of the block's first source line
};

enum class PEffectStateKind : uint8_t { Render, Stage, Sampler };

struct PEffectStateDesc {
  PEffectStateKind kind = PEffectStateKind::Render;
  uint32_t unit = 0;  // stage or sampler number
  uint32_t state = 0;
  uint32_t value = 0;
};

struct PEffectPassDesc {
  std::string name;
  std::string vertexShader;    // a GLSL block's name; empty: the built-in stage
  std::string fragmentShader;  // likewise
  std::vector<PEffectStateDesc> states;
  int line = 0;
};

struct PEffectTechniqueDesc {
  std::string name;
  std::vector<PEffectPassDesc> passes;
  int line = 0;
};

struct PEffectDesc {
  std::vector<PEffectParameterDesc> parameters;
  std::vector<PEffectShaderDesc> shaders;
  std::vector<PEffectTechniqueDesc> techniques;

  const PEffectShaderDesc* FindShader(const std::string& name, PShaderStage stage) const;
};

// False for a malformed file, with "line N: reason" in error.
bool ParseEffect(const char* text, size_t size, PEffectDesc* desc, std::string* error);

// The built-in fallback effect drawn when an effect file is missing or broken:
// unlit, untextured magenta.
const PEffectDesc& BuiltinErrorEffect();
// Its source text, the same effect as a file.
const char* BuiltinErrorEffectText();
