/*
 * Parses a line-based text effect description into a PEffectDesc: shared parameters, GLSL shader
 * sources, and techniques made of passes that each name shaders and hold a list of render,
 * texture-stage and sampler states. ParseEffect rejects UTF-16, skips any leading mark and hands
 * the text to Parser, which splits each line into words and dispatches on the first word. The
 * state tables map each keyword to its enum id and to the ValueKind that picks how its value is
 * parsed. After the last line, Validate checks that every named shader was defined, so shaders may
 * come after the passes that use them. On failure the description is reset and the error carries a
 * line number.
 */
#include "platform/gfx/EffectFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Utf8.h"

namespace {

// Selects how ParseValue turns a state's value word into its 32-bit value: as an integer, as a
// float, or by lookup in one of the name tables below.
enum class ValueKind : uint8_t {
  Bool,
  UInt,
  Color,
  Float,
  Blend,
  BlendOp,
  Cmp,
  Cull,
  FogMode,
  MaterialSource,
  Fill,
  TextureOp,
  TextureArg,
  Address,
  Filter,
};

// One recognized state keyword. The name is lowercase because lookups compare it with lowercased
// input.
struct StateName {
  const char* name;
  uint32_t state;
  ValueKind kind;
};

struct ValueName {
  const char* name;
  uint32_t value;
};

// Render states take a single value and no unit, as in `zenable true`.
constexpr StateName kRenderStates[] = {
    {"zenable", uint32_t(PRenderState::ZEnable), ValueKind::Bool},
    {"fillmode", uint32_t(PRenderState::FillMode), ValueKind::Fill},
    {"shademode", uint32_t(PRenderState::ShadeMode), ValueKind::UInt},
    {"zwriteenable", uint32_t(PRenderState::ZWriteEnable), ValueKind::Bool},
    {"alphatestenable", uint32_t(PRenderState::AlphaTestEnable), ValueKind::Bool},
    {"lastpixel", uint32_t(PRenderState::LastPixel), ValueKind::Bool},
    {"srcblend", uint32_t(PRenderState::SrcBlend), ValueKind::Blend},
    {"destblend", uint32_t(PRenderState::DestBlend), ValueKind::Blend},
    {"cullmode", uint32_t(PRenderState::CullMode), ValueKind::Cull},
    {"zfunc", uint32_t(PRenderState::ZFunc), ValueKind::Cmp},
    {"alpharef", uint32_t(PRenderState::AlphaRef), ValueKind::UInt},
    {"alphafunc", uint32_t(PRenderState::AlphaFunc), ValueKind::Cmp},
    {"ditherenable", uint32_t(PRenderState::DitherEnable), ValueKind::Bool},
    {"alphablendenable", uint32_t(PRenderState::AlphaBlendEnable), ValueKind::Bool},
    {"fogenable", uint32_t(PRenderState::FogEnable), ValueKind::Bool},
    {"specularenable", uint32_t(PRenderState::SpecularEnable), ValueKind::Bool},
    {"fogcolor", uint32_t(PRenderState::FogColor), ValueKind::Color},
    {"fogtablemode", uint32_t(PRenderState::FogTableMode), ValueKind::FogMode},
    {"fogstart", uint32_t(PRenderState::FogStart), ValueKind::Float},
    {"fogend", uint32_t(PRenderState::FogEnd), ValueKind::Float},
    {"fogdensity", uint32_t(PRenderState::FogDensity), ValueKind::Float},
    {"rangefogenable", uint32_t(PRenderState::RangeFogEnable), ValueKind::Bool},
    {"texturefactor", uint32_t(PRenderState::TextureFactor), ValueKind::Color},
    {"clipping", uint32_t(PRenderState::Clipping), ValueKind::Bool},
    {"lighting", uint32_t(PRenderState::Lighting), ValueKind::Bool},
    {"ambient", uint32_t(PRenderState::Ambient), ValueKind::Color},
    {"fogvertexmode", uint32_t(PRenderState::FogVertexMode), ValueKind::FogMode},
    {"colorvertex", uint32_t(PRenderState::ColorVertex), ValueKind::Bool},
    {"localviewer", uint32_t(PRenderState::LocalViewer), ValueKind::Bool},
    {"normalizenormals", uint32_t(PRenderState::NormalizeNormals), ValueKind::Bool},
    {"diffusematerialsource", uint32_t(PRenderState::DiffuseMaterialSource),
     ValueKind::MaterialSource},
    {"specularmaterialsource", uint32_t(PRenderState::SpecularMaterialSource),
     ValueKind::MaterialSource},
    {"ambientmaterialsource", uint32_t(PRenderState::AmbientMaterialSource),
     ValueKind::MaterialSource},
    {"emissivematerialsource", uint32_t(PRenderState::EmissiveMaterialSource),
     ValueKind::MaterialSource},
    {"multisampleantialias", uint32_t(PRenderState::MultisampleAntialias), ValueKind::Bool},
    {"colorwriteenable", uint32_t(PRenderState::ColorWriteEnable), ValueKind::UInt},
    {"blendop", uint32_t(PRenderState::BlendOp), ValueKind::BlendOp},
};

// Written as `stage <unit> <state> <value>`, for example `stage 0 colorop modulate`.
constexpr StateName kStageStates[] = {
    {"colorop", uint32_t(PTextureStageState::ColorOp), ValueKind::TextureOp},
    {"colorarg1", uint32_t(PTextureStageState::ColorArg1), ValueKind::TextureArg},
    {"colorarg2", uint32_t(PTextureStageState::ColorArg2), ValueKind::TextureArg},
    {"alphaop", uint32_t(PTextureStageState::AlphaOp), ValueKind::TextureOp},
    {"alphaarg1", uint32_t(PTextureStageState::AlphaArg1), ValueKind::TextureArg},
    {"alphaarg2", uint32_t(PTextureStageState::AlphaArg2), ValueKind::TextureArg},
    {"texcoordindex", uint32_t(PTextureStageState::TexCoordIndex), ValueKind::UInt},
};

// Written as `sampler <unit> <state> <value>`, for example `sampler 0 addressu clamp`.
constexpr StateName kSamplerStates[] = {
    {"addressu", uint32_t(PSamplerState::AddressU), ValueKind::Address},
    {"addressv", uint32_t(PSamplerState::AddressV), ValueKind::Address},
    {"addressw", uint32_t(PSamplerState::AddressW), ValueKind::Address},
    {"bordercolor", uint32_t(PSamplerState::BorderColor), ValueKind::Color},
    {"magfilter", uint32_t(PSamplerState::MagFilter), ValueKind::Filter},
    {"minfilter", uint32_t(PSamplerState::MinFilter), ValueKind::Filter},
    {"mipfilter", uint32_t(PSamplerState::MipFilter), ValueKind::Filter},
    {"mipmaplodbias", uint32_t(PSamplerState::MipMapLodBias), ValueKind::Float},
    {"maxmiplevel", uint32_t(PSamplerState::MaxMipLevel), ValueKind::UInt},
    {"maxanisotropy", uint32_t(PSamplerState::MaxAnisotropy), ValueKind::UInt},
};

// Value words for each ValueKind, all lowercase; a word that is not listed is a parse error, never
// a default.
constexpr ValueName kBools[] = {{"false", 0}, {"true", 1}};
constexpr ValueName kBlends[] = {
    {"zero", BLEND_ZERO},
    {"one", BLEND_ONE},
    {"srccolor", BLEND_SRCCOLOR},
    {"invsrccolor", BLEND_INVSRCCOLOR},
    {"srcalpha", BLEND_SRCALPHA},
    {"invsrcalpha", BLEND_INVSRCALPHA},
    {"destalpha", BLEND_DESTALPHA},
    {"invdestalpha", BLEND_INVDESTALPHA},
    {"destcolor", BLEND_DESTCOLOR},
    {"invdestcolor", BLEND_INVDESTCOLOR},
    {"srcalphasat", BLEND_SRCALPHASAT},
};
constexpr ValueName kBlendOps[] = {{"add", BLENDOP_ADD},
                                   {"subtract", BLENDOP_SUBTRACT},
                                   {"revsubtract", BLENDOP_REVSUBTRACT},
                                   {"min", BLENDOP_MIN},
                                   {"max", BLENDOP_MAX}};
constexpr ValueName kCmps[] = {{"never", CMP_NEVER},
                               {"less", CMP_LESS},
                               {"equal", CMP_EQUAL},
                               {"lessequal", CMP_LESSEQUAL},
                               {"greater", CMP_GREATER},
                               {"notequal", CMP_NOTEQUAL},
                               {"greaterequal", CMP_GREATEREQUAL},
                               {"always", CMP_ALWAYS}};
constexpr ValueName kCulls[] = {{"none", CULL_NONE}, {"cw", CULL_CW}, {"ccw", CULL_CCW}};
constexpr ValueName kFogModes[] = {
    {"none", FOG_NONE}, {"exp", FOG_EXP}, {"exp2", FOG_EXP2}, {"linear", FOG_LINEAR}};
constexpr ValueName kMaterialSources[] = {
    {"material", MCS_MATERIAL}, {"color1", MCS_COLOR1}, {"color2", MCS_COLOR2}};
constexpr ValueName kFills[] = {
    {"point", FILL_POINT}, {"wireframe", FILL_WIREFRAME}, {"solid", FILL_SOLID}};
constexpr ValueName kTextureOps[] = {
    {"disable", TOP_DISABLE},
    {"selectarg1", TOP_SELECTARG1},
    {"selectarg2", TOP_SELECTARG2},
    {"modulate", TOP_MODULATE},
    {"modulate2x", TOP_MODULATE2X},
    {"modulate4x", TOP_MODULATE4X},
    {"add", TOP_ADD},
    {"addsigned", TOP_ADDSIGNED},
    {"addsigned2x", TOP_ADDSIGNED2X},
    {"subtract", TOP_SUBTRACT},
    {"addsmooth", TOP_ADDSMOOTH},
    {"blenddiffusealpha", TOP_BLENDDIFFUSEALPHA},
    {"blendtexturealpha", TOP_BLENDTEXTUREALPHA},
    {"blendfactoralpha", TOP_BLENDFACTORALPHA},
    {"blendcurrentalpha", TOP_BLENDCURRENTALPHA},
};
constexpr ValueName kTextureArgs[] = {{"diffuse", TA_DIFFUSE},
                                      {"current", TA_CURRENT},
                                      {"texture", TA_TEXTURE},
                                      {"tfactor", TA_TFACTOR},
                                      {"specular", TA_SPECULAR}};
// Valid only after the first part of a TextureArg value; each one is ORed into the argument.
constexpr ValueName kArgModifiers[] = {{"complement", TA_COMPLEMENT},
                                       {"alphareplicate", TA_ALPHAREPLICATE}};
constexpr ValueName kAddresses[] = {{"wrap", TADDRESS_WRAP},
                                    {"mirror", TADDRESS_MIRROR},
                                    {"clamp", TADDRESS_CLAMP},
                                    {"border", TADDRESS_BORDER},
                                    {"mirroronce", TADDRESS_MIRRORONCE}};
constexpr ValueName kFilters[] = {{"none", TEXF_NONE},
                                  {"point", TEXF_POINT},
                                  {"linear", TEXF_LINEAR},
                                  {"anisotropic", TEXF_ANISOTROPIC}};

// valueCount is how many floats a declaration may give inline. The texture types have 0, so they
// accept none.
struct ParamType {
  const char* name;
  PEffectParamType type;
  size_t valueCount;
};
constexpr ParamType kParamTypes[] = {
    {"float", PEffectParamType::Float, 1},        {"float2", PEffectParamType::Float2, 2},
    {"float3", PEffectParamType::Float3, 3},      {"float4", PEffectParamType::Float4, 4},
    {"float4x4", PEffectParamType::Float4x4, 16}, {"int", PEffectParamType::Int, 1},
    {"texture", PEffectParamType::Texture, 0},    {"texturecube", PEffectParamType::TextureCube, 0},
};

// Linear, exact, case-sensitive match, so callers lower the word first. Returns a pointer into the
// static table, or null when the name is absent.
template <size_t N>
const ValueName* FindValue(const ValueName (&table)[N], const std::string& name) {
  for (const ValueName& entry : table) {
    if (name == entry.name) {
      return &entry;
    }
  }
  return nullptr;
}

template <size_t N>
const StateName* FindState(const StateName (&table)[N], const std::string& name) {
  for (const StateName& entry : table) {
    if (name == entry.name) {
      return &entry;
    }
  }
  return nullptr;
}

// ASCII only; other bytes, including UTF-8 sequences, pass through unchanged.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// Base 0, so `255`, `0xFF` and `0377` all give 255. A leading sign is rejected up front because
// strtoull would accept `-1` and negate it. Trailing characters, a range error, or a value above
// 32 bits also fail.
bool ParseUInt(const std::string& text, uint32_t* value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) {
    return false;
  }
  *value = static_cast<uint32_t>(parsed);
  return true;
}

