// Font metrics files (".fnt") for tests that draw text.
#pragma once

#include <string>
#include <vector>

// A ".fnt" text: the header, then one line per given glyph.
inline std::string FontText(int width, int height, int cellWidth, int cellHeight,
                            const std::vector<std::string>& glyphLines) {
  std::string text = "width\t" + std::to_string(width) + "\nheight\t" + std::to_string(height) +
                     "\nx\t" + std::to_string(cellWidth) + "\ny\t" + std::to_string(cellHeight) +
                     "\n";
  for (const std::string& line : glyphLines) {
    text += line + "\n";
  }
  return text;
}

// Glyph lines for the printable ASCII characters, each `width` pixels wide.
inline std::vector<std::string> AsciiGlyphs(int width) {
  std::vector<std::string> lines;
  for (int c = 32; c < 127; ++c) {
    lines.push_back((c == ' ' ? std::string("space") : std::string(1, char(c))) + "\t" +
                    std::to_string(width));
  }
  return lines;
}
