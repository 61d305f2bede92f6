// A one-line text entry of an interface screen: its text drawn with a bitmap
// font into a text object, followed by the caret "_". Typed characters are
// code page 1251 bytes (the "key" commands the scripts receive carry them).
// The screen owns the edit box and its text object. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PObject.h"
#include "engine/PSmartPtr.h"
#include "world/PGameObject.h"

class CPEditBox : public CPObject {
 public:
  // The text is the initial text (kept whole even when longer than the
  // maximum), drawn with the caret at (x, y) in the font.
  CPEditBox(CPGameObject* textObject, const std::string& font, float x, float y, int32_t maxLength,
            const std::string& text = std::string());

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPEditBox"; }

  // The text becomes the first maximum-length characters of the given one,
  // drawn with the caret.
  void SetText(const std::string& text);
  // One typed character: a letter or digit of code page 1251 or a blank is
  // appended while the text is shorter than the maximum, backspace (8)
  // removes the last character; after either the text is drawn again with
  // the caret. Every other byte is ignored.
  void ProcessKey(uint8_t character);

  const std::string& GetText() const { return m_text; }
  int32_t GetMaxLength() const { return m_maxLength; }
  CPGameObject* GetTextObject() const { return m_textObject.Get(); }

 private:
  void Redraw();

  CPSmartPtr<CPGameObject> m_textObject;
  std::string m_font;
  float m_x;
  float m_y;
  std::string m_text;
  int32_t m_maxLength;
};