// Infinities, NaN, range errors and trailing text are rejected, and the output is left unchanged.
bool ParseFloat(const std::string& text, float* value) {
  if (text.empty()) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const float parsed = std::strtof(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) {
    return false;
  }
  *value = parsed;
  return true;
}

// Case-insensitive, because the word is lowered before any lookup or numeric parse. Named kinds
// break out to the shared null check at the end, while numeric kinds and TextureArg return
// directly.
bool ParseValue(ValueKind kind, const std::string& word, uint32_t* value) {
  const std::string text = Lower(word);
  const ValueName* named = nullptr;
  switch (kind) {
    case ValueKind::Bool:
      named = FindValue(kBools, text);
      break;
    case ValueKind::UInt:
    case ValueKind::Color:
      return ParseUInt(text, value);
    case ValueKind::Float: {
      float f = 0;
      if (!ParseFloat(text, &f)) {
        return false;
      }
      *value = FloatToState(f);
      return true;
    }
    case ValueKind::Blend:
      named = FindValue(kBlends, text);
      break;
    case ValueKind::BlendOp:
      named = FindValue(kBlendOps, text);
      break;
    case ValueKind::Cmp:
      named = FindValue(kCmps, text);
      break;
    case ValueKind::Cull:
      named = FindValue(kCulls, text);
      break;
    case ValueKind::FogMode:
      named = FindValue(kFogModes, text);
      break;
    case ValueKind::MaterialSource:
      named = FindValue(kMaterialSources, text);
      break;
    case ValueKind::Fill:
      named = FindValue(kFills, text);
      break;
    case ValueKind::TextureOp:
      named = FindValue(kTextureOps, text);
      break;
    case ValueKind::Address:
      named = FindValue(kAddresses, text);
      break;
    case ValueKind::Filter:
      named = FindValue(kFilters, text);
      break;
    case ValueKind::TextureArg: {
      // An argument with optional modifiers: "texture|complement".
      uint32_t result = 0;
      size_t start = 0;
      bool first = true;
      // Uses <= so the part after the last bar, or the whole text when there is no bar, is also
      // checked; start then passes size and the loop ends. `texture|complement` yields TA_TEXTURE
      // | TA_COMPLEMENT. An empty word or a trailing `|` gives an empty part that matches nothing,
      // so it fails.
      while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
          bar = text.size();
        }
        const std::string part = text.substr(start, bar - start);
        // Only the first part may be an argument; every later part must be a modifier.
        const ValueName* entry =
            first ? FindValue(kTextureArgs, part) : FindValue(kArgModifiers, part);
        if (!entry) {
          return false;
        }
        result |= entry->value;
        first = false;
        start = bar + 1;
      }
      *value = result;
      return true;
    }
  }
  if (!named) {
    return false;
  }
  *value = named->value;
  return true;
}

