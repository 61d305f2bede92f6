#include "platform/gfx/GLShaders.h"

namespace {

const char* kHeader = "#version 330 core\n";

const char* kCommon = R"(
struct MudLight {
  vec4 diffuse;
  vec4 specular;
  vec4 ambient;
  vec4 position;
  vec4 direction;
  vec4 attenuation;
  vec4 spot;
};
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
  MudLight mud_Lights[30];
};

float mud_FogFactor(float d) {
  int mode = int(mud_FogParams.w);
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

const char* kVertexPrelude = R"(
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

// Direct3D's fixed-function lighting in view space.
void mud_Lighting(vec3 P, vec3 N, vec4 vDiffuse, vec4 vSpecular, out vec4 outDiffuse,
                  out vec4 outSpecular) {
  vec4 Cd = mud_Source(mud_Sources.x, mud_MaterialDiffuse, vDiffuse, vSpecular);
  vec4 Cs = mud_Source(mud_Sources.y, mud_MaterialSpecular, vDiffuse, vSpecular);
  vec4 Ca = mud_Source(mud_Sources.z, mud_MaterialAmbient, vDiffuse, vSpecular);
  vec4 Ce = mud_Source(mud_Sources.w, mud_MaterialEmissive, vDiffuse, vSpecular);
  vec3 ambientSum = vec3(0.0);
  vec3 diffuseSum = vec3(0.0);
  vec3 specularSum = vec3(0.0);
  vec3 toViewer = mud_Misc.y != 0 ? -normalize(P) : vec3(0.0, 0.0, -1.0);
  for (int i = 0; i < mud_Misc.x; ++i) {
    int type = int(mud_Lights[i].position.w);
    vec3 L;
    float factor = 1.0;
    if (type == 3) {
      L = -normalize(mud_Lights[i].direction.xyz);
    } else {
      vec3 toLight = mud_Lights[i].position.xyz - P;
      float d = length(toLight);
      if (d > mud_Lights[i].direction.w) continue;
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
    if (mud_Switches.y != 0 && NdotL > 0.0) {
      vec3 H = normalize(toViewer + L);
      specularSum += factor * pow(max(dot(N, H), 0.0), mud_MaterialPower.x) *
                     mud_Lights[i].specular.rgb;
    }
  }
  vec3 color = Ce.rgb + Ca.rgb * (mud_GlobalAmbient.rgb + ambientSum) + Cd.rgb * diffuseSum;
  outDiffuse = vec4(clamp(color, 0.0, 1.0), Cd.a);
  outSpecular = vec4(clamp(Cs.rgb * specularSum, 0.0, 1.0), Cs.a);
}

// The whole fixed-function vertex stage; returns the Direct3D clip position.
vec4 mud_FixedVertex() {
  vec4 diffuse = mud_VertexFormat.z != 0 ? mud_Diffuse : vec4(1.0);
  vec4 specular = mud_VertexFormat.w != 0 ? mud_Specular : vec4(0.0);
  vec4 clip;
  if (mud_VertexFormat.x != 0) {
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
    if (mud_Switches.x != 0) {
      vec3 normal = mat3(mud_NormalMatrix) * mud_Normal;
      if (mud_Switches.w != 0) normal = normalize(normal);
      mud_Lighting(viewPosition, normal, diffuse, specular, mud_vDiffuse, mud_vSpecular);
    } else {
      mud_vDiffuse = diffuse;
      mud_vSpecular = specular;
    }
    mud_vFog = mud_FogFactor(mud_Switches.z != 0 ? length(viewPosition) : viewPosition.z);
  }
  mud_vTex0 = mud_Misc.z == 1 ? mud_Tex1 : mud_Tex0;
  mud_vTex1 = mud_Misc.w == 0 ? mud_Tex0 : mud_Tex1;
  return clip;
}
)";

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

const char* kFixedVertexMain = R"(
void mud_user_main() {
  gl_Position = mud_FixedVertex();
}
)";

const char* kFragmentPrelude = R"(
in vec4 mud_vDiffuse;
in vec4 mud_vSpecular;
in vec2 mud_vTex0;
in vec2 mud_vTex1;
in float mud_vFog;
out vec4 mud_FragColor;

// Fog, then the alpha test, as the device applies them after any pixel stage.
vec4 mud_Finish(vec4 color) {
#ifndef MUD_PLAIN_FINISH
  if (int(mud_FogParams.w) != 0 && mud_VertexFormat.x == 0) {
    color.rgb = mix(mud_FogColor.rgb, color.rgb, clamp(mud_vFog, 0.0, 1.0));
  }
  if (mud_AlphaTest.x != 0) {
    float a = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);
    float r = float(mud_AlphaTest.z);
    int f = mud_AlphaTest.y;
    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||
                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);
    if (!pass) discard;
  }
#endif
  return color;
}
)";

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
  ivec4 c = mud_StageColor[stage];
  ivec4 a = mud_StageAlpha[stage];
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
  if (mud_StageColor[0].x != 1) {
    vec4 tex = mud_StageColor[0].w != 0 ? texture(mud_Stage0, mud_vTex0) : vec4(1.0);
    current = mud_Stage(0, current, tex);
    if (mud_StageColor[1].x != 1) {
      vec4 tex1 = mud_StageColor[1].w != 0 ? texture(mud_Stage1, mud_vTex1) : vec4(1.0);
      current = mud_Stage(1, current, tex1);
    }
  }
  if (mud_Switches.y != 0) current.rgb = clamp(current.rgb + mud_vSpecular.rgb, 0.0, 1.0);
  return current;
}

void mud_user_main() {
  mud_FragColor = mud_FixedFragment();
}
)";

const char* kFragmentWrapper = R"(
void main() {
  mud_FragColor = vec4(1.0);
  mud_user_main();
  mud_FragColor = mud_Finish(mud_FragColor);
}
)";

std::string Build(const char* prelude, const PGLStageSource& stage, const std::string& declarations,
                  const char* fixedMain, const char* wrapper, bool plainFinish = false) {
  std::string text = kHeader;
  if (plainFinish) {
    text += "#define MUD_PLAIN_FINISH 1\n";
  }
  text += kCommon;
  text += prelude;
  if (stage.fixed) {
    text += fixedMain;
  } else {
    text += declarations;
    text += "#define main mud_user_main\n";
    text += "#line " + std::to_string(stage.firstLine) + "\n";
    text += stage.source;
    text += "\n#undef main\n";
  }
  text += wrapper;
  return text;
}

}  // namespace

std::string BuildVertexShader(const PGLStageSource& stage, const std::string& declarations) {
  return Build(kVertexPrelude, stage, declarations, kFixedVertexMain, kVertexWrapper);
}

std::string BuildFragmentShader(const PGLStageSource& stage, const std::string& declarations,
                                bool plainFinish) {
  return Build(kFragmentPrelude, stage, declarations, kFixedFragment, kFragmentWrapper,
               plainFinish);
}
