// The elements of an interface screen. A window is one textured rectangle cut
// from the screen's texture (a picture, a panel, a bar) that reports clicks
// to its screen's script; a button is a window with three looks (normal,
// mouse over, pressed) that reports the mouse passing over it and clicks.
//
// An element keeps its quad in its own coordinates, (0, 0) to (w, h), and its
// position on the screen in pixels (top-left origin, y down); the screen draws
// every visible element at its position as one mesh, rebuilt only when a
// look or a visibility changed. The mouse operations answer whether the
// element's look may have changed, so that the screen rebuilds its mesh.
//
// The screen (CPInterface) owns its elements; an element's owner pointer is
// not counted and it must not outlive its screen. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Render/PVertex.h"
#include "engine/PObject.h"
#include "ui/PLayoutFile.h"

class CPInterface;

class CPWindow : public CPObject {
 public:
  // Visible and enabled, with no size, at (0, 0).
  explicit CPWindow(CPInterface* owner);

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPWindow"; }

  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
  // Whether the point lies in the closed rectangle the quad covers at the
  // element's position.
  virtual bool HitTest(float x, float y) const;
  // The window from values (sizes and texture rectangle in pixels), shown.
  virtual bool Setup(const std::string& name, float textureWidth, float textureHeight, float x,
                     float y, float w, float h, float u, float v, float du, float dv);
  // The window from a layout line: at x - 0.5, y - 0.5 (the pixel grid), its
  // visibility as the line's ninth field says.
  virtual bool Load(const CPWindowLine& line, float textureWidth, float textureHeight);
  // The quad in the element's own coordinates, and its two triangles.
  virtual const std::array<CPVertex, 4>& GetVertices() const { return m_vertices; }
  virtual const std::array<uint16_t, 6>& GetIndices() const { return m_indices; }
  // The screen's mesh changes only at its next rebuild.
  virtual void SetVisible(bool visible) { m_visible = visible; }
  // Send "mouse_window_over" / "mouse_window_out" with the name to the script
  // group "interface"; false.
  virtual bool OnMouseOver(float x, float y);
  virtual bool OnMouseOut(float x, float y);
  // Nothing; false.
  virtual bool OnPress(int32_t button, float x, float y);
  // Any mouse button released inside the window sends "window" with
  // "name,x,y" (six decimals) to the screen's script; false.
  virtual bool OnRelease(int32_t button, float x, float y);

  const std::string& GetName() const { return m_name; }
  bool IsVisible() const { return m_visible; }
  bool IsEnabled() const { return m_enabled; }
  float GetX() const { return m_x; }
  float GetY() const { return m_y; }
  void SetPosition(float x, float y) {
    m_x = x;
    m_y = y;
  }
  // The quad's corners become (0, 0), (w, 0), (w, h), (0, h); the texture
  // rectangle stays.
  void SetQuadSize(float w, float h);
  uint32_t GetColour() const { return m_colour; }
  // The colour of the window and of its four corners (only the lens flare's
  // sprites set one).
  void SetColour(uint32_t colour) {
    m_colour = colour;
    for (CPVertex& vertex : m_vertices) {
      vertex.diffuse = colour;
    }
  }
  CPInterface* GetOwner() const { return m_owner; }

 protected:
  // Sends a command with the window's name to the group "interface".
  void TellInterfaceGroup(const char* command) const;

  CPInterface* m_owner;
  std::array<CPVertex, 4> m_vertices{};
  std::array<uint16_t, 6> m_indices{0, 1, 2, 0, 2, 3};
  std::string m_name;
  bool m_visible = true;
  bool m_enabled = true;
  float m_x = 0;
  float m_y = 0;
  uint32_t m_colour = 0;
};

class CPButton : public CPWindow {
 public:
  enum State : int32_t { kNormal = 0, kMouseOver = 1, kPressed = 2 };

  explicit CPButton(CPInterface* owner);
  ~CPButton() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "CPButton"; }

  // Back to the normal look, asks the screen to rebuild its mesh, then the flag.
  void SetEnabled(bool enabled) override;
  // The normal look's quad at the button's position, so a moved button is hit
  // where it is drawn, whatever its current look.
  bool HitTest(float x, float y) const override;
  // The three looks, normal, mouse over and pressed, each from one line (the
  // two later lines give only their sizes and texture rectangles); the button
  // takes the normal look's name, position and visibility.
  bool LoadLooks(const CPWindowLine& normal, const CPWindowLine& over, const CPWindowLine& pressed,
                 float textureWidth, float textureHeight);
  // The current look's quad.
  const std::array<CPVertex, 4>& GetVertices() const override;
  const std::array<uint16_t, 6>& GetIndices() const override;
  // Back to the normal look, then the flag.
  void SetVisible(bool visible) override;
  // The mouse-over look; "mouse_button_over" with the name to the group
  // "interface" at every call. True.
  bool OnMouseOver(float x, float y) override;
  // The normal look; "mouse_button_out" to the group "interface". True.
  bool OnMouseOut(float x, float y) override;
  // The left button (0, also Enter) presses: the pressed look, true; other
  // buttons change nothing, false.
  bool OnPress(int32_t button, float x, float y) override;
  // The left button released inside: the mouse-over look and "button" with
  // the name to the screen's script; outside: the normal look; true. Other
  // buttons change nothing, false.
  bool OnRelease(int32_t button, float x, float y) override;

  State GetState() const { return m_state; }

 private:
  const CPWindow& CurrentLook() const;

  std::array<std::unique_ptr<CPWindow>, 3> m_looks;
  State m_state = kNormal;
};