// Accepts 1 to 64 ASCII letters, digits or underscores, with no digit first.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 64) {
    return false;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) {
      return false;
    }
  }
  // Names that begin with `mud_` or `gl_` are refused; the match is case-sensitive.
  return name.compare(0, 4, "mud_") != 0 && name.compare(0, 3, "gl_") != 0;
}

// Splits a line into blank-separated words, dropping a "//" comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
      ++i;
    }
    if (i >= line.size() || line.compare(i, 2, "//") == 0) {
      break;
    }
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
           line.compare(end, 2, "//") != 0) {
      ++end;
    }
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// Owns a copy of the text and fills the caller's description in place. It keeps a cursor over the
// lines and the message of the first failure, and Run is the only entry point.
class Parser {
 public:
  Parser(const char* text, size_t size, PEffectDesc* desc) : m_text(text, size), m_desc(desc) {}

  bool Run(std::string* error) {
    while (NextLine()) {
      const std::vector<std::string> words = Words(m_line);
      if (words.empty()) {
        continue;
      }
      // Statement errors get the current line as a prefix; Validate builds its own line prefix.
      if (!Statement(words)) {
        *error = "line " + std::to_string(m_lineNumber) + ": " + m_error;
        return false;
      }
    }
    if (!Validate()) {
      *error = m_error;
      return false;
    }
    return true;
  }

