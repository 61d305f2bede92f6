/*
 * Builds the GLSL text of each program stage that emulates Direct3D's fixed-function pipeline, and
 * the keys that pick a program variant. Build joins the pieces in a fixed order: the version line,
 * the switch macros, the shared uniform block and fog function, the stage's prelude, then either
 * the built-in main or the author's source, and last a wrapper main. The wrapper calls whichever
 * main was inserted under the name mud_user_main, then post-processes its result. FixedProgramKey
 * turns a draw's block into a key whose constants replace the block reads and leaves zero every
 * field the chosen stages never read.
 */
#include "platform/gfx/GLShaders.h"

namespace {

// GLSL allows only comments and blank lines before #version, so Build puts this text first.
const char* kHeader = "#version 330 core\n";

// The block mirrors PGLFixedBlock field for field. The fog function reads MUD_FOG_MODE, so the
// switch macros must come before this text. Linear fog (mode 3) with start 10, end 50 and d 20
// gives (50 - 20) / 40 = 0.75. If end is not past start, the factor is a step: 1 before end, 0
// from it on. Modes 1 and 2 decay by density, and any other mode gives 1, which means no fog.
const char* kCommon = R"(
layout(std140) uniform MudFixed {
  mat4 mud_World;
  mat4 mud_View;
  mat4 mud_Projection;
  mat4 mud_WorldView;
  mat4 mud_WorldViewProjection;
  mat4 mud_NormalMatrix;
  vec4 mud_MaterialDiffuse;
  vec4 mud_MaterialAmbient;
  vec4 mud_MaterialSpecular;
  vec4 mud_MaterialEmissive;
  vec4 mud_MaterialPower;
  vec4 mud_GlobalAmbient;
  vec4 mud_FogColor;
  vec4 mud_FogParams;
  vec4 mud_TextureFactor;
  vec4 mud_Target;
  ivec4 mud_Switches;
  ivec4 mud_Sources;
  ivec4 mud_VertexFormat;
  ivec4 mud_Misc;
  ivec4 mud_StageColor[2];
  ivec4 mud_StageAlpha[2];
  ivec4 mud_AlphaTest;
  ivec4 mud_LightKinds;
};

float mud_FogFactor(float d) {
  int mode = MUD_FOG_MODE;
  float start = mud_FogParams.x;
  float end = mud_FogParams.y;
  float density = mud_FogParams.z;
  if (mode == 3) {
    if (end <= start) return d < end ? 1.0 : 0.0;
    return clamp((end - d) / (end - start), 0.0, 1.0);
  }
  if (mode == 1) return clamp(exp(-density * d), 0.0, 1.0);
  if (mode == 2) return clamp(exp(-(density * d) * (density * d)), 0.0, 1.0);
  return 1.0;
}
)";

// mud_ClipToGL moves x by half a pixel, since target.x is 1 / width and a pixel spans 2 / width in
// NDC. It mirrors y and maps depth 0..w to -w..w. In mud_Lighting, with 5 lights of which 2 are
// point and 1 is spot, directional is 2. The point lights then sit at indices 2 and 3 and the spot
// at 4. A spot with inner 0.9, outer 0.7, rho 0.8 and falloff 1 scales by 0.5. A pre-transformed x
// of 400 on an 800-wide target maps to NDC 0.
const char* kVertexPrelude = R"(
struct MudLight {
  vec4 diffuse;
  vec4 specular;
  vec4 ambient;
  vec4 position;
  vec4 direction;
  vec4 attenuation;
  vec4 spot;
};
layout(std140) uniform MudLights {
  MudLight mud_Lights[30];
};
layout(location = 0) in vec4 mud_Position;
layout(location = 1) in vec3 mud_Normal;
layout(location = 2) in vec4 mud_Diffuse;
layout(location = 3) in vec4 mud_Specular;
layout(location = 4) in vec2 mud_Tex0;
layout(location = 5) in vec2 mud_Tex1;
out vec4 mud_vDiffuse;
out vec4 mud_vSpecular;
out vec2 mud_vTex0;
out vec2 mud_vTex1;
out float mud_vFog;

// Direct3D clip space (depth 0..w, pixel centres on integers, y up) to
// OpenGL's; every target is stored top row first, so y is mirrored.
vec4 mud_ClipToGL(vec4 c) {
  return vec4(c.x + c.w * mud_Target.x, -c.y + c.w * mud_Target.y, 2.0 * c.z - c.w, c.w);
}

