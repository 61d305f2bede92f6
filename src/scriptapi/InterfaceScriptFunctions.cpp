/*
 * Implements the interface script functions and builds the two null-terminated tables the game
 * registers. Screens and edit boxes are reached through script handles resolved by ScriptObject,
 * and elements by name inside a screen. When a handle or name does not resolve, a function does
 * nothing or answers defaults or no value; SetCursor alone raises an error for a non-string name.
 * The four slot-text functions share SlotText, which varies only where the font and text arguments
 * sit and whether the text is a key into the game data's strings.
 */
#include "scriptapi/InterfaceScriptFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Render/PRender.h"
#include "engine/PConfig.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/ScriptResults.h"
#include "engine/script/ScriptValues.h"
#include "scriptapi/ObjectScriptFunctions.h"
#include "scriptapi/ScriptArguments.h"
#include "scriptapi/ScriptObjectStore.h"
#include "ui/PInterface.h"
#include "world/PGameData.h"
#include "world/PObjectLoader.h"

namespace {

constexpr int32_t kInterfacePriority = 450;
// CreateArrow adds its layer argument to this base.
constexpr int32_t kArrowLayerBase = 205;

CPInterface* Screen(lua_State* L, int index) {
  return ScriptObject<CPInterface>(L, index);
}

// The low byte of a number's integer part (0 for not-a-number and infinity).
uint8_t LowByte(lua_State* L, int index) {
  // The number is truncated toward zero first, then wrapped into 0..255: 300 gives 44 and -1 gives
  // 255.
  const double value = std::trunc(lua_tonumber(L, index));
  if (!std::isfinite(value)) {
    return 0;
  }
  double low = std::fmod(value, 256.0);
  if (low < 0) {
    low += 256.0;
  }
  return static_cast<uint8_t>(low);
}

// The game data's string of a key; empty without game data.
std::string GameString(const std::string& key) {
  CPGameData* data = GetGameData();
  return data ? data->GetString(key) : std::string();
}

int CreateInterface(lua_State* L) {
  // Room in the script object store is checked before any argument is read.
  CheckScriptObjectRoom(L, "CreateInterface");
  std::string name;
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  // A missing name or store still answers one value, a null handle.
  if (!ScriptString(L, 1, name) || !store) {
    PushObjectHandle(L, nullptr);
    return 1;
  }
  auto* screen = new CPInterface();
  // The store takes the screen before Load runs, and the handle pushed afterwards refers to that
  // kept screen.
  store->Keep(screen);
  screen->Load(name, ScriptInt(L, 2));
  PushObjectHandle(L, screen);
  return 1;
}

int ActivateInterface(lua_State* L) {
  if (CPInterface* screen = Screen(L, 1)) {
    screen->Activate(kInterfacePriority);
  }
  return 0;
}

int SilentActivateInterface(lua_State* L) {
  if (CPInterface* screen = Screen(L, 1)) {
    screen->SilentActivate(kInterfacePriority);
  }
  return 0;
}

int UpdateInterface(lua_State* L) {
  if (CPInterface* screen = Screen(L, 1)) {
    screen->Draw();
  }
  return 0;
}

int UpdateInterfaceBuffers(lua_State* L) {
  if (CPInterface* screen = Screen(L, 1)) {
    screen->RebuildVertices();
  }
  return 0;
}

int InitWarning(lua_State* L) {
  if (CPRender* render = GetRender()) {
    render->DrawLoadingScreen(ScriptInt(L, 1));
  }
  return 0;
}

// The named element of the screen argument 1 (name argument 2), or null.
CPWindow* Element(lua_State* L) {
  CPInterface* screen = Screen(L, 1);
  std::string name;
  // A null is returned unless the screen resolves and argument 2 is a string.
  return screen && ScriptString(L, 2, name) ? screen->FindElement(name) : nullptr;
}

CPEditBox* EditBox(lua_State* L) {
  CPInterface* screen = Screen(L, 1);
  std::string name;
  return screen && ScriptString(L, 2, name) ? screen->FindEditBox(name) : nullptr;
}

int SetWindowVisible(lua_State* L) {
  if (CPWindow* element = Element(L)) {
    element->SetVisible(lua_toboolean(L, 3) != 0);
  }
  return 0;
}

int SetWindowPosition(lua_State* L) {
  if (CPWindow* element = Element(L)) {
    element->SetPosition(ScriptFloat(L, 3), ScriptFloat(L, 4));
  }
  return 0;
}

// The half-pixel shift the layout reader gives every window.
int SetWindowPositionShop(lua_State* L) {
  if (CPWindow* element = Element(L)) {
    element->SetPosition(ScriptFloat(L, 3) - 0.5f, ScriptFloat(L, 4) - 0.5f);
  }
  return 0;
}

int GetWindowPosition(lua_State* L) {
  const CPWindow* element = Element(L);
  lua_pushnumber(L, element ? element->GetX() : 0);
  lua_pushnumber(L, element ? element->GetY() : 0);
  return 2;
}

int SetWindowSize(lua_State* L) {
  if (CPWindow* element = Element(L)) {
    element->SetQuadSize(ScriptFloat(L, 3), ScriptFloat(L, 4));
  }
  return 0;
}

// Text into a slot: with the slot's own font, or the font at `fontIndex`;
// the text itself, or the game data's string of a key.
int SlotText(lua_State* L, int fontIndex, bool fromKey) {
  CPInterface* screen = Screen(L, 1);
  std::string_view slot;
  std::string_view font;
  std::string_view text;
  // Without a font the text is argument 3; with the font at argument 3, the text moves to argument
  // 4.
  const int textIndex = fontIndex ? fontIndex + 1 : 3;
  // Any missing piece ends the call quietly with no values.
  if (!screen || !ScriptText(L, 2, slot) || (fontIndex && !ScriptText(L, fontIndex, font)) ||
      !ScriptText(L, textIndex, text)) {
    return 0;
  }
  // With fromKey the text is a key; without game data the shown text is empty.
  const std::string shown = fromKey ? GameString(std::string(text)) : std::string(text);
  if (fontIndex) {
    screen->SetSlotText(std::string(slot), std::string(font), shown);
  } else {
    screen->SetSlotText(std::string(slot), shown);
  }
  return 0;
}

int SetText(lua_State* L) {
  return SlotText(L, 0, false);
}

int SetTextString(lua_State* L) {
  return SlotText(L, 0, true);
}

int SetFont(lua_State* L) {
  return SlotText(L, 3, false);
}

int SetFontString(lua_State* L) {
  return SlotText(L, 3, true);
}

int SetEditBoxText(lua_State* L) {
  CPEditBox* box = EditBox(L);
  std::string text;
  if (box && ScriptString(L, 3, text)) {
    box->SetText(text);
  }
  return 0;
}

int EditBoxProcessKey(lua_State* L) {
  if (CPEditBox* box = EditBox(L)) {
    box->ProcessKey(LowByte(L, 3));
  }
  return 0;
}

int EditBoxTextLength(lua_State* L) {
  // With no screen nothing at all is answered, while a screen without the named box answers 0.
  if (!Screen(L, 1)) {
    return 0;
  }
  const CPEditBox* box = EditBox(L);
  lua_pushnumber(L, box ? double(box->GetText().size()) : 0);
  return 1;
}

void GetEditBoxText(lua_State* L, CScriptResults& results) {
  if (!Screen(L, 1)) {
    return;
  }
  const CPEditBox* box = EditBox(L);
  results.AddString(box ? box->GetText() : std::string_view());
}

int DeselectCurrentButton(lua_State* L) {
  if (CPInterface* screen = Screen(L, 1)) {
    screen->DeselectCurrent();
  }
  return 0;
}

int SetCursor(lua_State* L) {
  // The name is required: read (and raise) before anything is made.
  size_t size = 0;
  // ScriptCheckString raises a Lua error for a non-string, and it runs before the screen is looked
  // up.
  const char* name = ScriptCheckString(L, 2, &size);
  if (CPInterface* screen = Screen(L, 1)) {
    screen->SelectCursor(std::string(name, size));
  }
  return 0;
}

void GetCursor(lua_State* L, CScriptResults& results) {
  const CPInterface* screen = Screen(L, 1);
  results.AddString(screen ? screen->GetCursorName() : std::string_view());
}

int IMenuRight(lua_State*) {
  // Focus moves on every input screen rather than on a given one; no arguments are read.
  CPInputScreen::FocusNextAll();
  return 0;
}

int IMenuLeft(lua_State*) {
  CPInputScreen::FocusPrevAll();
  return 0;
}

int CreateArrow(lua_State* L) {
  CheckScriptObjectRoom(L, "CreateArrow");
  std::string name;
  CPObjectLoader* loader = CPObjectLoader::Instance();
  CScriptObjectStore* store = CScriptObjectStore::Instance();
  CPGameObject* object = nullptr;
  if (ScriptString(L, 1, name) && loader && store) {
    // The sum is taken in 64 bits and clamped to the int32 range, so a huge layer argument cannot
    // overflow it.
    const int64_t layer = int64_t(kArrowLayerBase) + ScriptInt(L, 2);
    object = loader->Load(name, int32_t(std::clamp<int64_t>(layer, INT32_MIN, INT32_MAX))).Get();
    store->Keep(object);
  }
  PushObjectHandle(L, object);
  return 1;
}

// Does nothing and answers no values.
int SaveLog(lua_State*) {
  return 0;
}

int StopScript(lua_State* L) {
  if (CPLuaScript* script = ScriptObject<CPLuaScript>(L, 1)) {
    script->Stop();
  }
  return 0;
}

int GetCurrentResolution(lua_State* L) {
  // Only the configured screen width is answered, as one number.
  lua_pushnumber(L, g_Settings.screenWidth);
  return 1;
}

lua_CFunction EngineFunction(const char* name) {
  // Searches the object functions' table by name, one entry after another; the result is null when
  // the name is absent.
  for (const luaL_Reg* entry = ObjectScriptFunctions(); entry->name; ++entry) {
    if (std::strcmp(entry->name, name) == 0) {
      return entry->func;
    }
  }
  return nullptr;
}

// The table is built at run time because DeactivateInterface takes the object table's
// DeactivateObject entry; getters that fill a CScriptResults are wrapped by ScriptNative.
std::vector<luaL_Reg> BuildTable() {
  return {
      {"CreateInterface", CreateInterface},
      {"ActivateInterface", ActivateInterface},
      {"SilentActivateInterface", SilentActivateInterface},
      {"DeactivateInterface", EngineFunction("DeactivateObject")},
      {"UpdateInterface", UpdateInterface},
      {"UpdateInterfaceBuffers", UpdateInterfaceBuffers},
      {"InitWarning", InitWarning},
      {"SetWindowVisible", SetWindowVisible},
      {"SetWindowPosition", SetWindowPosition},
      {"SetWindowPositionShop", SetWindowPositionShop},
      {"SetWindowSize", SetWindowSize},
      {"SetText", SetText},
      {"SetTextString", SetTextString},
      {"SetFont", SetFont},
      {"SetFontString", SetFontString},
      {"SetEditBoxText", SetEditBoxText},
      {"EditBoxProcessKey", EditBoxProcessKey},
      {"EditBoxTextLength", EditBoxTextLength},
      {"GetEditBoxText", ScriptNative<GetEditBoxText>},
      {"DeselectCurrentButton", DeselectCurrentButton},
      {"GetCursor", ScriptNative<GetCursor>},
      {"IMenuRight", IMenuRight},
      {"IMenuLeft", IMenuLeft},
      {"CreateArrow", CreateArrow},
      {"SaveLog", SaveLog},
      {"StopScript", StopScript},
      {"GetCurrentResolution", GetCurrentResolution},
      {nullptr, nullptr},
  };
}

const luaL_Reg kSecondTable[] = {
    {"SetCursor", SetCursor},
    {"GetWindowPosition", GetWindowPosition},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg* InterfaceScriptFunctions() {
  // A function-local static builds the table once, on the first call, and keeps its storage alive
  // behind the returned pointer.
  static const std::vector<luaL_Reg> table = BuildTable();
  return table.data();
}

const luaL_Reg* SecondTableInterfaceScriptFunctions() {
  return kSecondTable;
}