 private:
  // m_pos steps past the newline, so text that ends in `\n` yields no extra empty line. Line
  // numbers start at 1.
  bool NextLine() {
    if (m_pos >= m_text.size()) {
      return false;
    }
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string::npos) {
      end = m_text.size();
    }
    m_line = m_text.substr(m_pos, end - m_pos);
    m_pos = end + 1;
    ++m_lineNumber;
    return true;
  }

  bool Fail(std::string message) {
    m_error = std::move(message);
    return false;
  }

  // The structural keywords are checked before CurrentPass, so parameters, glsl blocks, techniques
  // and passes are allowed anywhere. Every other statement needs an open pass.
  bool Statement(const std::vector<std::string>& words) {
    const std::string keyword = Lower(words[0]);
    if (keyword == "parameter") {
      return Parameter(words);
    }
    if (keyword == "glsl") {
      return Glsl(words);
    }
    if (keyword == "technique") {
      if (words.size() != 2) {
        return Fail("technique needs one name");
      }
      // The line is kept with the technique so later messages can point at it.
      m_desc->techniques.push_back({words[1], {}, m_lineNumber});
      return true;
    }
    if (keyword == "pass") {
      if (m_desc->techniques.empty()) {
        return Fail("pass outside a technique");
      }
      if (words.size() != 2) {
        return Fail("pass needs one name");
      }
      PEffectPassDesc pass;
      pass.name = words[1];
      pass.line = m_lineNumber;
      m_desc->techniques.back().passes.push_back(std::move(pass));
      return true;
    }
    // Statements always go to the last pass of the last technique. A technique with no pass yet
    // has none, even if earlier techniques do.
    PEffectPassDesc* pass = CurrentPass();
    if (!pass) {
      return Fail("'" + words[0] + "' outside a pass");
    }
    if (keyword == "vertex" || keyword == "fragment") {
      if (words.size() != 2) {
        return Fail(keyword + " needs one shader name or 'fixed'");
      }
      std::string& target = keyword == "vertex" ? pass->vertexShader : pass->fragmentShader;
      // `fixed`, in any case, is stored as an empty name, which Validate skips as fixed-function.
      target = Lower(words[1]) == "fixed" ? std::string() : words[1];
      return true;
    }
    if (keyword == "stage" || keyword == "sampler") {
      const bool stage = keyword == "stage";
      uint32_t unit = 0;
      // The unit accepts the same bases as ParseUInt and must be below kMaxTextureStages.
      if (words.size() != 4 || !ParseUInt(words[1], &unit) || unit >= kMaxTextureStages) {
        return Fail(keyword + " needs a unit 0-7, a state and a value");
      }
      const StateName* state = stage ? FindState(kStageStates, Lower(words[2]))
                                     : FindState(kSamplerStates, Lower(words[2]));
      if (!state) {
        return Fail("unknown " + keyword + " state '" + words[2] + "'");
      }
      return AddState(pass, stage ? PEffectStateKind::Stage : PEffectStateKind::Sampler, unit,
                      *state, words[3]);
    }
    // Render state names are matched against the lowered keyword, so `ZEnable` works too.
    const StateName* state = FindState(kRenderStates, keyword);
    if (!state) {
      return Fail("unknown statement or render state '" + words[0] + "'");
    }
    if (words.size() != 2) {
      return Fail(keyword + " needs one value");
    }
    return AddState(pass, PEffectStateKind::Render, 0, *state, words[1]);
  }

  bool AddState(PEffectPassDesc* pass, PEffectStateKind kind, uint32_t unit, const StateName& state,
                const std::string& word) {
    uint32_t value = 0;
    if (!ParseValue(state.kind, word, &value)) {
      return Fail("bad value '" + word + "' for " + state.name);
    }
    // Appended in file order; a repeated state is added again rather than replacing the earlier
    // entry.
    pass->states.push_back({kind, unit, state.state, value});
    return true;
  }

  PEffectPassDesc* CurrentPass() {
    if (m_desc->techniques.empty() || m_desc->techniques.back().passes.empty()) {
      return nullptr;
    }
    return &m_desc->techniques.back().passes.back();
  }

  bool Parameter(const std::vector<std::string>& words) {
    if (words.size() < 3) {
      return Fail("parameter needs a type and a name");
    }
    const std::string typeName = Lower(words[1]);
    const ParamType* type = nullptr;
    // There is no break, but the type names are distinct, so at most one entry matches.
    for (const ParamType& entry : kParamTypes) {
      if (typeName == entry.name) {
        type = &entry;
      }
    }
    if (!type) {
      return Fail("unknown parameter type '" + words[1] + "'");
    }
    if (!IsIdentifier(words[2])) {
      return Fail("bad parameter name '" + words[2] + "'");
    }
    // Names are compared case-sensitively against the single parameter list of the whole effect.
    for (const PEffectParameterDesc& other : m_desc->parameters) {
      if (other.name == words[2]) {
        return Fail("parameter '" + words[2] + "' declared twice");
      }
    }
    const size_t given = words.size() - 3;
    // Either no values or exactly the type's count: a float3 takes 0 or 3, and a texture only 0.
    if (given != 0 && given != type->valueCount) {
      return Fail("parameter '" + words[2] + "' needs " + std::to_string(type->valueCount) +
                  " values");
    }
    PEffectParameterDesc param;
    param.name = words[2];
    param.type = type->type;
    // A float4x4 given no values defaults to identity; indices 0, 5, 10 and 15 are the diagonal of
    // its 16 values.
    if (type->type == PEffectParamType::Float4x4 && given == 0) {
      for (int i = 0; i < 4; ++i) {
        param.value[i * 5] = 1.0f;
      }
    }
    for (size_t i = 0; i < given; ++i) {
      if (!ParseFloat(words[3 + i], &param.value[i])) {
        return Fail("bad value '" + words[3 + i] + "'");
      }
    }
    m_desc->parameters.push_back(std::move(param));
    return true;
  }

  bool Glsl(const std::vector<std::string>& words) {
    if (words.size() != 3) {
      return Fail("glsl needs a stage (vertex or fragment) and a name");
    }
    const std::string stageName = Lower(words[1]);
    PEffectShaderDesc shader;
    if (stageName == "vertex") {
      shader.stage = PShaderStage::Vertex;
    } else if (stageName == "fragment") {
      shader.stage = PShaderStage::Fragment;
    } else {
      return Fail("glsl stage must be vertex or fragment");
    }
    // `fixed` is refused because pass statements use it to mean no shader.
    if (!IsIdentifier(words[2]) || Lower(words[2]) == "fixed") {
      return Fail("bad shader name '" + words[2] + "'");
    }
    // Names need only be unique within a stage, so a vertex shader and a fragment shader may share
    // one.
    if (m_desc->FindShader(words[2], shader.stage)) {
      return Fail(stageName + " shader '" + words[2] + "' defined twice");
    }
    shader.name = words[2];
    const int opened = m_lineNumber;
    // The file line number of the first source line, which is the line after `glsl`.
    shader.firstLine = m_lineNumber + 1;
    // Body lines are kept verbatim, including `//` text; Words is used only to spot a line whose
    // sole word is `end`, in any case.
    while (NextLine()) {
      const std::vector<std::string> inner = Words(m_line);
      if (inner.size() == 1 && Lower(inner[0]) == "end") {
        m_desc->shaders.push_back(std::move(shader));
        return true;
      }
      shader.source += m_line;
      shader.source += '\n';
    }
    // Resets the line number to the glsl line, so Run's prefix points at the block that was never
    // closed rather than at the end of the file.
    m_lineNumber = opened;
    return Fail("glsl block '" + words[2] + "' has no 'end'");
  }

  // Runs after every line is read, so passes may name shaders defined later in the file. Its
  // messages carry the pass line themselves, since Run adds no prefix to them.
  bool Validate() {
    if (m_desc->techniques.empty()) {
      return Fail("no technique");
    }
    for (const PEffectTechniqueDesc& technique : m_desc->techniques) {
      for (const PEffectPassDesc& pass : technique.passes) {
        if (!pass.vertexShader.empty() &&
            !m_desc->FindShader(pass.vertexShader, PShaderStage::Vertex)) {
          return Fail("line " + std::to_string(pass.line) + ": no vertex shader '" +
                      pass.vertexShader + "'");
        }
        if (!pass.fragmentShader.empty() &&
            !m_desc->FindShader(pass.fragmentShader, PShaderStage::Fragment)) {
          return Fail("line " + std::to_string(pass.line) + ": no fragment shader '" +
                      pass.fragmentShader + "'");
        }
      }
    }
    return true;
  }

  std::string m_text;
  PEffectDesc* m_desc;
  // Offset where the next line starts; after the last newline it may be one past the end.
  size_t m_pos = 0;
  std::string m_line;
  // Number of the line held in m_line, or of the glsl opening line after an unclosed block.
  int m_lineNumber = 0;
  std::string m_error;
};

}  // namespace

