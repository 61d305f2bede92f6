/*
 * Builds an interface screen from a layout and keeps its batched mesh, texts and cursors drawable
 * and reachable by scripts. Load reads the layout file for the configured screen width and passes
 * its bytes to LoadText, which parses them with ReadLayout and hands the result to Build. Build
 * sets the material, light and script, then turns windows and buttons into owned elements, cursor
 * windows into child objects and texts and edit boxes into child text objects, and refills the
 * mesh. The screen's mesh reads element visibility and positions only when RebuildVertices refills
 * it, so callers that change elements rebuild afterwards. Draw queues the light and the object
 * tree each frame.
 */
#include "ui/PInterface.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "Input/NInput.h"
#include "Render/PMaterial.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"
#include "engine/script/PScriptManager.h"
#include "ui/PFont.h"
#include "world/PGameData.h"

namespace {

// Base draw order of a screen's material; the layout's layer is added to it.
constexpr int32_t kInterfaceOrder = 200;
// Lowest draw order a cursor gets: a screen on layer 0 (order 200) gives its cursors 205, one on
// layer 10 (order 210) gives 211.
constexpr int32_t kCursorOrder = 205;
constexpr float kLightRange = 10000.0f;
// A window of exactly this name becomes the shown cursor instead of a mesh element.
constexpr const char* kCursorName = "cursor";
// A window named "cursor_<name>" becomes the cursor <name>, hidden until a
// script selects it (the panel's crosshairs).
constexpr std::string_view kNamedCursorPrefix = "cursor_";

// 200 + layer without overflow.
int32_t InterfaceOrder(int32_t layer) {
  // Widening to 64 bits lets an extreme layer saturate: layer 2147483647 gives 2147483647 rather
  // than wrapping negative.
  const int64_t order = int64_t(kInterfaceOrder) + layer;
  return int32_t(std::clamp<int64_t>(order, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

CPSmartPtr<CPMaterial> InterfaceMaterial(int32_t order, const char* effect,
                                         const std::string& texture) {
  CPMaterialManager* materials = GetMaterialManager();
  // Yields a null material when no material manager exists; otherwise the effect name and the
  // single texture select the material at that order.
  return materials ? materials->GetMaterial(order, effect, {texture}) : nullptr;
}

}  // namespace

CPInterface::CPInterface() : CPGameObject("Interface") {
  auto* mesh = new CPRenderObject(this);
  // Registered under RENDERKIND_OBJECT before m_mesh is kept, so every later RebuildVertices
  // writes into the mesh the scene object draws.
  SetRenderObject(RENDERKIND_OBJECT, mesh);
  m_mesh = mesh;
}

CPInterface::~CPInterface() = default;

const char* CPInterface::GetClassName() const {
  // Kept in a mutable member so the returned pointer stays valid until the next call rebuilds the
  // string.
  m_className = "CPInterface - " + GetName();
  return m_className.c_str();
}

bool CPInterface::Load(const std::string& name, int32_t layer) {
  const int32_t width = g_Settings.screenWidth;
  // Screen "main" at width 1024 reads Data\Interface\main1024.int; each screen width needs its own
  // layout file.
  const std::string path = "Data\\Interface\\" + name + std::to_string(width) + ".int";
  CPFileReader file(path, false);
  // On a read failure the name is still set and the mesh refilled, so an empty but named screen
  // exists and can be drawn.
  if (Failed(file.Load())) {
    SetName(name);
    SetMatrixChanged(true);
    RebuildVertices();
    CPLog::Instance().Write(0,
                            "Interface: %s cannot be read: the screen \"%s\" stays empty (no "
                            "layout for a screen %d pixels wide)\n",
                            path.c_str(), name.c_str(), int(width));
    return false;
  }
  return LoadText(name, layer, file.GetData(), file.GetSize(), path);
}

bool CPInterface::LoadText(const std::string& name, int32_t layer, const void* text, size_t size,
                           const std::string& fileName) {
  // Name and matrix flag are set before parsing so a failed parse still leaves a named screen.
  SetName(name);
  SetMatrixChanged(true);
  CPLayout layout;
  int line = 0;
  std::string why;
  // On failure ReadLayout clears the layout and fills the line and reason that this log line
  // reports.
  if (!ReadLayout(text, size, fileName, layout, &line, &why)) {
    RebuildVertices();
    CPLog::Instance().Write(0, "Interface: %s line %d: %s; the screen \"%s\" stays empty\n",
                            fileName.c_str(), line, why.c_str(), name.c_str());
    return false;
  }
  Build(layout, layer, fileName);
  return true;
}

void CPInterface::Build(const CPLayout& layout, int32_t layer, const std::string& fileName) {
  CPLog& log = CPLog::Instance();
  // Notes are the non-fatal findings of the parse (skipped lines, clamped values); they are logged
  // before anything is built.
  for (const CPLineNote& note : layout.notes) {
    log.Write(0, "Interface: %s line %d: %s\n", fileName.c_str(), note.line, note.text.c_str());
  }
  // The light line's "smooth" field picks interface2.fx instead of interface.fx.
  m_mesh->SetMaterial(InterfaceMaterial(
      InterfaceOrder(layer), layout.smooth ? "interface2.fx" : "interface.fx", layout.texture));
  // The cursor stays above its own screen whatever the screen's layer.
  m_cursorOrder = int32_t(std::clamp<int64_t>(int64_t(InterfaceOrder(layer)) + 1, kCursorOrder,
                                              std::numeric_limits<int32_t>::max()));
  m_lightOn = layout.lightOn;
  // With the light off m_light is left untouched; Draw only uses it when m_lightOn is set.
  if (m_lightOn) {
    m_light.type = 3;  // directional
    const PColorValue colour{layout.lightRed, layout.lightGreen, layout.lightBlue, 1};
    m_light.diffuse = colour;
    m_light.specular = colour;
    m_light.ambient = PColorValue{0, 0, 0, 0};
    m_light.range = kLightRange;
    m_light.direction = layout.lightDirection;
  }
  // Without a script manager no script is set and nothing is logged; a missing named script is
  // reported against the layout's first line, where its name is read.
  if (CPScriptManager* scripts = GetScriptManager()) {
    const CPSmartPtr<CPLuaScript> script = scripts->GetScript(layout.script);
    if (script) {
      SetScript(script);
    } else {
      log.Write(0,
                "Interface: %s line 1: no script is named \"%s\": the screen's commands are "
                "dropped\n",
                fileName.c_str(), layout.script.c_str());
    }
  }

  const SPFontManager* fonts = GetFontManager();
  for (const CPLayoutElement& element : layout.elements) {
    // Windows and buttons become mesh elements; every other kind becomes a child text object.
    if (element.kind == CPLayoutElement::Kind::kWindow ||
        element.kind == CPLayoutElement::Kind::kButton) {
      AddWindow(element, layout);
      continue;
    }
    // A missing font is only logged and the slot is still made; element.line is the keyword line,
    // so adding one names the line that holds the text.
    if (fonts && !fonts->GetFont(element.font)) {
      log.Write(0, "Interface: %s line %d: the font \"%s\" is not loaded: \"%s\" shows nothing\n",
                fileName.c_str(), element.line + 1, element.font.c_str(), element.name.c_str());
    }
    CPGameObject* object = AddTextObject();
    // Keyed by name, so a later text or edit box of the same name replaces the entry.
    m_texts[element.name] = CPInterfaceText{object, element.font, element.x, element.y};
    std::string text;
    // An edit box shows its layout text as written, while a plain text's field is a key into the
    // game data strings; without game data a plain text draws empty.
    if (element.kind == CPLayoutElement::Kind::kEditBox) {
      // Shown without the caret until the first edit.
      m_editBoxes[element.name] = std::make_unique<CPEditBox>(
          object, element.font, element.x, element.y, element.maxLength, element.text);
      text = element.text;
    } else if (CPGameData* data = GetGameData()) {
      text = data->GetString(element.text);
    }
    if (fonts) {
      fonts->DrawText(object, element.x, element.y, element.font, text);
    }
  }
  // The mesh is refilled once, after every element has been added.
  RebuildVertices();
}

void CPInterface::AddWindow(const CPLayoutElement& element, const CPLayout& layout) {
  // The texture's size from the layout is handed to each look that is loaded.
  const float width = layout.textureWidth;
  const float height = layout.textureHeight;
  if (element.kind == CPLayoutElement::Kind::kButton) {
    // A button reads its three looks, which ReadBlock always collects for a button block; it is
    // listed in m_buttons for focus stepping and owned through m_elements.
    auto button = std::make_unique<CPButton>(this);
    button->LoadLooks(element.looks[0], element.looks[1], element.looks[2], width, height);
    m_buttons.push_back(button.get());
    m_elementsByName[button->GetName()] = button.get();
    m_elements.push_back(std::move(button));
    return;
  }
  auto window = std::make_unique<CPWindow>(this);
  window->Load(element.looks[0], width, height);
  const std::string& name = window->GetName();
  // Cursor windows never become elements, so they are neither batched into the mesh nor hovered.
  if (name == kCursorName) {
    AddCursor(*window, layout.texture, name);
    return;
  }
  // The length test turns down a bare "cursor_", so each named cursor has a name; "cursor_aim"
  // becomes the cursor "aim".
  if (name.size() > kNamedCursorPrefix.size() && name.starts_with(kNamedCursorPrefix)) {
    AddCursor(*window, layout.texture, name.substr(kNamedCursorPrefix.size()));
    return;
  }
  AddElement(std::move(window));
}

void CPInterface::AddElement(std::unique_ptr<CPWindow> element) {
  // A later element of the same name takes over the map entry, while both stay in m_elements and
  // are drawn.
  m_elementsByName[element->GetName()] = element.get();
  m_elements.push_back(std::move(element));
}

void CPInterface::AddCursor(const CPWindow& window, const std::string& texture,
                            const std::string& name) {
  auto* cursor = new CPGameObject(name);
  auto* mesh = new CPRenderObject(cursor);
  // The cursor copies the window's quad and indices into a mesh of its own, so it moves without a
  // rebuild of the screen's mesh; the window itself is destroyed when AddWindow returns.
  const std::array<CPVertex, 4>& corners = window.GetVertices();
  mesh->GetLocalVertices().assign(corners.begin(), corners.end());
  const std::array<uint16_t, 6>& indices = window.GetIndices();
  mesh->GetIndices().assign(indices.begin(), indices.end());
  // m_cursorOrder is set in Build before the elements are read, so every cursor gets the screen's
  // cursor order.
  mesh->SetMaterial(InterfaceMaterial(m_cursorOrder, "interface.fx", texture));
  cursor->SetRenderObject(RENDERKIND_OBJECT, mesh);
  // From the quad's first corner to its fourth.
  const float h = corners[3].y;
  cursor->SetBoundingBox(CPBoundingBox(PVector3(0, h / 2, 0), PVector3(0, h / 2, 0)));
  AddChild(cursor);
  // The cursor's mesh is filled only here, so its transform and world vertices are brought up to
  // date at once.
  cursor->UpdateTransform();
  mesh->RefreshWorldVertices();
  m_cursors[name] = cursor;
  // Only the plain cursor becomes current straight away; named cursors wait, hidden, for
  // SelectCursor.
  if (name == kCursorName) {
    m_cursor = cursor;
  } else {
    cursor->SetVisible(false);
  }
}

CPGameObject* CPInterface::AddTextObject() {
  auto* object = new CPGameObject("text");
  object->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(object));
  AddChild(object);
  object->UpdateTransform();
  return object;
}

void CPInterface::Draw() {
  CPRender* render = GetRender();
  if (!render) {
    return;
  }
  // Each call appends one light, so two calls in a frame take two slots; with every slot up to
  // kMaxLights taken the screen draws without its light.
  if (m_lightOn && render->GetLightCount() < CPRender::kMaxLights) {
    render->GetLights()[size_t(render->GetLightCount())] = m_light;
    render->SetLightCount(render->GetLightCount() + 1);
  }
  if (CPRenderBlock* block = render->GetRenderBlock().Get()) {
    // The tree holds the screen with its child text objects and cursors, so one call queues them
    // all.
    block->AddObjectTree(this);
  }
}

void CPInterface::Activate(int32_t priority) {
  // Set before the broadcast because OnMouseMove ignores the position on an inactive screen, so
  // the cursor and hover would not follow.
  m_screenActive = true;
  if (const CNInput* input = GetInput()) {
    int x = 0;
    int y = 0;
    input->GetCursorPos(&x, &y);
    MouseMoveAll(float(x), float(y));
  }
  CPGameObject::Activate(priority);
}

void CPInterface::SilentActivate(int32_t priority) {
  // Used where the hover must not be recomputed from the current mouse position.
  m_screenActive = true;
  CPGameObject::Activate(priority);
}

void CPInterface::Deactivate() {
  m_screenActive = false;
  CPGameObject::Deactivate();
}

void CPInterface::RebuildVertices() {
  std::vector<CPVertex>& vertices = m_mesh->GetLocalVertices();
  std::vector<uint16_t>& indices = m_mesh->GetIndices();
  vertices.clear();
  indices.clear();
  for (const std::unique_ptr<CPWindow>& element : m_elements) {
    if (!element->IsVisible()) {
      continue;
    }
    // Indices are rebased by the vertices already added: the second visible quad, after 4
    // vertices, turns indices 0..3 into 4..7.
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    for (CPVertex vertex : element->GetVertices()) {
      // Element vertices are local to the element; its position is added here, so
      // SetElementPosition only shows after a rebuild.
      vertex.x += element->GetX();
      vertex.y += element->GetY();
      vertices.push_back(vertex);
    }
    for (const uint16_t index : element->GetIndices()) {
      indices.push_back(static_cast<uint16_t>(base + index));
    }
  }
  m_mesh->RefreshWorldVertices();
}

CPWindow* CPInterface::FindElement(const std::string& name) const {
  const auto found = m_elementsByName.find(name);
  return found == m_elementsByName.end() ? nullptr : found->second;
}

CPButton* CPInterface::FindButton(const std::string& name) const {
  // Null both for an unknown name and for a plain window that is no button.
  return dynamic_cast<CPButton*>(FindElement(name));
}

CPEditBox* CPInterface::FindEditBox(const std::string& name) const {
  const auto found = m_editBoxes.find(name);
  return found == m_editBoxes.end() ? nullptr : found->second.get();
}

const CPInterfaceText* CPInterface::FindText(const std::string& name) const {
  const auto found = m_texts.find(name);
  return found == m_texts.end() ? nullptr : &found->second;
}

void CPInterface::ShowElement(const std::string& name, bool visible) {
  if (CPWindow* element = FindElement(name)) {
    element->SetVisible(visible);
  }
}

std::optional<PVector2> CPInterface::GetElementPosition(const std::string& name) const {
  if (const CPWindow* element = FindElement(name)) {
    return PVector2(element->GetX(), element->GetY());
  }
  return std::nullopt;
}

void CPInterface::SetElementPosition(const std::string& name, float x, float y) {
  if (CPWindow* element = FindElement(name)) {
    element->SetPosition(x, y);
  }
}

bool CPInterface::SetSlotText(const std::string& slot, const std::string& text) {
  const CPInterfaceText* found = FindText(slot);
  // Uses the font the slot was made with.
  return found && SetSlotText(slot, found->font, text);
}

bool CPInterface::SetSlotText(const std::string& slot, const std::string& font,
                              const std::string& text) {
  const CPInterfaceText* found = FindText(slot);
  if (!found) {
    return false;
  }
  if (const SPFontManager* fonts = GetFontManager()) {
    // Without a font manager the slot is still found and true is returned, though nothing is
    // drawn.
    fonts->DrawText(found->object.Get(), found->x, found->y, font, text);
  }
  return true;
}

std::string CPInterface::GetEditBoxText(const std::string& name) const {
  const CPEditBox* box = FindEditBox(name);
  return box ? box->GetText() : std::string();
}

void CPInterface::DeselectCurrent() {
  // The mouse-out is sent only when the hovered pointer still belongs to m_elements; the hover is
  // cleared in every case.
  if (m_hovered && IsOwnElement(m_hovered)) {
    m_hovered->OnMouseOut(0, 0);
  }
  m_hovered = nullptr;
}

bool CPInterface::LockButton(const std::string& name) {
  CPButton* button = FindButton(name);
  if (!button) {
    return false;
  }
  button->SetEnabled(false);
  // Dropping the hover keeps a disabled button from taking Enter through PressFocused, which acts
  // on the hovered button.
  if (m_hovered == button) {
    button->OnMouseOut(0, 0);
    m_hovered = nullptr;
  }
  return true;
}

bool CPInterface::UnlockButton(const std::string& name) {
  CPButton* button = FindButton(name);
  if (!button) {
    return false;
  }
  // The button is not hovered again; that waits for the next hover step.
  button->SetEnabled(true);
  return true;
}

void CPInterface::SelectCursor(const std::string& name) {
  if (CPGameObject* old = m_cursor.Get()) {
    old->SetVisible(false);
  }
  // A name without a cursor leaves none current (and none shown).
  const auto found = m_cursors.find(name);
  // The cursor from the previous SelectCursor, or the plain one, is hidden first whatever the new
  // name is.
  m_cursor = found == m_cursors.end() ? nullptr : found->second;
  // The name is kept even when no cursor matches, so GetCursorName reports what was asked for.
  m_cursorName = name;
  if (CPGameObject* cursor = m_cursor.Get()) {
    cursor->SetVisible(true);
    // The last position OnMouseMove recorded, kept even while the screen was inactive.
    cursor->SetPosition(PVector3(m_mouseX, m_mouseY, 0));
    cursor->UpdateTransform();
  }
}

bool CPInterface::IsOwnButton(const CPWindow* element) const {
  // A linear search, so a pointer to a plain window or to another screen's button answers false.
  return element && std::find(m_buttons.begin(), m_buttons.end(), element) != m_buttons.end();
}

bool CPInterface::IsOwnElement(const CPWindow* element) const {
  return std::any_of(
      m_elements.begin(), m_elements.end(),
      [element](const std::unique_ptr<CPWindow>& own) { return own.get() == element; });
}
