// A minimal GL program's frame of the benchmark's boxes, in a window and
// context of its own and sharing no code with the game's renderer or
// graphics device: one vertex and one index buffer hold the box once, and
// each box is drawn from them with its own matrix, box after box in the
// order of their materials. A plain shader colours and fogs the boxes as
// the device does for this scene, where no light reaches them: the
// material's emissive colour plus its ambient colour under the scene's
// ambient light, then linear fog by depth. The frame around them is the
// minimal program's (MinimalGLFrame.h): cleared first, blitted upside down
// into the window and presented last.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GLProgram.h"
#include "MinimalGLFrame.h"
#include "platform/gfx/GfxFrameRecord.h"

struct MinimalBoxScene {
  // The box: x, y, z of its vertices, and its triangles.
  std::vector<float> positions;
  std::vector<uint16_t> indices;
  // Per box, in drawing order: its clip matrix (object to Direct3D clip
  // space, column-major) and its material.
  std::vector<std::array<float, 16>> matrices;
  std::vector<size_t> materials;
  // Per material: its ambient and emissive colours and its diffuse alpha,
  // under the scene's ambient light (as the device was given them).
  struct Material {
    std::array<float, 4> ambient{};
    std::array<float, 4> emissive{};
    float alpha = 1;
  };
  std::vector<Material> palette;
  std::array<float, 4> sceneAmbient{};
  // Linear fog: start, end; and its colour.
  std::array<float, 2> fog{};
  std::array<float, 4> fogColor{};
  std::array<float, 4> clearColor{};
  // Culling and depth as the device drew the boxes.
  PGfxRecordedState state;
};

class MinimalBoxFrame {
 public:
  MinimalBoxFrame(int width, int height, const MinimalBoxScene& scene, std::string* error)
      : m_scene(scene), m_frame(width, height), m_width(width), m_height(height) {
    if (!m_frame.Valid()) {
      *error = std::string("no context: ") + SDL_GetError();
      return;
    }
    m_valid = MakeProgram(error);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_vertices);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.positions.size() * sizeof(float)),
                 scene.positions.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glGenBuffers(1, &m_indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * 2),
                 scene.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
  }
  ~MinimalBoxFrame() {
    if (m_frame.Valid()) {
      MakeCurrent();
      glDeleteBuffers(1, &m_vertices);
      glDeleteBuffers(1, &m_indices);
      glDeleteVertexArrays(1, &m_vertexArray);
      glDeleteProgram(m_program);
    }
  }
  MinimalBoxFrame(const MinimalBoxFrame&) = delete;
  MinimalBoxFrame& operator=(const MinimalBoxFrame&) = delete;

  bool Valid() const { return m_valid; }
  void MakeCurrent() { m_frame.MakeCurrent(); }

  void Frame() {
    const PGfxRecordedState& state = m_scene.state;
    const std::array<float, 4>& clear = m_scene.clearColor;
    m_frame.Clear(clear[0], clear[1], clear[2], clear[3]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GLenum(state.depthFunction));
    if (state.cull) {
      glEnable(GL_CULL_FACE);
      glCullFace(GLenum(state.cullFace));
      glFrontFace(GLenum(state.frontFace));
    }
    glUseProgram(m_program);
    glUniform4fv(m_sceneAmbient, 1, m_scene.sceneAmbient.data());
    glUniform4f(m_fog, m_scene.fog[0], m_scene.fog[1], 1.0f / float(m_width),
                1.0f / float(m_height));
    glUniform4fv(m_fogColor, 1, m_scene.fogColor.data());
    glBindVertexArray(m_vertexArray);
    const auto count = GLsizei(m_scene.indices.size());
    size_t material = ~size_t(0);
    for (size_t box = 0; box < m_scene.matrices.size(); ++box) {
      if (m_scene.materials[box] != material) {
        material = m_scene.materials[box];
        const MinimalBoxScene::Material& colours = m_scene.palette[material];
        glUniform4fv(m_ambient, 1, colours.ambient.data());
        glUniform4f(m_emissive, colours.emissive[0], colours.emissive[1], colours.emissive[2],
                    colours.alpha);
      }
      glUniformMatrix4fv(m_matrix, 1, GL_FALSE, m_scene.matrices[box].data());
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    m_frame.Present();
  }

  std::vector<uint32_t> Pixels() { return m_frame.Pixels(); }

 private:
  bool MakeProgram(std::string* error) {
    const char* vertexText = R"(#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 matrix;
uniform vec4 sceneAmbient;
uniform vec4 ambient;
uniform vec4 emissive;
uniform vec4 fog;
out vec4 color;
out float fogFactor;
void main() {
  vec4 c = matrix * vec4(position, 1.0);
  color = vec4(clamp(emissive.rgb + ambient.rgb * sceneAmbient.rgb, 0.0, 1.0), emissive.a);
  fogFactor = clamp((fog.y - c.w) / (fog.y - fog.x), 0.0, 1.0);
  // Direct3D's clip space to GL's, rows stored top first, as the device does.
  gl_Position = vec4(c.x + c.w * fog.z, -c.y + c.w * fog.w, 2.0 * c.z - c.w, c.w);
}
)";
    const char* fragmentText = R"(#version 330 core
in vec4 color;
in float fogFactor;
uniform vec4 fogColor;
out vec4 fragment;
void main() {
  fragment = vec4(mix(fogColor.rgb, color.rgb, fogFactor), color.a);
}
)";
    m_program = LinkGLProgram(vertexText, fragmentText, error);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    m_matrix = glGetUniformLocation(m_program, "matrix");
    m_sceneAmbient = glGetUniformLocation(m_program, "sceneAmbient");
    m_ambient = glGetUniformLocation(m_program, "ambient");
    m_emissive = glGetUniformLocation(m_program, "emissive");
    m_fog = glGetUniformLocation(m_program, "fog");
    m_fogColor = glGetUniformLocation(m_program, "fogColor");
    return linked != 0;
  }

  const MinimalBoxScene& m_scene;
  MinimalGLFrame m_frame;
  int m_width;
  int m_height;
  bool m_valid = false;
  GLuint m_program = 0;
  GLuint m_vertexArray = 0;
  GLuint m_vertices = 0;
  GLuint m_indices = 0;
  GLint m_matrix = -1;
  GLint m_sceneAmbient = -1;
  GLint m_ambient = -1;
  GLint m_emissive = -1;
  GLint m_fog = -1;
  GLint m_fogColor = -1;
};
