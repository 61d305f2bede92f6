// The plain shaders a replay (GLFrameReplay.h) draws a recorded draw with,
// written for that draw alone: what the draw does is known when it is
// recorded, so its shaders hold it as constants and keep no branch on it.
// The vertex stage places the vertices as the device does and, where the
// device lit or fogged the draw, lights each vertex with the draw's lights
// (each light's kind written out) and works out its fog with the device's
// formulas. The pixel stage colours each pixel by the vertex colour times
// each texture in the channels it colours, adds the specular colour, fogs
// and applies the alpha test, in the device's order.
#pragma once

#include <cstddef>
#include <string>

#include "platform/gfx/GfxFrameRecord.h"

namespace replay_shaders {

// A colour source's value: the material's, or the vertex's diffuse or specular.
inline std::string Source(int source, int material) {
  if (source == 1) {
    return "diffuse";
  }
  if (source == 2) {
    return "specular";
  }
  return "material[" + std::to_string(material) + "]";
}

// One light's terms added to the sums: the light at lights[7 * index] on.
inline std::string LightTerms(const PGfxRecordedLight& light, size_t index, bool specular) {
  const auto field = [&](int k) { return "lights[" + std::to_string(index * 7 + size_t(k)) + "]"; };
  const bool directional = int(light.position[3]) == 3;
  std::string text = "  {\n";
  if (directional) {
    text += "    vec3 L = -normalize(" + field(4) + ".xyz);\n    float factor = 1.0;\n";
  } else {
    // A point or spot light reaches as far as its range.
    text += "    vec3 toLight = " + field(3) + ".xyz - P;\n";
    text += "    float d = length(toLight);\n";
    text += "    if (d <= " + field(4) + ".w) {\n";
    text += "    vec3 L = d > 0.0 ? toLight / d : vec3(0.0, 0.0, -1.0);\n";
    text += "    vec4 att = " + field(5) + ";\n";
    text += "    float denominator = att.x + att.y * d + att.z * d * d;\n";
    text += "    float factor = denominator > 0.0 ? 1.0 / denominator : 1.0;\n";
    if (int(light.position[3]) == 2) {
      text += "    float rho = dot(-normalize(" + field(4) + ".xyz), L);\n";
      text += "    float inner = " + field(6) + ".x;\n";
      text += "    float outer = " + field(6) + ".y;\n";
      text += "    if (rho <= outer) {\n      factor = 0.0;\n";
      text += "    } else if (rho <= inner && inner > outer) {\n";
      text += "      factor *= pow((rho - outer) / (inner - outer), att.w);\n    }\n";
    }
  }
  text += "    float NdotL = max(dot(N, L), 0.0);\n";
  text += "    ambientSum += factor * " + field(2) + ".rgb;\n";
  text += "    diffuseSum += factor * NdotL * " + field(0) + ".rgb;\n";
  if (specular) {
    text += "    if (NdotL > 0.0) {\n";
    text += "      vec3 H = normalize(toViewer + L);\n";
    text += "      specularSum += factor * pow(max(dot(N, H), 0.0), material[4].x) * " + field(1) +
            ".rgb;\n    }\n";
  }
  if (!directional) {
    text += "    }\n";
  }
  text += "  }\n";
  return text;
}

inline bool Fogged(const PGfxRecordedDraw& draw) {
  return !draw.pretransformed && draw.shading.fogMode >= 1 && draw.shading.fogMode <= 3;
}

inline std::string Vertex(const PGfxRecordedDraw& draw) {
  const PGfxRecordedShading& shading = draw.shading;
  const bool lit = shading.lit && !draw.pretransformed;
  const bool fogged = Fogged(draw);
  std::string text = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 diffuse;
layout(location = 3) in vec4 specular;
layout(location = 4) in vec2 tex0;
layout(location = 5) in vec2 tex1;
uniform mat4 matrix;
uniform vec4 targetSize;
uniform mat4 worldView;
uniform mat4 normalMatrix;
uniform vec4 material[5];
uniform vec4 globalAmbient;
uniform vec4 fog;
out vec4 color;
out vec4 specularColor;
out vec2 uv0;
out vec2 uv1;
out float fogFactor;
)";
  if (lit && !shading.lights.empty()) {
    text += "uniform vec4 lights[" + std::to_string(shading.lights.size() * 7) + "];\n";
  }
  text += "void main() {\n  uv0 = tex0;\n  uv1 = tex1;\n  color = diffuse;\n";
  text += "  specularColor = specular;\n  fogFactor = 1.0;\n";
  if (draw.pretransformed) {
    text += R"(  float w = position.w != 0.0 ? 1.0 / position.w : 1.0;
  vec4 c = vec4(vec2(position.x * 2.0 * targetSize.x - 1.0,
                     1.0 - position.y * 2.0 * targetSize.y) * w, position.z * w, w);
)";
  } else {
    text += "  vec4 c = matrix * vec4(position.xyz, 1.0);\n";
  }
  if (lit || fogged) {
    text += "  vec3 P = (worldView * vec4(position.xyz, 1.0)).xyz;\n";
  }
  if (lit) {
    text += "  vec3 N = mat3(normalMatrix) * normal;\n";
    if (shading.normalize) {
      text += "  N = normalize(N);\n";
    }
    text += "  vec4 Cd = " + Source(shading.sources[0], 0) + ";\n";
    text += "  vec4 Cs = " + Source(shading.sources[1], 2) + ";\n";
    text += "  vec4 Ca = " + Source(shading.sources[2], 1) + ";\n";
    text += "  vec4 Ce = " + Source(shading.sources[3], 3) + ";\n";
    text += "  vec3 ambientSum = vec3(0.0);\n  vec3 diffuseSum = vec3(0.0);\n";
    text += "  vec3 specularSum = vec3(0.0);\n";
    if (shading.specular) {
      text += shading.localViewer ? "  vec3 toViewer = -normalize(P);\n"
                                  : "  vec3 toViewer = vec3(0.0, 0.0, -1.0);\n";
    }
    for (size_t i = 0; i < shading.lights.size(); ++i) {
      text += LightTerms(shading.lights[i], i, shading.specular);
    }
    text += R"(  color = vec4(clamp(Ce.rgb + Ca.rgb * (globalAmbient.rgb + ambientSum) +
                   Cd.rgb * diffuseSum, 0.0, 1.0), Cd.a);
  specularColor = vec4(clamp(Cs.rgb * specularSum, 0.0, 1.0), Cs.a);
)";
  }
  if (fogged) {
    text += shading.rangeFog ? "  float d = length(P);\n" : "  float d = P.z;\n";
    switch (shading.fogMode) {
      case 1:
        text += "  fogFactor = clamp(exp(-fog.z * d), 0.0, 1.0);\n";
        break;
      case 2:
        text += "  fogFactor = clamp(exp(-(fog.z * d) * (fog.z * d)), 0.0, 1.0);\n";
        break;
      default:
        text += "  fogFactor = fog.y <= fog.x ? (d < fog.y ? 1.0 : 0.0)\n";
        text += "                             : clamp((fog.y - d) / (fog.y - fog.x), 0.0, 1.0);\n";
        break;
    }
  }
  // Direct3D's clip space to GL's, rows stored top first, as the device does.
  text += R"(  gl_Position = vec4(c.x + c.w * targetSize.x, -c.y + c.w * targetSize.y,
                     2.0 * c.z - c.w, c.w);
}
)";
  return text;
}

