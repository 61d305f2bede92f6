// Counts the GL calls of the program's graphics device and the bytes they
// send. libepoxy calls GL through one function pointer per entry point; the
// counter puts a counting function in front of each entry point the device
// uses. A pointer epoxy has not resolved yet is replaced by epoxy itself on
// its first call, so Install comes after a frame that used them all, and
// AllInstalled tells whether a count missed nothing. Entry points outside the
// list are not counted: the list holds every one the device's code names,
// but for the frame recorder's read-backs, which run only while a frame is
// recorded.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <tuple>

namespace gl_call_counter {

template <auto& Pointer, typename Function>
struct Hook;

template <auto& Pointer, typename Result, typename... Arguments>
struct Hook<Pointer, Result (*)(Arguments...)> {
  static inline Result (*original)(Arguments...) = nullptr;
  static inline uint64_t calls = 0;
  static inline uint64_t bytes = 0;
  static inline uint64_t indices = 0;
  template <typename Other>
  static constexpr bool Is(Other& other) {
    return static_cast<const void*>(&Pointer) == static_cast<const void*>(&other);
  }
  static Result Call(Arguments... arguments) {
    ++calls;
    const std::tuple<Arguments...> given(arguments...);
    if constexpr (Is(epoxy_glBufferData)) {
      bytes += std::get<2>(given) ? uint64_t(std::get<1>(given)) : 0;
    } else if constexpr (Is(epoxy_glBufferSubData) || Is(epoxy_glFlushMappedBufferRange)) {
      bytes += uint64_t(std::get<2>(given));
    } else if constexpr (Is(epoxy_glDrawElementsBaseVertex)) {
      indices += uint64_t(std::get<1>(given));
    }
    return original(arguments...);
  }
  static void Install() {
    if (Pointer != &Call) {
      original = Pointer;
      Pointer = &Call;
    }
  }
  static void Remove() {
    if (Pointer == &Call) {
      Pointer = original;
    }
  }
  static bool Installed() { return Pointer == &Call; }
};

#define MUD_GL_HOOK(name) gl_call_counter::Hook<name, decltype(name)>

// Every entry point the device calls, in one list for each use.
// clang-format off
#define MUD_GL_ENTRY_POINTS(X) \
  X(glActiveTexture) \
  X(glAttachShader) \
  X(glBindBuffer) \
  X(glBindBufferBase) \
  X(glBindBufferRange) \
  X(glBindFramebuffer) \
  X(glBindRenderbuffer) \
  X(glBindSampler) \
  X(glBindTexture) \
  X(glBindVertexArray) \
  X(glBlendEquation) \
  X(glBlendFunc) \
  X(glBlitFramebuffer) \
  X(glBufferData) \
  X(glBufferSubData) \
  X(glCheckFramebufferStatus) \
  X(glClear) \
  X(glClearBufferfv) \
  X(glClearColor) \
  X(glClearDepth) \
  X(glClientWaitSync) \
  X(glColorMask) \
  X(glCompileShader) \
  X(glCompressedTexImage2D) \
  X(glCreateProgram) \
  X(glCreateShader) \
  X(glCullFace) \
  X(glDeleteBuffers) \
  X(glDeleteFramebuffers) \
  X(glDeleteProgram) \
  X(glDeleteRenderbuffers) \
  X(glDeleteSamplers) \
  X(glDeleteShader) \
  X(glDeleteSync) \
  X(glDeleteTextures) \
  X(glDeleteVertexArrays) \
  X(glDepthFunc) \
  X(glDepthMask) \
  X(glDetachShader) \
  X(glDisable) \
  X(glDrawArrays) \
  X(glDrawElementsBaseVertex) \
  X(glEnable) \
  X(glEnableVertexAttribArray) \
  X(glFenceSync) \
  X(glFlushMappedBufferRange) \
  X(glFramebufferRenderbuffer) \
  X(glFramebufferTexture2D) \
  X(glFrontFace) \
  X(glGenBuffers) \
  X(glGenFramebuffers) \
  X(glGenRenderbuffers) \
  X(glGenSamplers) \
  X(glGenTextures) \
  X(glGenVertexArrays) \
  X(glGetBufferSubData) \
  X(glGetError) \
  X(glGetFloatv) \
  X(glGetIntegerv) \
  X(glGetProgramInfoLog) \
  X(glGetProgramiv) \
  X(glGetShaderInfoLog) \
  X(glGetShaderiv) \
  X(glGetUniformBlockIndex) \
  X(glGetUniformLocation) \
  X(glLinkProgram) \
  X(glMapBufferRange) \
  X(glPixelStorei) \
  X(glPolygonMode) \
  X(glReadPixels) \
  X(glReleaseShaderCompiler) \
  X(glRenderbufferStorage) \
  X(glSamplerParameterf) \
  X(glSamplerParameterfv) \
  X(glSamplerParameteri) \
  X(glShaderSource) \
  X(glTexImage2D) \
  X(glTexParameteri) \
  X(glUniform1f) \
  X(glUniform1i) \
  X(glUniform2fv) \
  X(glUniform3fv) \
  X(glUniform4fv) \
  X(glUniformBlockBinding) \
  X(glUniformMatrix4fv) \
  X(glUnmapBuffer) \
  X(glUseProgram) \
  X(glVertexAttrib4f) \
  X(glVertexAttribPointer) \
  X(glViewport)
// clang-format on

}  // namespace gl_call_counter

// The calls, draws, indices drawn and bytes counted since the last Clear.
struct PGLCallCount {
  uint64_t calls = 0;
  uint64_t draws = 0;
  uint64_t indices = 0;
  uint64_t bytes = 0;  // sent by glBufferData, glBufferSubData and flushed mappings
};

class CGLCallCounter {
 public:
  ~CGLCallCounter() { Remove(); }

  void Install() {
#define MUD_GL_INSTALL(name) MUD_GL_HOOK(name)::Install();
    MUD_GL_ENTRY_POINTS(MUD_GL_INSTALL)
#undef MUD_GL_INSTALL
  }
  void Remove() {
#define MUD_GL_REMOVE(name) MUD_GL_HOOK(name)::Remove();
    MUD_GL_ENTRY_POINTS(MUD_GL_REMOVE)
#undef MUD_GL_REMOVE
  }
  bool AllInstalled() const {
    bool all = true;
#define MUD_GL_CHECK(name) all = all && MUD_GL_HOOK(name)::Installed();
    MUD_GL_ENTRY_POINTS(MUD_GL_CHECK)
#undef MUD_GL_CHECK
    return all;
  }
  void Clear() {
#define MUD_GL_CLEAR(name) \
  MUD_GL_HOOK(name)::calls = MUD_GL_HOOK(name)::bytes = MUD_GL_HOOK(name)::indices = 0;
    MUD_GL_ENTRY_POINTS(MUD_GL_CLEAR)
#undef MUD_GL_CLEAR
  }
  PGLCallCount Count() const {
    PGLCallCount count;
#define MUD_GL_ADD(name)                   \
  count.calls += MUD_GL_HOOK(name)::calls; \
  count.bytes += MUD_GL_HOOK(name)::bytes;
    MUD_GL_ENTRY_POINTS(MUD_GL_ADD)
#undef MUD_GL_ADD
    count.draws = MUD_GL_HOOK(glDrawArrays)::calls + MUD_GL_HOOK(glDrawElementsBaseVertex)::calls;
    count.indices = MUD_GL_HOOK(glDrawElementsBaseVertex)::indices;
    return count;
  }
};
