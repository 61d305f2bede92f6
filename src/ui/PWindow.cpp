/*
 * Builds each element's quad and turns mouse events into script commands. Setup fills the four
 * corners and converts the texture rectangle to 0-to-1 coordinates; Load applies a layout line on
 * top of it. A button keeps three child windows as looks, and its state picks which one supplies
 * the vertices and indices drawn. The state changes only through the mouse handlers, SetEnabled
 * and SetVisible, and each handler's return value tells the screen whether to rebuild its mesh.
 */
#include "ui/PWindow.h"

#include <cstdio>

#include "engine/script/PScriptManager.h"
#include "ui/PInterface.h"

CPWindow::CPWindow(CPInterface* owner) : m_owner(owner) {
  for (CPVertex& vertex : m_vertices) {
    vertex.nz = -1;
    vertex.diffuse = 0xFFFFFFFFu;
  }
}

bool CPWindow::HitTest(float x, float y) const {
  return m_x + m_vertices[0].x <= x && x <= m_x + m_vertices[1].x && m_y + m_vertices[0].y <= y &&
         y <= m_y + m_vertices[2].y;
}

bool CPWindow::Setup(const std::string& name, float textureWidth, float textureHeight, float x,
                     float y, float w, float h, float u, float v, float du, float dv) {
  m_name = name;
  m_x = x;
  m_y = y;
  // Pixels become 0-to-1 texture coordinates: u = 128 on a 512-wide texture gives 0.25.
  u /= textureWidth;
  du /= textureWidth;
  v /= textureHeight;
  dv /= textureHeight;
  // Corners go top-left, top-right, bottom-right, bottom-left, which the indices {0,1,2,0,2,3} and
  // HitTest's use of corners 0, 1 and 2 rely on.
  const float corners[4][4] = {
      {0, 0, u, v}, {w, 0, u + du, v}, {w, h, u + du, v + dv}, {0, h, u, v + dv}};
  for (int i = 0; i < 4; ++i) {
    m_vertices[i].x = corners[i][0];
    m_vertices[i].y = corners[i][1];
    m_vertices[i].z = 0;
    m_vertices[i].tu0 = corners[i][2];
    m_vertices[i].tv0 = corners[i][3];
  }
  SetVisible(true);
  return true;
}

bool CPWindow::Load(const CPWindowLine& line, float textureWidth, float textureHeight) {
  // Setup always shows the window, so the earlier visibility is saved first for kKeep to restore.
  const bool visible = m_visible;
  Setup(line.name, textureWidth, textureHeight, line.x - 0.5f, line.y - 0.5f, line.w, line.h,
        line.u, line.v, line.du, line.dv);
  switch (line.visibility) {
    case CPWindowLine::Visibility::kKeep:
      SetVisible(visible);
      break;
    case CPWindowLine::Visibility::kShow:
      SetVisible(true);
      break;
    case CPWindowLine::Visibility::kHide:
      SetVisible(false);
      break;
  }
  return true;
}

void CPWindow::SetQuadSize(float w, float h) {
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (int i = 0; i < 4; ++i) {
    m_vertices[i].x = corners[i][0];
    m_vertices[i].y = corners[i][1];
    m_vertices[i].z = 0;
  }
}

void CPWindow::TellInterfaceGroup(const char* command) const {
  if (CPScriptManager* scripts = GetScriptManager()) {
    scripts->SendCommandToGroup("interface", command, m_name);
  }
}

bool CPWindow::OnMouseOver(float, float) {
  TellInterfaceGroup("mouse_window_over");
  return false;
}

bool CPWindow::OnMouseOut(float, float) {
  TellInterfaceGroup("mouse_window_out");
  return false;
}

bool CPWindow::OnPress(int32_t, float, float) {
  return false;
}

bool CPWindow::OnRelease(int32_t, float x, float y) {
  CPScriptManager* scripts = GetScriptManager();
  // Reports only a release inside the window, so a press that is dragged out and released sends
  // nothing.
  if (scripts && m_owner && HitTest(x, y)) {
    char position[96];
    std::snprintf(position, sizeof(position), ",%f,%f", x, y);
    scripts->SendCommandToObject(m_owner->GetScript(), "window", m_name + position);
  }
  return false;
}

CPButton::CPButton(CPInterface* owner) : CPWindow(owner) {}

CPButton::~CPButton() = default;

const CPWindow& CPButton::CurrentLook() const {
  const CPWindow* look = m_looks[m_state].get();
  // Before LoadLooks no look exists, so the button's own quad is used.
  return look ? *look : *this;
}

void CPButton::SetEnabled(bool enabled) {
  m_state = kNormal;
  if (m_owner) {
    m_owner->RebuildVertices();
  }
  m_enabled = enabled;
}

bool CPButton::HitTest(float x, float y) const {
  const CPWindow* normal = m_looks[kNormal].get();
  // Only the button's m_x and m_y place the quad; the looks' own positions do not count.
  const std::array<CPVertex, 4>& quad = normal ? normal->GetVertices() : m_vertices;
  return m_x + quad[0].x <= x && x <= m_x + quad[1].x && m_y + quad[0].y <= y &&
         y <= m_y + quad[2].y;
}

bool CPButton::LoadLooks(const CPWindowLine& normal, const CPWindowLine& over,
                         const CPWindowLine& pressed, float textureWidth, float textureHeight) {
  m_state = kNormal;
  const CPWindowLine* lines[3] = {&normal, &over, &pressed};
  for (int i = 0; i < 3; ++i) {
    // Each look shares the button's owner, so its script reports carry the same screen.
    m_looks[i] = std::make_unique<CPWindow>(m_owner);
    m_looks[i]->Load(*lines[i], textureWidth, textureHeight);
  }
  const CPWindow& look = *m_looks[kNormal];
  // This goes through CPButton::SetVisible, which also resets the state to normal.
  SetVisible(look.IsVisible());
  m_name = look.GetName();
  // The look's position already carries Load's -0.5 shift, so the button inherits it.
  m_x = look.GetX();
  m_y = look.GetY();
  return true;
}

const std::array<CPVertex, 4>& CPButton::GetVertices() const {
  return CurrentLook().GetVertices();
}

const std::array<uint16_t, 6>& CPButton::GetIndices() const {
  return CurrentLook().GetIndices();
}

void CPButton::SetVisible(bool visible) {
  m_state = kNormal;
  m_visible = visible;
}

bool CPButton::OnMouseOver(float, float) {
  m_state = kMouseOver;
  TellInterfaceGroup("mouse_button_over");
  return true;
}

bool CPButton::OnMouseOut(float, float) {
  m_state = kNormal;
  TellInterfaceGroup("mouse_button_out");
  return true;
}

bool CPButton::OnPress(int32_t button, float, float) {
  if (button != 0) {
    return false;
  }
  m_state = kPressed;
  return true;
}

bool CPButton::OnRelease(int32_t button, float x, float y) {
  if (button != 0) {
    return false;
  }
  // A press dragged off the button and released outside returns to normal without telling the
  // script.
  if (HitTest(x, y)) {
    m_state = kMouseOver;
    if (CPScriptManager* scripts = GetScriptManager(); scripts && m_owner) {
      scripts->SendCommandToObject(m_owner->GetScript(), "button", m_name);
    }
  } else {
    m_state = kNormal;
  }
  return true;
}