vec4 mud_Source(int source, vec4 material, vec4 diffuse, vec4 specular) {
  if (source == 1) return diffuse;
  if (source == 2) return specular;
  return material;
}

// One light's terms added to the sums. Each call passes its kind as a
// constant, so the compiler keeps only that kind's code: the rasteriser
// would otherwise run every kind's code for every light.
void mud_AddLight(int i, int type, vec3 P, vec3 N, vec3 toViewer, inout vec3 ambientSum,
                  inout vec3 diffuseSum, inout vec3 specularSum) {
  vec3 L;
  float factor = 1.0;
  if (type == 3) {
    L = -normalize(mud_Lights[i].direction.xyz);
  } else {
    vec3 toLight = mud_Lights[i].position.xyz - P;
    float d = length(toLight);
    if (d > mud_Lights[i].direction.w) return;
    L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, -1.0);
    vec4 att = mud_Lights[i].attenuation;
    float denominator = att.x + att.y * d + att.z * d * d;
    factor = denominator > 0.0 ? 1.0 / denominator : 1.0;
    if (type == 2) {
      float rho = dot(-normalize(mud_Lights[i].direction.xyz), L);
      float inner = mud_Lights[i].spot.x;
      float outer = mud_Lights[i].spot.y;
      if (rho <= outer) {
        factor = 0.0;
      } else if (rho <= inner && inner > outer) {
        factor *= pow((rho - outer) / (inner - outer), att.w);
      }
    }
  }
  float NdotL = max(dot(N, L), 0.0);
  ambientSum += factor * mud_Lights[i].ambient.rgb;
  diffuseSum += factor * NdotL * mud_Lights[i].diffuse.rgb;
  if (MUD_SPECULAR != 0 && NdotL > 0.0) {
    vec3 H = normalize(toViewer + L);
    specularSum += factor * pow(max(dot(N, H), 0.0), mud_MaterialPower.x) *
                   mud_Lights[i].specular.rgb;
  }
}

// Direct3D's fixed-function lighting in view space. The block holds the
// lights by kind: point lights, then spot lights, then directional ones.
void mud_Lighting(vec3 P, vec3 N, vec4 vDiffuse, vec4 vSpecular, out vec4 outDiffuse,
                  out vec4 outSpecular) {
  vec4 Cd = mud_Source(MUD_SOURCES.x, mud_MaterialDiffuse, vDiffuse, vSpecular);
  vec4 Cs = mud_Source(MUD_SOURCES.y, mud_MaterialSpecular, vDiffuse, vSpecular);
  vec4 Ca = mud_Source(MUD_SOURCES.z, mud_MaterialAmbient, vDiffuse, vSpecular);
  vec4 Ce = mud_Source(MUD_SOURCES.w, mud_MaterialEmissive, vDiffuse, vSpecular);
  vec3 ambientSum = vec3(0.0);
  vec3 diffuseSum = vec3(0.0);
  vec3 specularSum = vec3(0.0);
  vec3 toViewer = MUD_LOCAL_VIEWER != 0 ? -normalize(P) : vec3(0.0, 0.0, -1.0);
  int directional = mud_Misc.x - mud_LightKinds.x - mud_LightKinds.y;
  int points = directional + mud_LightKinds.x;
  // The rasteriser runs a loop's body once even for no lights, masked: a
  // kind the device has not seen leaves its loop out.
  if ((MUD_LIGHT_KINDS & 1) != 0) {
    for (int i = directional; i < points; ++i) {
      mud_AddLight(i, 1, P, N, toViewer, ambientSum, diffuseSum, specularSum);
    }
  }
  if ((MUD_LIGHT_KINDS & 2) != 0) {
    for (int i = points; i < mud_Misc.x; ++i) {
      mud_AddLight(i, 2, P, N, toViewer, ambientSum, diffuseSum, specularSum);
    }
  }
  // Directional lights lead the block, so that the first ones are read at
  // constant places: the rasteriser reads a light at a loop's index apart
  // for every vertex.
#if MUD_MOST_DIRECTIONAL > 0
  if (0 < directional) mud_AddLight(0, 3, P, N, toViewer, ambientSum, diffuseSum, specularSum);
#endif
#if MUD_MOST_DIRECTIONAL > 1
  if (1 < directional) mud_AddLight(1, 3, P, N, toViewer, ambientSum, diffuseSum, specularSum);
#endif
#if MUD_MOST_DIRECTIONAL > 2
  for (int i = 2; i < directional; ++i) {
    mud_AddLight(i, 3, P, N, toViewer, ambientSum, diffuseSum, specularSum);
  }
#endif
  vec3 color = Ce.rgb + Ca.rgb * (mud_GlobalAmbient.rgb + ambientSum) + Cd.rgb * diffuseSum;
  outDiffuse = vec4(clamp(color, 0.0, 1.0), Cd.a);
  outSpecular = vec4(clamp(Cs.rgb * specularSum, 0.0, 1.0), Cs.a);
}

