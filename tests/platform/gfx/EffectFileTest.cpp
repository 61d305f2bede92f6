/*
 * Checks the effect-file parser from plain text to a parsed description: parameters, GLSL shader
 * blocks, and techniques whose passes hold render, texture-stage and sampler states. It covers one
 * full effect, a table of broken texts that must each fail with a message naming the line, the
 * built-in error effect, and Windows-style input. Every case goes through ParseEffect with an
 * explicit length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/EffectFile.h"

namespace {

// Hands ParseEffect the string's own data and size, so the parser is given a length instead of
// scanning for a terminator.
bool Parse(const std::string& text, PEffectDesc* desc, std::string* error) {
  return ParseEffect(text.data(), text.size(), desc, error);
}

}  // namespace

TEST(EffectFile, ParsesParametersShadersTechniquesAndStates) {
  const std::string text = R"(// a lit, blended effect
parameter texture tex0
parameter texturecube tex1
parameter float time
parameter float4 tint 1 0.5 0 1   // trailing comment
parameter float4x4 placement
parameter int Forward 1

glsl fragment shade
// GLSL comments and blank lines stay in the source

void main() { mud_FragColor = tint; }
end

technique best
  pass base
    fragment shade
    alphablendenable true
    srcblend srcalpha
    destblend invsrcalpha
    cullmode none
    fogstart 12.5
    fogcolor 0xFF102030
    stage 0 colorop modulate2x
    stage 1 colorarg1 texture|complement|alphareplicate
    sampler 0 addressu clamp
    sampler 1 minfilter anisotropic
  pass glow
    vertex fixed
technique fallback
  pass only
)";
  PEffectDesc desc;
  std::string error;
  ASSERT_TRUE(Parse(text, &desc, &error)) << error;

  // Parameters keep their declaration order, so index 3 is tint, and value[1] is the second of its
  // four given numbers.
  ASSERT_EQ(desc.parameters.size(), 6u);
  EXPECT_EQ(desc.parameters[0].type, PEffectParamType::Texture);
  EXPECT_EQ(desc.parameters[1].type, PEffectParamType::TextureCube);
  EXPECT_EQ(desc.parameters[3].name, "tint");
  EXPECT_FLOAT_EQ(desc.parameters[3].value[1], 0.5f);
  // Index 5 is row 1, column 1 of the 4x4 (1*4+1), a diagonal entry, so it is 1 for the undeclared
  // placement matrix.
  EXPECT_FLOAT_EQ(desc.parameters[4].value[5], 1.0f);  // matrices start as the identity
  EXPECT_FLOAT_EQ(desc.parameters[5].value[0], 1.0f);

  ASSERT_EQ(desc.shaders.size(), 1u);
  EXPECT_EQ(desc.shaders[0].stage, PShaderStage::Fragment);
  EXPECT_EQ(desc.shaders[0].firstLine, 10);
  // Unlike comments in the effect itself, GLSL comments and blank lines stay in the shader source.
  EXPECT_NE(desc.shaders[0].source.find("// GLSL comments"), std::string::npos);
  EXPECT_NE(desc.shaders[0].source.find("mud_FragColor = tint;"), std::string::npos);

  ASSERT_EQ(desc.techniques.size(), 2u);
  EXPECT_EQ(desc.techniques[0].name, "best");
  ASSERT_EQ(desc.techniques[0].passes.size(), 2u);
  const PEffectPassDesc& base = desc.techniques[0].passes[0];
  EXPECT_EQ(base.fragmentShader, "shade");
  // The pass names only a fragment shader. The glow pass's 'vertex fixed' parses even though no
  // block named fixed is declared.
  EXPECT_TRUE(base.vertexShader.empty());
  struct Expected {
    PEffectStateKind kind;
    uint32_t unit;
    uint32_t state;
    uint32_t value;
  };
  // States keep their written order. Booleans become 1, fogstart keeps the float's bits through
  // FloatToState, hex colours stay as written, and '|' joins stage argument flags. Render states
  // use unit 0, while stage and sampler states use their given index.
  const Expected expected[] = {
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::AlphaBlendEnable), 1},
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::SrcBlend), BLEND_SRCALPHA},
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::DestBlend), BLEND_INVSRCALPHA},
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::CullMode), CULL_NONE},
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::FogStart), FloatToState(12.5f)},
      {PEffectStateKind::Render, 0, uint32_t(PRenderState::FogColor), 0xFF102030},
      {PEffectStateKind::Stage, 0, uint32_t(PTextureStageState::ColorOp), TOP_MODULATE2X},
      {PEffectStateKind::Stage, 1, uint32_t(PTextureStageState::ColorArg1),
       TA_TEXTURE | TA_COMPLEMENT | TA_ALPHAREPLICATE},
      {PEffectStateKind::Sampler, 0, uint32_t(PSamplerState::AddressU), TADDRESS_CLAMP},
      {PEffectStateKind::Sampler, 1, uint32_t(PSamplerState::MinFilter), TEXF_ANISOTROPIC},
  };
  ASSERT_EQ(base.states.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(base.states[i].kind, expected[i].kind) << i;
    EXPECT_EQ(base.states[i].unit, expected[i].unit) << i;
    EXPECT_EQ(base.states[i].state, expected[i].state) << i;
    EXPECT_EQ(base.states[i].value, expected[i].value) << i;
  }
  // A pass with no statements parses to an empty state list.
  EXPECT_TRUE(desc.techniques[1].passes[0].states.empty());
}

TEST(EffectFile, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "no technique"},
      {"parameter float time\n", "no technique"},
      {"technique t\n  lighting false\n", "line 2"},
      {"pass p\n", "line 1: pass outside a technique"},
      {"technique t\npass p\nzenable maybe\n", "line 3: bad value 'maybe'"},
      {"technique t\npass p\nnosuchstate 1\n", "line 3: unknown statement"},
      {"technique t\npass p\nstage 8 colorop modulate\n", "line 3"},
      {"technique t\npass p\nsampler 0 addressu sideways\n", "line 3"},
      {"technique t\npass p\nstage 0 colorarg1 texture|inverted\n", "line 3"},
      {"technique t\npass p\nfogstart nan\n", "line 3"},
      {"technique t\npass p\nfogcolor 0x1FFFFFFFF\n", "line 3"},
      {"parameter float4 v 1 2\ntechnique t\n", "line 1: parameter 'v' needs 4 values"},
      {"parameter float x\nparameter int x\ntechnique t\n", "line 2: parameter 'x' declared twice"},
      {"parameter float mud_x\ntechnique t\n", "line 1: bad parameter name"},
      {"parameter half x\ntechnique t\n", "line 1: unknown parameter type"},
      {"glsl vertex v\nvoid main() {}\n", "line 1: glsl block 'v' has no 'end'"},
      {"glsl geometry g\nend\n", "line 1"},
      {"glsl vertex v\nend\nglsl vertex v\nend\n", "line 3"},
      {"technique t\npass p\nvertex missing\n", "line 2: no vertex shader 'missing'"},
      {"glsl vertex f\nend\ntechnique t\npass p\nfragment f\n", "line 4: no fragment shader 'f'"},
      {"technique\n", "line 1"},
      {"\xFF\xFEt\0", "UTF-16 text, which the game does not read: save it as UTF-8"},
  };
  for (const Case& c : cases) {
    PEffectDesc desc;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &desc, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
    // A failed parse must leave no techniques behind in the description.
    EXPECT_TRUE(desc.techniques.empty());
  }
}

TEST(EffectFile, BuiltInErrorEffectParses) {
  PEffectDesc desc;
  std::string error;
  const char* text = BuiltinErrorEffectText();
  ASSERT_TRUE(ParseEffect(text, std::strlen(text), &desc, &error)) << error;
  // BuiltinErrorEffect returns an already parsed description, so here only its shape is checked.
  EXPECT_EQ(BuiltinErrorEffect().techniques.size(), 1u);
  EXPECT_EQ(BuiltinErrorEffect().techniques[0].passes.size(), 1u);
}

TEST(EffectFile, WindowsLineEndsMixedCaseKeywordsAndAByteOrderMark) {
  // The byte order mark and carriage returns are skipped and keywords match in any case, so
  // 'ZEnable FALSE' gives one state with value 0.
  const std::string text = "\xEF\xBB\xBFTechnique T\r\n  PASS P\r\n    ZEnable FALSE\r\n";
  PEffectDesc desc;
  std::string error;
  ASSERT_TRUE(Parse(text, &desc, &error)) << error;
  ASSERT_EQ(desc.techniques[0].passes[0].states.size(), 1u);
  EXPECT_EQ(desc.techniques[0].passes[0].states[0].value, 0u);
}
