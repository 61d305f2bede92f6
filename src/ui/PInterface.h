// An interface screen: a menu, a message, a panel. The screen is a scene
// object whose own mesh is a batch of textured quads cut from one texture
// (its windows and buttons, CPWindow), with child scene objects for its texts,
// its edit boxes and its mouse cursor, drawn after the mesh. It is described
// by a layout file, "Data\Interface\<screen><screenWidth>.int"
// (ui/PLayoutFile.h), which names the script that receives the screen's
// commands ("button", "window", "menu_up", ...). A window named "cursor" is
// the screen's mouse cursor; one named "cursor_<name>" is the cursor <name>
// (a crosshair), hidden until "SetCursor" selects it. Cursors draw above
// their screen whatever its layer.
//
// A screen is also one of the input task's screens (Input/PInputScreen.h):
// the broadcasts reach every screen, newest first, and only an active screen
// follows the mouse, hands out presses, sends menu commands and steps its
// keyboard focus. Scripts make a screen with "CreateInterface", activate it,
// and draw it by calling "UpdateInterface" every frame it is to be seen.
//
// Who deletes a screen: whoever made it (the script object store owns the
// screens scripts make). A screen owns its elements, edit boxes, texts and
// cursors; deleting it deletes them all and takes it out of the list of
// screens. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Input/PInputScreen.h"
#include "Render/PRenderObject.h"
#include "platform/gfx/GfxTypes.h"
#include "ui/PEditBox.h"
#include "ui/PLayoutFile.h"
#include "ui/PWindow.h"
#include "world/PGameObject.h"

// One text slot: the object whose mesh shows the text, its font and position.
struct CPInterfaceText {
  CPSmartPtr<CPGameObject> object;
  std::string font;
  float x = 0;
  float y = 0;
};

class CPInterface : public CPGameObject, public CPInputScreen {
 public:
  // A screen named "Interface", inactive, with an empty mesh of its own.
  CPInterface();
  ~CPInterface() override;

  uint32_t GetSize() const override { return sizeof(*this); }
  // "CPInterface - " followed by the screen name.
  const char* GetClassName() const override;

  // Reads the layout of the screen for the configured screen width and builds
  // the screen; the material's layer is 200 + layer. A layout that is missing
  // or bad leaves the screen empty (no elements, material, light or script),
  // with a log line naming the file (and the line). False then.
  virtual bool Load(const std::string& name, int32_t layer);
  // The same from a layout text already read; `fileName` names it in reports.
  bool LoadText(const std::string& name, int32_t layer, const void* text, size_t size,
                const std::string& fileName);
  // This frame's drawing: the screen's light (when on, and the renderer's
  // light list has room) and the screen with its texts and cursor.
  virtual void Draw();
  // Active, then the mouse position broadcast to every screen (so hover
  // states follow it), then the scene object's activation: the listener
  // script runs at the priority.
  void Activate(int32_t priority) override;
  // Active and the scene object's activation, without the mouse broadcast.
  virtual void SilentActivate(int32_t priority);
  // Inactive, then the scene object's deactivation.
  void Deactivate() override;
  bool IsScreenActive() const { return m_screenActive; }

  // Refills the mesh from the visible elements in list order, each at its
  // position (a button in its current look).
  void RebuildVertices();

  // ---- Input (PInterface_Input.cpp) ----
  // The position is kept, also while inactive; an active screen with a
  // cursor moves it there and hovers the topmost element under it.
  void OnMouseMove(float x, float y) override;
  // An active screen that holds buttons is a menu: it takes every click, menu
  // key, Enter and focus step (the operations below answer true), so none
  // reaches an older screen under it. A screen without buttons (a panel, a
  // message) takes none.
  bool TakesInput() const { return m_screenActive && !m_buttons.empty(); }
  // An active screen hands the press or release to its hovered element.
  bool OnMousePress(int32_t button, float x, float y) override;
  bool OnMouseRelease(int32_t button, float x, float y) override;
  // An active screen sends "menu_up" (and so on) to its script.
  bool OnMenuUp() override;
  bool OnMenuDown() override;
  bool OnMenuLeft() override;
  bool OnMenuRight() override;
  // An active screen presses or releases its hovered button with the left
  // button, just inside its top-left corner (Enter).
  bool PressFocused() override;
  bool ReleaseFocused() override;
  // An active screen hovers its next (previous) enabled, visible button,
  // wrapping round from the hovered one, else from the first (last) button.
  bool FocusNext() override;
  bool FocusPrev() override;
  // The hover step at a point, dropping a plain window again.
  void FocusAt(float x, float y);