// The whole fixed-function vertex stage; returns the Direct3D clip position.
vec4 mud_FixedVertex() {
  vec4 diffuse = MUD_HAS_DIFFUSE != 0 ? mud_Diffuse : vec4(1.0);
  vec4 specular = MUD_HAS_SPECULAR != 0 ? mud_Specular : vec4(0.0);
  vec4 clip;
  if (MUD_PRETRANSFORMED != 0) {
    float w = mud_Position.w != 0.0 ? 1.0 / mud_Position.w : 1.0;
    vec2 ndc = vec2(mud_Position.x * 2.0 * mud_Target.x - 1.0,
                    1.0 - mud_Position.y * 2.0 * mud_Target.y);
    clip = vec4(ndc * w, mud_Position.z * w, w);
    mud_vDiffuse = diffuse;
    mud_vSpecular = specular;
    mud_vFog = 1.0;
  } else {
    vec4 position = vec4(mud_Position.xyz, 1.0);
    vec3 viewPosition = (mud_WorldView * position).xyz;
    clip = mud_WorldViewProjection * position;
    if (MUD_LIGHTING != 0) {
      vec3 normal = mat3(mud_NormalMatrix) * mud_Normal;
      if (MUD_NORMALIZE != 0) normal = normalize(normal);
      mud_Lighting(viewPosition, normal, diffuse, specular, mud_vDiffuse, mud_vSpecular);
    } else {
      mud_vDiffuse = diffuse;
      mud_vSpecular = specular;
    }
    mud_vFog = mud_FogFactor(MUD_RANGE_FOG != 0 ? length(viewPosition) : viewPosition.z);
  }
  mud_vTex0 = MUD_TEXSET0 == 1 ? mud_Tex1 : mud_Tex0;
  mud_vTex1 = MUD_TEXSET1 == 0 ? mud_Tex0 : mud_Tex1;
  return clip;
}
)";

// Fog starts at -1 as a marker. An author's main that leaves it alone gets fog from the clip w it
// wrote, and the clip conversion then applies to whatever position it wrote.
const char* kVertexWrapper = R"(
void main() {
  mud_vDiffuse = vec4(1.0);
  mud_vSpecular = vec4(0.0);
  mud_vTex0 = vec2(0.0);
  mud_vTex1 = vec2(0.0);
  mud_vFog = -1.0;
  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
  mud_user_main();
  if (mud_vFog < 0.0) mud_vFog = mud_FogFactor(gl_Position.w);
  gl_Position = mud_ClipToGL(gl_Position);
}
)";

// Inserted as mud_user_main when the vertex stage is the built-in one.
const char* kFixedVertexMain = R"(
void mud_user_main() {
  gl_Position = mud_FixedVertex();
}
)";

// A fog factor of 1 keeps the colour and 0 gives the fog colour. Pre-transformed vertices skip fog
// here. Alpha is rounded to 0..255 before the comparison, so 0.5 becomes 128. A function of 8
// always passes, and any value outside 2..8 discards every fragment.
const char* kFragmentPrelude = R"(
in vec4 mud_vDiffuse;
in vec4 mud_vSpecular;
in vec2 mud_vTex0;
in vec2 mud_vTex1;
in float mud_vFog;
out vec4 mud_FragColor;

// Fog, then the alpha test, as the device applies them after any pixel stage.
vec4 mud_Finish(vec4 color) {
  if (MUD_FOG_MODE != 0 && MUD_PRETRANSFORMED == 0) {
    color.rgb = mix(mud_FogColor.rgb, color.rgb, clamp(mud_vFog, 0.0, 1.0));
  }
  if (MUD_ALPHA_TEST != 0) {
    float a = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);
    float r = float(mud_AlphaTest.z);
    int f = MUD_ALPHA_FUNC;
    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||
                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);
    if (!pass) discard;
  }
  return color;
}
)";

