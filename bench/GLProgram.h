// A GL program linked from the text of its two stages, for the benchmarks'
// own minimal programs.
#pragma once

#include <epoxy/gl.h>

#include <string>

// The program, or one that does not link with the compiler's or linker's
// complaint in *error (the first one met).
inline GLuint LinkGLProgram(const std::string& vertexText, const std::string& fragmentText,
                            std::string* error) {
  const auto compile = [&](GLenum kind, const std::string& text) {
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok && error->empty()) {
      char log[2048] = {};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      *error = log;
    }
    return shader;
  };
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertexText);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentText);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked && error->empty()) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = std::string("a program does not link: ") + log;
  }
  return program;
}