  // ---- Elements, texts, edit boxes, cursors ----
  // Null when the screen holds none of that name (the later one of two).
  CPWindow* FindElement(const std::string& name) const;
  CPButton* FindButton(const std::string& name) const;
  CPEditBox* FindEditBox(const std::string& name) const;
  const CPInterfaceText* FindText(const std::string& name) const;
  // In file order; the drawing order.
  const std::vector<std::unique_ptr<CPWindow>>& GetElements() const { return m_elements; }
  const std::vector<CPButton*>& GetButtons() const { return m_buttons; }
  CPWindow* GetHovered() const { return m_hovered; }

  // The named element's visibility; nothing when absent.
  void ShowElement(const std::string& name, bool visible);
  // The named element's position; none when absent.
  std::optional<PVector2> GetElementPosition(const std::string& name) const;
  // Moves the named element; nothing when absent.
  void SetElementPosition(const std::string& name, float x, float y);
  // Draws the text into the slot with the slot's font, or with `font`; false
  // when the screen has no slot of that name.
  bool SetSlotText(const std::string& slot, const std::string& text);
  bool SetSlotText(const std::string& slot, const std::string& font, const std::string& text);
  // The named edit box's text; empty when absent.
  std::string GetEditBoxText(const std::string& name) const;
  // The hovered element, when it is one of the screen's, gets its mouse-out
  // at (0, 0) and nothing stays hovered.
  void DeselectCurrent();
  // Disables the named button and, when it is hovered, moves the mouse out of
  // it and clears the hover; false when the screen has no such button.
  bool LockButton(const std::string& name);
  // Enables the named button; false when there is none.
  bool UnlockButton(const std::string& name);

  // Hides the current cursor, then makes the cursor of that name (none when
  // the screen has no cursor of the name) current, shown at the last mouse
  // position.
  void SelectCursor(const std::string& name);
  const std::string& GetCursorName() const { return m_cursorName; }
  CPGameObject* GetCursor() const { return m_cursor.Get(); }
  float GetMouseX() const { return m_mouseX; }
  float GetMouseY() const { return m_mouseY; }

  CPRenderObject* GetMesh() const { return m_mesh; }
  bool IsLightOn() const { return m_lightOn; }
  const PLight& GetLight() const { return m_light; }

 protected:
  // Appends an element (the last of the drawing order) under its name.
  void AddElement(std::unique_ptr<CPWindow> element);

 private:
  // Builds the screen from a checked layout.
  void Build(const CPLayout& layout, int32_t layer, const std::string& fileName);
  void AddWindow(const CPLayoutElement& element, const CPLayout& layout);
  void AddCursor(const CPWindow& window, const std::string& texture, const std::string& name);
  // A child scene object with a render object of its own, for a text.
  CPGameObject* AddTextObject();
  // Hover step at a point; `keepWindows`: a plain window stays hovered.
  void Hover(float x, float y, bool keepWindows);
  void StepFocus(bool forward);
  // Sends a menu key's command to the script of an active screen; TakesInput.
  bool SendMenuKey(const char* command);
  bool IsOwnButton(const CPWindow* element) const;
  bool IsOwnElement(const CPWindow* element) const;

  float m_mouseX = 0;
  float m_mouseY = 0;
  // The screen's visual, owned through the scene object.
  CPRenderObject* m_mesh = nullptr;
  std::vector<std::unique_ptr<CPWindow>> m_elements;
  std::unordered_map<std::string, CPWindow*> m_elementsByName;
  std::vector<CPButton*> m_buttons;
  std::unordered_map<std::string, std::unique_ptr<CPEditBox>> m_editBoxes;
  CPWindow* m_hovered = nullptr;
  std::unordered_map<std::string, CPInterfaceText> m_texts;
  PLight m_light{};
  bool m_lightOn = false;
  CPSmartPtr<CPGameObject> m_cursor;
  std::unordered_map<std::string, CPSmartPtr<CPGameObject>> m_cursors;
  int32_t m_cursorOrder = 205;
  bool m_screenActive = false;
  std::string m_cursorName;
  mutable std::string m_className;
};
