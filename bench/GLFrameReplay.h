// A recorded frame drawn again by a minimal GL program of its own (window,
// context, framebuffers, one vertex array per draw, plain shaders), sharing
// no code with the game's renderer or graphics device: what the same draws
// cost when done plainly. Each draw has shaders written for it alone
// (GLReplayShaders.h): they place the vertices, light and fog them as the
// device did, and colour each pixel by the vertex colour times each texture
// the draw samples in the channels it colours, with the specular colour,
// the fog and the alpha test, all the draw's switches written in as
// constants (an effect's own shader code is not replayed). Geometry written
// during the recorded frame is sent again every frame, as the game sends it;
// the rest is uploaded once.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GLProgram.h"
#include "GLReplayShaders.h"
#include "platform/gfx/GfxFrameRecord.h"
#include "platform/gfx/GfxTypes.h"

// Owns every GL object of one replay. It holds the record by reference, so the record must outlive
// it. Construct it, check Valid, then call Frame as often as needed and BackBufferPixels to read
// the result. All its GL calls assume its own context is current.
class GLFrameReplay {
 public:
  // Opens the window and context and makes every GL object; *error says
  // what failed. The context stays current.
  GLFrameReplay(const PGfxFrameRecord& record, std::string* error) : m_record(record) {
    // Target 0 is the back buffer and sizes the window; at() throws if the record has no targets.
    const PGfxRecordedTarget& back = record.targets.at(0);
    m_window = SDL_CreateWindow("replay", 0, 0, int(back.width), int(back.height),
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    // If the window or the context fails, m_valid stays false and the destructor deletes nothing,
    // because it returns when m_context is null.
    if (!m_context) {
      *error = std::string("no context: ") + SDL_GetError();
      return;
    }
    // A swap interval of 0 means SDL_GL_SwapWindow does not wait for the display, so a frame's
    // time is the work of its draws.
    SDL_GL_SetSwapInterval(0);
    // Texture uploads and read-backs use tightly packed rows, with no padding to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The order matters: MakeGeometry resolves each draw's textures through Texture(), which reads
    // both m_targets and m_textures.
    MakeTargets();
    MakeTextures();
    // Valid only if *error is still empty after every program is made, so it should be empty on
    // entry.
    m_valid = MakeGeometry(error);
  }

  ~GLFrameReplay() {
    if (!m_context) {
      return;
    }
    // Made current first so the objects are deleted in the context that created them, even when
    // another replay's context is current.
    MakeCurrent();
    for (const Target& target : m_targets) {
      glDeleteFramebuffers(1, &target.framebuffer);
      glDeleteTextures(1, &target.color);
      glDeleteRenderbuffers(1, &target.depth);
    }
    for (const GLuint texture : m_textures) {
      glDeleteTextures(1, &texture);
    }
    for (const auto& [key, sampler] : m_samplers) {
      glDeleteSamplers(1, &sampler);
    }
    for (const Draw& draw : m_draws) {
      glDeleteVertexArrays(1, &draw.vertexArray);
    }
    glDeleteBuffers(1, &m_staticBuffer);
    glDeleteBuffers(1, &m_streamBuffer);
    for (const Program& program : m_programs) {
      glDeleteProgram(program.name);
    }
    SDL_GL_DeleteContext(m_context);
    SDL_DestroyWindow(m_window);
  }

  GLFrameReplay(const GLFrameReplay&) = delete;
  GLFrameReplay& operator=(const GLFrameReplay&) = delete;

  bool Valid() const { return m_valid; }
  void MakeCurrent() { SDL_GL_MakeCurrent(m_window, m_context); }

  // One frame: the streamed geometry sent, then every recorded step.
  void Frame() {
    // The whole streamed block is specified again each frame. Each vertex array names
    // m_streamBuffer, so it reads the new storage without being rebuilt.
    glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_streamBytes.size()), m_streamBytes.data(),
                 GL_STREAM_DRAW);
    // The state cache and the current program are forgotten so the first draw of each frame sets
    // every state and calls glUseProgram, whatever the previous frame left behind.
    m_stateKnown = false;
    m_program = ~size_t(0);
    // -1 means the bound framebuffer is unknown. Blits bind other framebuffers, so they reset it
    // to -1 and the next step binds its target again.
    int boundTarget = -1;
    for (const PGfxRecordedStep& step : m_record.steps) {
      switch (step.kind) {
        case PGfxRecordedStep::Clear:
          BindTarget(step.target, &boundTarget);
          Clear(step);
          break;
        case PGfxRecordedStep::Draw:
          BindTarget(step.target, &boundTarget);
          DrawOne(step.draw);
          break;
        case PGfxRecordedStep::StretchBackBuffer:
          // Copies back buffer 0 into the step's target, scaled to that target's size.
          Blit(m_targets[0].framebuffer, m_targets[size_t(step.target)], false);
          boundTarget = -1;
          break;
        case PGfxRecordedStep::Present:
          // A Target whose framebuffer is 0 stands for the window's default framebuffer, given the
          // back buffer's size.
          Blit(m_targets[0].framebuffer, Target{0, 0, 0, m_targets[0].width, m_targets[0].height},
               true);
          SDL_GL_SwapWindow(m_window);
          boundTarget = -1;
          break;
      }
    }
  }

  // The back buffer's pixels as ARGB words, top row first (as the device reads them).
  std::vector<uint32_t> BackBufferPixels() {
    // Reads target 0, not the window. With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV, each word
    // packs alpha in the top byte, then red, green and blue.
    const Target& back = m_targets[0];
    std::vector<uint32_t> pixels(size_t(back.width) * back.height);
    glBindFramebuffer(GL_FRAMEBUFFER, back.framebuffer);
    glReadPixels(0, 0, GLsizei(back.width), GLsizei(back.height), GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    return pixels;
  }

 private:
  // One per recorded target, at the same index. depth is 0 when the target has no depth buffer.
  struct Target {
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    uint32_t width = 0;
    uint32_t height = 0;
  };
  // The uniform locations of one linked program. A location is -1 when the program's shaders do
  // not use that name, and SendShading skips those.
  struct Program {
    GLuint name = 0;
    GLint matrix = -1;
    GLint targetSize = -1;
    GLint worldView = -1;
    GLint normalMatrix = -1;
    GLint material = -1;
    GLint globalAmbient = -1;
    GLint lights = -1;
    GLint fog = -1;
    GLint fogColor = -1;
    // The lighting and fog values it holds, as the draw that sent them
    // recorded them.
    const PGfxRecordedShading* shading = nullptr;
  };
  // The per-draw objects resolved once at construction. program indexes m_programs, and a texture
  // of 0 leaves its unit untouched.
  struct Draw {
    GLuint vertexArray = 0;
    size_t program = 0;
    // Byte offset of the indices in the element buffer bound to the vertex array.
    uintptr_t indexOffset = 0;
    std::array<GLuint, kRecordedTextureUnits> textures{};
    std::array<GLuint, kRecordedTextureUnits> samplers{};
  };

  // The program of a draw's shaders, made on first need.
  size_t ProgramFor(const PGfxRecordedDraw& draw, std::string* error) {
    // The shader text itself is the cache key, so draws whose generated shaders are identical
    // share one program.
    const std::string vertexText = replay_shaders::Vertex(draw);
    const std::string fragmentText = replay_shaders::Fragment(draw);
    // Inserts a placeholder index of 0 and fixes it below once the program is pushed. An existing
    // key returns the stored index at once.
    const auto [found, added] = m_programIndex.try_emplace(vertexText + fragmentText, 0);
    if (!added) {
      return found->second;
    }
    Program program;
    // A program that fails to link is still stored; the failure goes to *error, and MakeGeometry
    // then reports the replay invalid.
    program.name = LinkGLProgram(vertexText, fragmentText, error);
    // glUniform1i sets the current program, so the program is bound before texture0 and texture1
    // are tied to units 0 and 1. A program keeps those bindings, so this is done once.
    glUseProgram(program.name);
    glUniform1i(glGetUniformLocation(program.name, "texture0"), 0);
    glUniform1i(glGetUniformLocation(program.name, "texture1"), 1);
    const auto location = [&](const char* name) {
      return glGetUniformLocation(program.name, name);
    };
    program.matrix = location("matrix");
    program.targetSize = location("targetSize");
    program.worldView = location("worldView");
    program.normalMatrix = location("normalMatrix");
    program.material = location("material");
    program.globalAmbient = location("globalAmbient");
    program.lights = location("lights");
    program.fog = location("fog");
    program.fogColor = location("fogColor");
    m_programs.push_back(program);
    found->second = m_programs.size() - 1;
    return found->second;
  }

  // colour is RGBA8 with GL_TEXTURE_MAX_LEVEL 0, so the texture is complete without mipmaps and
  // can be sampled when another draw reads the target.
  void MakeTargets() {
    for (const PGfxRecordedTarget& recorded : m_record.targets) {
      Target target;
      target.width = recorded.width;
      target.height = recorded.height;
      glGenTextures(1, &target.color);
      glBindTexture(GL_TEXTURE_2D, target.color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(target.width), GLsizei(target.height), 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glGenFramebuffers(1, &target.framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
      if (recorded.depth) {
        glGenRenderbuffers(1, &target.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(target.width),
                              GLsizei(target.height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  target.depth);
      }
      m_targets.push_back(target);
    }
  }

  // m_textures gets one entry per recorded texture at the same index. A texture that is a render
  // target (target >= 0) gets 0 here, and Texture() returns that target's colour instead.
  void MakeTextures() {
    for (const PGfxRecordedTexture& recorded : m_record.textures) {
      if (recorded.target >= 0) {
        m_textures.push_back(0);
        continue;
      }
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      for (size_t level = 0; level < recorded.levels.size(); ++level) {
        const PGfxRecordedLevel& data = recorded.levels[level];
        if (data.compressedFormat) {
          glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), data.compressedFormat,
                                 GLsizei(data.width), GLsizei(data.height), 0,
                                 GLsizei(data.bytes.size()), data.bytes.data());
        } else {
          glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(data.width),
                       GLsizei(data.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, data.bytes.data());
        }
      }
      // The highest level is the number of uploaded levels minus one. For example, 3 levels give
      // max level 2, so a partial mip chain is still complete. No levels gives 0.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                      GLint(recorded.levels.empty() ? 0 : recorded.levels.size() - 1));
      m_textures.push_back(texture);
    }
  }

  // A negative index means the unit has no texture, and 0 marks it unused.
  GLuint Texture(int index) const {
    if (index < 0) {
      return 0;
    }
    const PGfxRecordedTexture& recorded = m_record.textures[size_t(index)];
    return recorded.target >= 0 ? m_targets[size_t(recorded.target)].color
                                : m_textures[size_t(index)];
  }

  // Draws with the same five parameters share one sampler. Floats hold the whole key, so
  // anisotropy fits in the same array.
  GLuint Sampler(const PGfxRecordedSampler& recorded) {
    const std::array<float, 5> key{float(recorded.minFilter), float(recorded.magFilter),
                                   float(recorded.wrapS), float(recorded.wrapT),
                                   recorded.anisotropy};
    // operator[] inserts 0 on first sight of a key, so 0 means the sampler is not made yet.
    GLuint& sampler = m_samplers[key];
    if (sampler == 0) {
      glGenSamplers(1, &sampler);
      // A minFilter of 0 leaves filters and wrap modes at GL's defaults.
      if (recorded.minFilter) {
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, recorded.minFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, recorded.magFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, recorded.wrapS);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, recorded.wrapT);
      }
      if (recorded.anisotropy > 1) {
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, recorded.anisotropy);
      }
    }
    return sampler;
  }

  // Every draw's vertices and indices in one static and one streamed
  // buffer, a vertex array per draw that points into them, and its program.
  bool MakeGeometry(std::string* error) {
    std::vector<uint8_t> staticBytes;
    struct Place {
      uintptr_t vertices;
      uintptr_t indices;
    };
    std::vector<Place> places;
    // Pads the block to a 16-byte boundary before copying and returns the block's offset. For
    // example, a 30-byte vector gets 2 zero bytes, and the block starts at 32.
    auto append = [](std::vector<uint8_t>* bytes, const void* data, size_t size) {
      while (bytes->size() % 16 != 0) {
        bytes->push_back(0);
      }
      const uintptr_t at = bytes->size();
      const auto* from = static_cast<const uint8_t*>(data);
      bytes->insert(bytes->end(), from, from + size);
      return at;
    };
    for (const PGfxRecordedDraw& draw : m_record.draws) {
      std::vector<uint8_t>* bytes = draw.streamed ? &m_streamBytes : &staticBytes;
      Place place{};
      place.vertices = append(bytes, draw.vertices.data(), draw.vertices.size());
      // Indices are 16-bit, two bytes each, which matches GL_UNSIGNED_SHORT in DrawOne.
      place.indices = append(bytes, draw.indices.data(), draw.indices.size() * 2);
      places.push_back(place);
    }
    glGenBuffers(1, &m_staticBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_staticBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(staticBytes.size()), staticBytes.data(),
                 GL_STATIC_DRAW);
    // The stream buffer is only named here; its storage first appears in Frame's glBufferData.
    glGenBuffers(1, &m_streamBuffer);
    for (size_t i = 0; i < m_record.draws.size(); ++i) {
      const PGfxRecordedDraw& recorded = m_record.draws[i];
      const GLuint buffer = recorded.streamed ? m_streamBuffer : m_staticBuffer;
      Draw draw;
      glGenVertexArrays(1, &draw.vertexArray);
      glBindVertexArray(draw.vertexArray);
      // One buffer serves as both the attribute source and the element buffer. The element binding
      // is saved in the bound vertex array, and the array binding is captured by each
      // glVertexAttribPointer call.
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
      draw.indexOffset = places[i].indices;
      // Attributes follow the vertex layout in order, each moving at by its size. For example,
      // position, normal, diffuse and one texture set give offsets 0, 12, 24 and 28 from the
      // vertex block's start.
      uintptr_t at = places[i].vertices;
      auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalised,
                           uint32_t bytes) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised, GLsizei(recorded.stride),
                              reinterpret_cast<const void*>(at));
        at += bytes;
      };
      const uint32_t fvf = recorded.fvf;
      if (fvf & FVF_XYZRHW) {
        // A pre-transformed position has four floats, 16 bytes.
        attribute(0, 4, GL_FLOAT, GL_FALSE, 16);
      } else {
        attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
      }
      if (fvf & FVF_NORMAL) {
        attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
      } else {
        // A missing attribute gets a constant value: zero normal, opaque white diffuse, zero
        // specular.
        glVertexAttrib3f(1, 0, 0, 0);
      }
      if (fvf & FVF_DIFFUSE) {
        // Size GL_BGRA reads the packed colour's bytes as blue, green, red and alpha, puts them in
        // RGBA order and normalises them to 0..1.
        attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
      } else {
        glVertexAttrib4f(2, 1, 1, 1, 1);
      }
      if (fvf & FVF_SPECULAR) {
        attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
      } else {
        glVertexAttrib4f(3, 0, 0, 0, 0);
      }
      // The set count comes from the fvf bits. Only the first two sets get attributes, at
      // locations 4 and 5.
      const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
      if (sets >= 1) {
        attribute(4, 2, GL_FLOAT, GL_FALSE, 8);
      }
      if (sets >= 2) {
        attribute(5, 2, GL_FLOAT, GL_FALSE, 8);
      }
      // Texture names and samplers are resolved here so that Frame does no lookups.
      for (uint32_t unit = 0; unit < kRecordedTextureUnits; ++unit) {
        draw.textures[unit] = Texture(recorded.textures[unit]);
        if (draw.textures[unit]) {
          draw.samplers[unit] = Sampler(recorded.samplers[unit]);
        }
      }
      draw.program = ProgramFor(recorded, error);
      m_draws.push_back(draw);
      // Unbinding keeps later element-buffer binds from changing this draw's vertex array.
      glBindVertexArray(0);
    }
    return error->empty();
  }

  void BindTarget(int index, int* bound) {
    // Skips the bind when the step's target is already bound.
    if (*bound != index) {
      const Target& target = m_targets[size_t(index)];
      glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
      *bound = index;
    }
  }

  static void Switch(GLenum capability, bool on) {
    if (on) {
      glEnable(capability);
    } else {
      glDisable(capability);
    }
  }

  // The viewport covers the whole target, scissor is off and every mask is on, so the clear
  // reaches all of the target. These are tracked states, so the cache is dropped and the next draw
  // sets them all again.
  void Clear(const PGfxRecordedStep& step) {
    const Target& target = m_targets[size_t(step.target)];
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(step.clearColor[0], step.clearColor[1], step.clearColor[2], step.clearColor[3]);
    glClearDepth(step.clearDepth);
    glClear(step.clearMask);
    m_stateKnown = false;
  }

  // Sets what differs from the last draw's states.
  void ApplyState(const PGfxRecordedState& state) {
    const PGfxRecordedState& last = m_state;
    const bool all = !m_stateKnown;
    if (all || state.blend != last.blend) {
      Switch(GL_BLEND, state.blend);
    }
    if (all || state.blendSource != last.blendSource ||
        state.blendDestination != last.blendDestination) {
      glBlendFunc(GLenum(state.blendSource), GLenum(state.blendDestination));
    }
    if (all || state.blendEquation != last.blendEquation) {
      glBlendEquation(GLenum(state.blendEquation));
    }
    if (all || state.depthTest != last.depthTest) {
      Switch(GL_DEPTH_TEST, state.depthTest);
    }
    if (all || state.depthWrite != last.depthWrite) {
      glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
    }
    if (all || state.depthFunction != last.depthFunction) {
      glDepthFunc(GLenum(state.depthFunction));
    }
    if (all || state.cull != last.cull) {
      Switch(GL_CULL_FACE, state.cull);
    }
    if (all || state.cullFace != last.cullFace) {
      glCullFace(GLenum(state.cullFace));
    }
    if (all || state.frontFace != last.frontFace) {
      glFrontFace(GLenum(state.frontFace));
    }
    if (all || state.polygonMode != last.polygonMode) {
      glPolygonMode(GL_FRONT_AND_BACK, GLenum(state.polygonMode));
    }
    if (all || state.colorMask != last.colorMask) {
      glColorMask(state.colorMask[0], state.colorMask[1], state.colorMask[2], state.colorMask[3]);
    }
    if (all || state.scissor != last.scissor) {
      Switch(GL_SCISSOR_TEST, state.scissor);
    }
    if (all || state.scissorBox != last.scissorBox) {
      glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
    }
    if (all || state.viewport != last.viewport) {
      glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    }
    m_state = state;
    m_stateKnown = true;
  }

  void DrawOne(size_t index) {
    const PGfxRecordedDraw& recorded = m_record.draws[index];
    const Draw& draw = m_draws[index];
    ApplyState(recorded.state);
    const Program& program = m_programs[draw.program];
    if (m_program != draw.program) {
      glUseProgram(program.name);
      m_program = draw.program;
    }
    // The matrix and target size go out on every draw. Lighting and fog go only when they change
    // for this program.
    glUniformMatrix4fv(program.matrix, 1, GL_FALSE, recorded.matrix.data());
    glUniform4fv(program.targetSize, 1, recorded.targetSize.data());
    SendShading(recorded.shading, &m_programs[draw.program]);
    // Units without a texture keep whatever was bound there before.
    for (uint32_t unit = 0; unit < kRecordedTextureUnits; ++unit) {
      if (draw.textures[unit]) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, draw.textures[unit]);
        glBindSampler(unit, draw.samplers[unit]);
      }
    }
    glBindVertexArray(draw.vertexArray);
    const auto mode = GLenum(recorded.mode);
    if (recorded.indices.empty()) {
      // Without indices, the vertex count is bytes divided by stride. For example, 360 bytes at
      // stride 36 give 10 vertices, and a stride of 0 draws nothing.
      glDrawArrays(mode, 0,
                   GLsizei(recorded.stride ? recorded.vertices.size() / recorded.stride : 0));
    } else {
      // The last argument is a byte offset into the element buffer saved in the bound vertex
      // array.
      glDrawElements(mode, GLsizei(recorded.indices.size()), GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(draw.indexOffset));
    }
  }

  // The lighting and fog values the program reads, unless it holds them.
  static void SendShading(const PGfxRecordedShading& shading, Program* program) {
    // The program keeps a pointer to the shading it last received, and the values are compared. A
    // draw whose values are equal to the last one sent skips every upload; the pointer stays valid
    // for as long as the record lives.
    if (program->shading && *program->shading == shading) {
      return;
    }
    program->shading = &shading;
    if (program->worldView >= 0) {
      glUniformMatrix4fv(program->worldView, 1, GL_FALSE, shading.worldView.data());
    }
    if (program->normalMatrix >= 0) {
      glUniformMatrix4fv(program->normalMatrix, 1, GL_FALSE, shading.normalMatrix.data());
    }
    if (program->material >= 0) {
      // Sends material.size() vec4s starting at the first element. globalAmbient is sent with
      // them, guarded only by material's location.
      glUniform4fv(program->material, GLsizei(shading.material.size()), shading.material[0].data());
      glUniform4fv(program->globalAmbient, 1, shading.globalAmbient.data());
    }
    if (program->lights >= 0) {
      // Each light takes seven vec4s, so n lights send 7n vectors from the first light's diffuse
      // onward.
      glUniform4fv(program->lights, GLsizei(shading.lights.size() * 7),
                   shading.lights[0].diffuse.data());
    }
    if (program->fog >= 0) {
      glUniform4fv(program->fog, 1, shading.fogParams.data());
      glUniform4fv(program->fogColor, 1, shading.fogColor.data());
    }
  }

  // The back buffer copied into a target (scaled, linear) or, presenting,
  // into the window upside down, as the device does.
  void Blit(GLuint from, const Target& to, bool present) {
    // The source rectangle is always the whole back buffer, whatever from names.
    const Target& back = m_targets[0];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
    // The scissor test clips blits, so it is turned off, and the cache is dropped because the next
    // draw must set scissor again.
    glDisable(GL_SCISSOR_TEST);
    m_stateKnown = false;
    if (present) {
      // The destination's y runs from the height down to 0, which flips the image vertically on
      // the way to the window.
      glBlitFramebuffer(0, 0, GLint(back.width), GLint(back.height), 0, GLint(back.height),
                        GLint(back.width), 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else {
      glBlitFramebuffer(0, 0, GLint(back.width), GLint(back.height), 0, 0, GLint(to.width),
                        GLint(to.height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
  }

  // Held by reference: draws, textures and shading pointers all point into it.
  const PGfxFrameRecord& m_record;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  bool m_valid = false;
  std::vector<Program> m_programs;
  // Programs by the text of their shaders.
  std::map<std::string, size_t> m_programIndex;
  std::vector<Target> m_targets;
  // Parallel to the record's textures; 0 marks a texture that is a render target.
  std::vector<GLuint> m_textures;
  std::map<std::array<float, 5>, GLuint> m_samplers;
  std::vector<Draw> m_draws;
  GLuint m_staticBuffer = 0;
  GLuint m_streamBuffer = 0;
  // The streamed draws' bytes, at the offsets MakeGeometry gave them, sent again by each Frame.
  std::vector<uint8_t> m_streamBytes;
  // The last state ApplyState set, meaningful only while m_stateKnown is true.
  PGfxRecordedState m_state;
  bool m_stateKnown = false;
  // The index of the program in use; ~0 means none is known.
  size_t m_program = ~size_t(0);
};