// An argument's low four bits pick its source. Values other than 0, 2, 3 and 4 keep the current
// colour. Bit 16 takes the complement first, then bit 32 copies alpha into every channel: argument
// 34 gives tex.a four times. Op 1 disables a stage, and unlisted ops return the first argument. An
// alpha op of 1 keeps the current alpha. Stage 1 runs only after an enabled stage 0, and w says
// whether the stage samples its texture.
const char* kFixedFragment = R"(
uniform sampler2D mud_Stage0;
uniform sampler2D mud_Stage1;

vec4 mud_StageArg(int arg, vec4 current, vec4 tex) {
  int which = arg & 15;
  vec4 v = current;
  if (which == 0) v = mud_vDiffuse;
  else if (which == 2) v = tex;
  else if (which == 3) v = mud_TextureFactor;
  else if (which == 4) v = mud_vSpecular;
  if ((arg & 16) != 0) v = vec4(1.0) - v;
  if ((arg & 32) != 0) v = vec4(v.a);
  return v;
}

vec4 mud_StageOp(int op, vec4 a1, vec4 a2, vec4 current, vec4 tex) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 4) return a1 * a2;
  if (op == 5) return 2.0 * a1 * a2;
  if (op == 6) return 4.0 * a1 * a2;
  if (op == 7) return a1 + a2;
  if (op == 8) return a1 + a2 - 0.5;
  if (op == 9) return 2.0 * (a1 + a2 - 0.5);
  if (op == 10) return a1 - a2;
  if (op == 11) return a1 + a2 - a1 * a2;
  if (op == 12) return mix(a2, a1, mud_vDiffuse.a);
  if (op == 13) return mix(a2, a1, tex.a);
  if (op == 14) return mix(a2, a1, mud_TextureFactor.a);
  if (op == 16) return mix(a2, a1, current.a);
  return a1;
}

vec4 mud_Stage(int stage, vec4 current, vec4 tex) {
  ivec4 c = stage == 0 ? MUD_STAGE_COLOR0 : MUD_STAGE_COLOR1;
  ivec4 a = stage == 0 ? MUD_STAGE_ALPHA0 : MUD_STAGE_ALPHA1;
  vec3 rgb = mud_StageOp(c.x, mud_StageArg(c.y, current, tex), mud_StageArg(c.z, current, tex),
                         current, tex).rgb;
  float alpha = current.a;
  if (a.x != 1) {
    alpha = mud_StageOp(a.x, mud_StageArg(a.y, current, tex), mud_StageArg(a.z, current, tex),
                        current, tex).a;
  }
  return clamp(vec4(rgb, alpha), 0.0, 1.0);
}

// The fixed-function texture stages and the specular sum.
vec4 mud_FixedFragment() {
  vec4 current = mud_vDiffuse;
  if (MUD_STAGE_COLOR0.x != 1) {
    vec4 tex = MUD_STAGE_COLOR0.w != 0 ? texture(mud_Stage0, mud_vTex0) : vec4(1.0);
    current = mud_Stage(0, current, tex);
    if (MUD_STAGE_COLOR1.x != 1) {
      vec4 tex1 = MUD_STAGE_COLOR1.w != 0 ? texture(mud_Stage1, mud_vTex1) : vec4(1.0);
      current = mud_Stage(1, current, tex1);
    }
  }
  if (MUD_SPECULAR != 0) current.rgb = clamp(current.rgb + mud_vSpecular.rgb, 0.0, 1.0);
  return current;
}

void mud_user_main() {
  mud_FragColor = mud_FixedFragment();
}
)";

// The colour starts white. mud_Finish runs after the author's main too, so fog and the alpha test
// apply to every pixel stage.
const char* kFragmentWrapper = R"(
void main() {
  mud_FragColor = vec4(1.0);
  mud_user_main();
  mud_FragColor = mud_Finish(mud_FragColor);
}
)";

