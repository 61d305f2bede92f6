/*
 * Keeps the edit box's text within its maximum length and rebuilds the text object's mesh, with a
 * trailing caret, after each change.
 */
#include "ui/PEditBox.h"

#include <algorithm>

#include "engine/Encoding.h"
#include "ui/PFont.h"

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kBlank = ' ';

}  // namespace

CPEditBox::CPEditBox(CPGameObject* textObject, const std::string& font, float x, float y,
                     int32_t maxLength, const std::string& text)
    : m_textObject(textObject),
      m_font(font),
      m_x(x),
      m_y(y),
      m_text(text),
      m_maxLength(std::max(maxLength, 0)) {
  Redraw();
}

void CPEditBox::SetText(const std::string& text) {
  m_text = text.substr(0, size_t(m_maxLength));
  Redraw();
}

void CPEditBox::ProcessKey(uint8_t character) {
  const bool room = m_text.size() < size_t(m_maxLength);
  if ((IsCp1251AlphaNumeric(character) || character == kBlank) && room) {
    m_text += static_cast<char>(character);
  } else if (character == kBackspace) {
    if (!m_text.empty()) {
      m_text.pop_back();
    }
  } else {
    // A character that does not fit, or any other ignored byte, returns before Redraw, so the mesh
    // is not rebuilt; a backspace on empty text still redraws.
    return;
  }
  Redraw();
}

void CPEditBox::Redraw() {
  if (SPFontManager* fonts = GetFontManager()) {
    fonts->DrawText(m_textObject.Get(), m_x, m_y, m_font, m_text + "_");
  }
}
