// A minimal GL program's frame of the benchmark's boxes, in a window and
// context of its own and sharing no code with the game's renderer or
// graphics device: one vertex and one index buffer hold the box once, and
// each box is drawn from them with its own matrix, box after box in the
// order of their materials. A plain shader colours and fogs the boxes as
// the device does for this scene, where no light reaches them: the
// material's emissive colour plus its ambient colour under the scene's
// ambient light, then linear fog by depth. The frame is cleared first, and
// blitted upside down into the window and presented last, as the device
// presents its back buffer.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
      : m_scene(scene), m_width(width), m_height(height) {
    m_window =
        SDL_CreateWindow("boxes", 0, 0, m_width, m_height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    if (!m_context) {
      *error = std::string("no context: ") + SDL_GetError();
      return;
    }
    SDL_GL_SetSwapInterval(0);
    glGenTextures(1, &m_color);
    glBindTexture(GL_TEXTURE_2D, m_color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, m_width, m_height);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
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
    if (m_context) {
      MakeCurrent();
      glDeleteBuffers(1, &m_vertices);
      glDeleteBuffers(1, &m_indices);
      glDeleteVertexArrays(1, &m_vertexArray);
      glDeleteProgram(m_program);
      glDeleteFramebuffers(1, &m_framebuffer);
      glDeleteRenderbuffers(1, &m_depth);
      glDeleteTextures(1, &m_color);
      SDL_GL_DeleteContext(m_context);
    }
    if (m_window) {
      SDL_DestroyWindow(m_window);
    }
  }
  MinimalBoxFrame(const MinimalBoxFrame&) = delete;
  MinimalBoxFrame& operator=(const MinimalBoxFrame&) = delete;

  bool Valid() const { return m_valid; }
  void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

  void Frame() {
    const PGfxRecordedState& state = m_scene.state;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
    glDepthMask(GL_TRUE);
    const std::array<float, 4>& clear = m_scene.clearColor;
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, m_width, m_height, 0, m_height, m_width, 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    SDL_GL_SwapWindow(m_window);
  }

  // The frame's pixels as ARGB words, top row first (as the device reads them).
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> pixels(size_t(m_width) * size_t(m_height));
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return pixels;
  }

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
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText, error);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentText, error);
    m_program = glCreateProgram();
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    glLinkProgram(m_program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    m_matrix = glGetUniformLocation(m_program, "matrix");
    m_sceneAmbient = glGetUniformLocation(m_program, "sceneAmbient");
    m_ambient = glGetUniformLocation(m_program, "ambient");
    m_emissive = glGetUniformLocation(m_program, "emissive");
    m_fog = glGetUniformLocation(m_program, "fog");
    m_fogColor = glGetUniformLocation(m_program, "fogColor");
    if (!linked && error->empty()) {
      *error = "the box program does not link";
    }
    return linked != 0;
  }

  static GLuint Compile(GLenum kind, const char* text, std::string* error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      *error = log;
    }
    return shader;
  }

  const MinimalBoxScene& m_scene;
  int m_width;
  int m_height;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  bool m_valid = false;
  GLuint m_color = 0;
  GLuint m_depth = 0;
  GLuint m_framebuffer = 0;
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
