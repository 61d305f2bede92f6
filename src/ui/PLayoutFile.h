// The layout file of an interface screen ("Data\Interface\<screen><width>.int"),
// read and checked in one place; CPInterface::Load builds the screen from
// what it gives. The file is read by lines like every text data file
// (comments, empty lines and surrounding blanks dropped):
//
//   line 1   the listener script's name
//   line 2   texture, width, height            (the texture's size in pixels)
//   line 3   on, dx, dy, dz, r, g, b[, smooth] a directional light; any other
//            first word: no light, the six fields after it are not read;
//            "smooth" draws with "interface2.fx", else "interface.fx"
//   then blocks, each a keyword line (any case) and the lines it takes:
//   window   name x,y,w,h,u,v,du,dv[,false]    one window ("false": hidden;
//                                              any other ninth field: shown)
//   button   three window lines                normal, mouse over, pressed
//   textedit name x,y,font,maximum length[,initial text]
//   text     name font,x,y,text key
//
// A file without its first three lines, or whose texture line gives no usable
// texture size, is bad: nothing on the screen could be placed. Past them one
// bad line costs one element at most, and each departure is noted with its
// line for the screen's log: an element whose line lacks a field or has text
// where a number belongs is skipped; a number outside its range is brought
// into it (positions within -32768 to 32768, sizes not negative, texture
// rectangles cut to the texture, a fractional edit length truncated);
// fields past those a line has are not read; a light whose numbers are bad
// is off; a line between blocks that is no keyword is skipped. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Math3D.h"
#include "ui/PLineNote.h"

// One window line: the name, the position of the top-left corner and the size
// in pixels, the texture rectangle in pixels of the texture.
struct CPWindowLine {
  // What the line's ninth field does to the window's visibility.
  enum class Visibility { kKeep, kShow, kHide };

  std::string name;
  float x = 0, y = 0, w = 0, h = 0;
  float u = 0, v = 0, du = 0, dv = 0;
  Visibility visibility = Visibility::kKeep;
};

struct CPLayoutElement {
  enum class Kind { kWindow, kButton, kEditBox, kText };

  Kind kind = Kind::kWindow;
  // Line number of the keyword, for reports.
  int line = 0;
  // A window: one line; a button: the normal, mouse-over and pressed looks.
  std::vector<CPWindowLine> looks;
  // Edit boxes and texts.
  std::string name;
  std::string font;
  float x = 0, y = 0;
  // An edit box's maximum length, in characters.
  int32_t maxLength = 0;
  // An edit box's initial text (when hasText), a text's text key.
  std::string text;
  bool hasText = false;
};

struct CPLayout {
  static constexpr float kMaxCoordinate = 32768.0f;
  static constexpr float kMaxTextureSize = 16384.0f;
  static constexpr int32_t kMaxEditLength = 1024;
  // Windows and buttons share the screen's mesh of 16-bit indices.
  static constexpr size_t kMaxElements = 16384;
  // Texts and edit boxes are scene objects of their own.
  static constexpr size_t kMaxTexts = 4096;

  std::string script;
  std::string texture;
  float textureWidth = 0;
  float textureHeight = 0;
  bool lightOn = false;
  PVector3 lightDirection;
  float lightRed = 0, lightGreen = 0, lightBlue = 0;
  // "interface2.fx" rather than "interface.fx".
  bool smooth = false;
  std::vector<CPLayoutElement> elements;
  // What was skipped or changed, in file order, for the log.
  std::vector<CPLineNote> notes;
};

// Reads a layout text (`source` names it in log lines). False, with the line
// number (from 1) and the reason, when it is bad as described above.
bool ReadLayout(const void* text, size_t size, const std::string& source, CPLayout& layout,
                int* line, std::string* why);