inline std::string Fragment(const PGfxRecordedDraw& draw) {
  std::string text = R"(#version 330 core
in vec4 color;
in vec4 specularColor;
in vec2 uv0;
in vec2 uv1;
in float fogFactor;
uniform sampler2D texture0;
uniform sampler2D texture1;
uniform vec4 fogColor;
out vec4 fragment;
void main() {
  vec4 c = color;
)";
  const char* samples[kRecordedTextureUnits] = {"texture(texture0, uv0)", "texture(texture1, uv1)"};
  for (uint32_t unit = 0; unit < kRecordedTextureUnits; ++unit) {
    if (draw.textures[unit] < 0) {
      continue;
    }
    switch (draw.textureChannels[unit] & 3) {
      case 1:
        text += std::string("  c.rgb *= ") + samples[unit] + ".rgb;\n";
        break;
      case 2:
        text += std::string("  c.a *= ") + samples[unit] + ".a;\n";
        break;
      case 3:
        text += std::string("  c *= ") + samples[unit] + ";\n";
        break;
      default:
        break;
    }
  }
  if (draw.shading.addSpecular) {
    text += "  c.rgb = clamp(c.rgb + specularColor.rgb, 0.0, 1.0);\n";
  }
  if (Fogged(draw)) {
    text += "  c.rgb = mix(fogColor.rgb, c.rgb, clamp(fogFactor, 0.0, 1.0));\n";
  }
  const int function = draw.state.alphaFunction;
  const char* comparisons[] = {"<", "==", "<=", ">", "!=", ">="};
  if (function >= 2 && function <= 7) {
    text += "  float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n";
    text += std::string("  if (!(a ") + comparisons[function - 2] + " " +
            std::to_string(draw.state.alphaReference) + ".0)) discard;\n";
  } else if (function != 0 && function != 8) {
    text += "  discard;\n";
  }
  text += "  fragment = c;\n}\n";
  return text;
}

}  // namespace replay_shaders