// Exact, case-sensitive name match within the given stage. The pointer is into shaders, so it
// stays valid only until that vector grows.
const PEffectShaderDesc* PEffectDesc::FindShader(const std::string& name,
                                                 PShaderStage stage) const {
  for (const PEffectShaderDesc& shader : shaders) {
    if (shader.name == name && shader.stage == stage) {
      return &shader;
    }
  }
  return nullptr;
}

// The output is cleared first and again on failure, so callers never see a partly filled
// description.
bool ParseEffect(const char* text, size_t size, PEffectDesc* desc, std::string* error) {
  *desc = PEffectDesc();
  const TextStart start = ExamineTextStart(text, size);
  if (start.utf16) {
    *error = "the file is UTF-16 text, which the game does not read: save it as UTF-8";
    return false;
  }
  // Any leading mark that ExamineTextStart reports is skipped before parsing.
  Parser parser(text + start.markBytes, size - start.markBytes, desc);
  if (!parser.Run(error)) {
    *desc = PEffectDesc();
    return false;
  }
  return true;
}

const char* BuiltinErrorEffectText() {
  // Uses the same syntax that ParseEffect reads; stage 0 passes the texture factor through for
  // both color and alpha.
  return R"(// Drawn wherever an effect could not be loaded: flat magenta, unlit, untextured.
technique error
  pass p0
    lighting false
    fogenable false
    texturefactor 0xFFFF00FF
    stage 0 colorop selectarg1
    stage 0 colorarg1 tfactor
    stage 0 alphaop selectarg1
    stage 0 alphaarg1 tfactor
)";
}

const PEffectDesc& BuiltinErrorEffect() {
  // Parsed once, on the first call, into a function-local static whose initialization C++ makes
  // thread-safe; the returned reference lives until the program exits.
  static const PEffectDesc desc = [] {
    PEffectDesc parsed;
    std::string error;
    const char* text = BuiltinErrorEffectText();
    ParseEffect(text, std::strlen(text), &parsed, &error);
    return parsed;
  }();
  return desc;
}