// The switches as the program reads them: from the block, or as the key's
// constants, which the compiler folds so that no branch on them is left.
std::string SwitchDefinitions(const PGLProgramKey* key) {
  // Without a key each switch reads the block. The two light macros are literals, because the
  // preprocessor evaluates MUD_MOST_DIRECTIONAL in #if and cannot read a uniform. The literals 3
  // and 30 keep both light loops and up to every light slot.
  if (!key) {
    return R"(#define MUD_LIGHTING mud_Switches.x
#define MUD_SPECULAR mud_Switches.y
#define MUD_RANGE_FOG mud_Switches.z
#define MUD_NORMALIZE mud_Switches.w
#define MUD_SOURCES mud_Sources
#define MUD_PRETRANSFORMED mud_VertexFormat.x
#define MUD_HAS_DIFFUSE mud_VertexFormat.z
#define MUD_HAS_SPECULAR mud_VertexFormat.w
#define MUD_LOCAL_VIEWER mud_Misc.y
#define MUD_TEXSET0 mud_Misc.z
#define MUD_TEXSET1 mud_Misc.w
#define MUD_STAGE_COLOR0 mud_StageColor[0]
#define MUD_STAGE_COLOR1 mud_StageColor[1]
#define MUD_STAGE_ALPHA0 mud_StageAlpha[0]
#define MUD_STAGE_ALPHA1 mud_StageAlpha[1]
#define MUD_ALPHA_TEST mud_AlphaTest.x
#define MUD_ALPHA_FUNC mud_AlphaTest.y
#define MUD_FOG_MODE int(mud_FogParams.w)
#define MUD_LIGHT_KINDS 3
#define MUD_MOST_DIRECTIONAL 30
)";
  }
  // The key's constants, as in "#define MUD_LIGHTING 1" or "#define MUD_SOURCES ivec4(0, 1, 0,
  // 0)". A zero MUD_MOST_DIRECTIONAL drops every directional call through the #if lines.
  const PGLProgramKey& k = *key;
  auto scalar = [&](const char* name, int field) {
    return std::string("#define ") + name + " " + std::to_string(k[field]) + "\n";
  };
  auto vector = [&](const char* name, int field) {
    return std::string("#define ") + name + " ivec4(" + std::to_string(k[field]) + ", " +
           std::to_string(k[field + 1]) + ", " + std::to_string(k[field + 2]) + ", " +
           std::to_string(k[field + 3]) + ")\n";
  };
  // The same twenty names as the block branch, so each piece of GLSL compiles against either
  // branch.
  return scalar("MUD_LIGHTING", KEY_LIGHTING) + scalar("MUD_SPECULAR", KEY_SPECULAR) +
         scalar("MUD_RANGE_FOG", KEY_RANGE_FOG) + scalar("MUD_NORMALIZE", KEY_NORMALIZE) +
         vector("MUD_SOURCES", KEY_SOURCES) + scalar("MUD_PRETRANSFORMED", KEY_PRETRANSFORMED) +
         scalar("MUD_HAS_DIFFUSE", KEY_HAS_DIFFUSE) + scalar("MUD_HAS_SPECULAR", KEY_HAS_SPECULAR) +
         scalar("MUD_LOCAL_VIEWER", KEY_LOCAL_VIEWER) + scalar("MUD_TEXSET0", KEY_TEXSET0) +
         scalar("MUD_TEXSET1", KEY_TEXSET1) + vector("MUD_STAGE_COLOR0", KEY_STAGE_COLOR0) +
         vector("MUD_STAGE_COLOR1", KEY_STAGE_COLOR1) +
         vector("MUD_STAGE_ALPHA0", KEY_STAGE_ALPHA0) +
         vector("MUD_STAGE_ALPHA1", KEY_STAGE_ALPHA1) + scalar("MUD_ALPHA_TEST", KEY_ALPHA_TEST) +
         scalar("MUD_ALPHA_FUNC", KEY_ALPHA_FUNC) + scalar("MUD_FOG_MODE", KEY_FOG_MODE) +
         scalar("MUD_LIGHT_KINDS", KEY_LIGHT_KINDS) +
         scalar("MUD_MOST_DIRECTIONAL", KEY_MOST_DIRECTIONAL);
}

std::string Build(const char* prelude, const PGLStageSource& stage, const std::string& declarations,
                  const char* fixedMain, const char* wrapper, const PGLProgramKey* key) {
  std::string text = kHeader;
  text += SwitchDefinitions(key);
  text += kCommon;
  text += prelude;
  // The built-in main is inserted under the name mud_user_main. Author declarations come only with
  // author source.
  if (stage.fixed) {
    text += fixedMain;
  } else {
    text += declarations;
    // Renames the author's main so the wrapper's main is the entry point and can call it.
    text += "#define main mud_user_main\n";
    // Compiler messages then give the author's own line numbers.
    text += "#line " + std::to_string(stage.firstLine) + "\n";
    text += stage.source;
    // Lifted before the wrapper so its own main keeps its name. The leading newline ends a last
    // line that has none.
    text += "\n#undef main\n";
  }
  text += wrapper;
  return text;
}

}  // namespace

// A plain text search, so any occurrence of the name counts, a mention in a comment included.
bool CallsFixedVertex(const PGLStageSource& stage) {
  return stage.fixed || stage.source.find("mud_FixedVertex") != std::string::npos;
}

// The built-in stage never counts here. Only author text that names the lighting function counts.
bool CallsLightingDirectly(const PGLStageSource& stage) {
  return !stage.fixed && stage.source.find("mud_Lighting") != std::string::npos;
}

// Starts all zero. Fields the program never reads stay zero, so states that differ only there map
// to the same key.
PGLProgramKey FixedProgramKey(const PGLFixedBlock& b, bool fixedVertex, bool fixedFragment) {
  PGLProgramKey k{};
  const bool pretransformed = b.vertexFormat[0] != 0;
  k[KEY_PRETRANSFORMED] = pretransformed ? 1 : 0;
  // The mode is stored as a float in the block and truncated here.
  k[KEY_FOG_MODE] = int(b.fogParams[3]);
  k[KEY_ALPHA_TEST] = b.alphaTest[0];
  // With the test off, the function is left 0 and ignored.
  k[KEY_ALPHA_FUNC] = b.alphaTest[0] != 0 ? b.alphaTest[1] : 0;
  // The specular switch reaches both stages: the lighting adds it, the
  // fixed texture stages add the sum.
  if (fixedFragment || (fixedVertex && !pretransformed && b.switches[0] != 0)) {
    k[KEY_SPECULAR] = b.switches[1];
  }
  // These fields are read only by the built-in vertex code.
  if (fixedVertex) {
    k[KEY_HAS_DIFFUSE] = b.vertexFormat[2];
    k[KEY_HAS_SPECULAR] = b.vertexFormat[3];
    k[KEY_TEXSET0] = b.misc[2];
    k[KEY_TEXSET1] = b.misc[3];
    // The pre-transformed branch reads neither range fog nor lighting switches.
    if (!pretransformed) {
      k[KEY_RANGE_FOG] = b.switches[2];
      k[KEY_LIGHTING] = b.switches[0];
      // Normalising, the viewer, the colour sources and the light layout matter only while
      // lighting is on.
      if (b.switches[0] != 0) {
        k[KEY_NORMALIZE] = b.switches[3];
        k[KEY_LOCAL_VIEWER] = b.misc[1];
        for (int i = 0; i < 4; ++i) {
          k[KEY_SOURCES + i] = b.sources[i];
        }
        // Bits of the kinds seen so far, and the most directional lights enabled at once.
        k[KEY_LIGHT_KINDS] = b.lightKinds[2];
        k[KEY_MOST_DIRECTIONAL] = b.lightKinds[3];
      }
    }
  }
  if (fixedFragment) {
    // A disabled stage ends the chain: what follows it is never read.
    k[KEY_STAGE_COLOR0] = b.stageColor[0][0];
    // With stage 0 disabled, stage 1 is marked disabled too, so its other fields stay 0.
    k[KEY_STAGE_COLOR1] = 1;
    // The stage's colour arguments, texture flag and alpha op with its arguments are copied. The
    // alpha's fourth entry stays 0.
    if (b.stageColor[0][0] != 1) {
      for (int i = 1; i < 4; ++i) {
        k[KEY_STAGE_COLOR0 + i] = b.stageColor[0][i];
      }
      for (int i = 0; i < 3; ++i) {
        k[KEY_STAGE_ALPHA0 + i] = b.stageAlpha[0][i];
      }
      k[KEY_STAGE_COLOR1] = b.stageColor[1][0];
      if (b.stageColor[1][0] != 1) {
        for (int i = 1; i < 4; ++i) {
          k[KEY_STAGE_COLOR1 + i] = b.stageColor[1][i];
        }
        for (int i = 0; i < 3; ++i) {
          k[KEY_STAGE_ALPHA1 + i] = b.stageAlpha[1][i];
        }
      }
    }
  }
  return k;
}

std::string BuildVertexShader(const PGLStageSource& stage, const std::string& declarations,
                              const PGLProgramKey* key) {
  // Vertex stage: lighting prelude, built-in vertex main, and the wrapper that converts clip
  // space.
  return Build(kVertexPrelude, stage, declarations, kFixedVertexMain, kVertexWrapper, key);
}

std::string BuildFragmentShader(const PGLStageSource& stage, const std::string& declarations,
                                const PGLProgramKey* key) {
  // Pixel stage: texture stages as the built-in main, and the wrapper that applies fog and the
  // alpha test.
  return Build(kFragmentPrelude, stage, declarations, kFixedFragment, kFragmentWrapper, key);
}
