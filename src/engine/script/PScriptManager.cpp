/*
 * Loads the script list and creates one script per line, keeping each by name in the name table,
 * by group in a map and as an owned pointer in list order. Commands go to a script by name, by
 * group or by pointer, and reach it only when it accepts commands. Native function tables are
 * gathered per slot and handed out flattened in slot order. The destructor gives each script in
 * the name map its "release_all" slice before clearing both maps and then deleting the owned
 * scripts.
 */
#include "engine/script/PScriptManager.h"

#include <memory>

#include "engine/Helpers.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/Result.h"
#include "engine/files/PFileReader.h"

// The constructor sets this and the destructor clears it only while it still points to itself, so
// a newer manager's registration survives an older one's deletion.
CPScriptManager* CPScriptManager::s_instance = nullptr;

namespace {

constexpr size_t kInitialBuckets = 100;

// Exact, case-sensitive match; any other word gives 0.
int32_t KindOf(const std::string& word) {
  if (word == "t_system") {
    return TASK_SYSTEM;
  }
  if (word == "t_level") {
    return TASK_LEVEL;
  }
  if (word == "t_interface") {
    return TASK_INTERFACE;
  }
  return 0;
}

}  // namespace

CPScriptManager::CPScriptManager() {
  m_groups.reserve(kInitialBuckets);
  s_instance = this;
}

CPScriptManager::~CPScriptManager() {
  // Scripts get their last slice while their states and maps are still intact; the maps are
  // cleared before m_owned, so the scripts are deleted only at the end.
  m_scripts.ForEach([](const std::string&, const CPSmartPtr<CPLuaScript>& script) {
    if (script) {
      script->ReleaseAll();
    }
  });
  m_groups.clear();
  m_scripts.Clear();
  m_owned.clear();
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

void CPScriptManager::AddFunctionTable(EScriptFunctionTable slot, const luaL_Reg* functions) {
  if (functions) {
    m_tables[static_cast<size_t>(slot)].push_back(functions);
  }
}

// Slots go in enum order, each slot's tables in the order they were added, so a later table's name
// replaces an earlier one's.
std::vector<const luaL_Reg*> CPScriptManager::GetFunctionTables() const {
  std::vector<const luaL_Reg*> tables;
  for (const auto& slot : m_tables) {
    tables.insert(tables.end(), slot.begin(), slot.end());
  }
  return tables;
}

bool CPScriptManager::LoadList() {
  CPFileReader file("Data\\Scripts\\list.dat", false);
  if (file.Load() != S_OK) {
    return false;
  }
  CPTextReader lines(file.GetData(), file.GetSize(), "Data\\Scripts\\list.dat");
  std::string line;
  while (lines.ReadLine(line)) {
    CPTokenizer words(line, " ", true);
    std::string name;
    std::string kind;
    words.Next(name);
    // Names and groups are lower-cased but the kind is not, so "T_LEVEL" gives kind 0.
    ToLower(name);
    words.Next(kind);
    std::vector<std::string> groups;
    std::string group;
    while (words.Next(group)) {
      ToLower(group);
      groups.push_back(group);
    }

    // A script whose load fails is freed here; scripts added from earlier lines stay.
    auto script = std::make_unique<CPLuaScript>();
    script->SetKind(KindOf(kind));
    // Load is not negative on a compile error, so such a script is still added and fails at its
    // first slice.
    if (script->Load(name) < 0) {
      CPLog::Instance().Write(0, "Script list: cannot read the script %s; later scripts skipped\n",
                              name.c_str());
      return false;
    }
    AddScript(script.get(), groups);
    m_owned.push_back(std::move(script));
  }
  return true;
}

void CPScriptManager::AddScript(CPLuaScript* script, const std::vector<std::string>& groups) {
  // A repeated name replaces the earlier script here, but both remain in their groups.
  m_scripts.Set(script->GetName(), script);
  for (const std::string& group : groups) {
    m_groups[group].push_back(script);
  }
}

CPSmartPtr<CPLuaScript> CPScriptManager::GetScript(const std::string& name) const {
  const CPSmartPtr<CPLuaScript>* script = m_scripts.Find(name);
  return script ? *script : CPSmartPtr<CPLuaScript>();
}

const CPScriptManager::ScriptList* CPScriptManager::GetGroup(const std::string& group) const {
  const auto it = m_groups.find(group);
  return it == m_groups.end() ? nullptr : &it->second;
}

void CPScriptManager::SendCommandToScript(const std::string& name, const std::string& command,
                                          const std::string& params) {
  const CPSmartPtr<CPLuaScript>* held = m_scripts.Find(name);
  // One look at the smart pointer: each is a registry lookup.
  CPLuaScript* script = held ? held->Get() : nullptr;
  if (script && script->AcceptsCommands()) {
    script->PushCommand(command, params);
  }
}

void CPScriptManager::SendCommandToGroup(const std::string& group, const std::string& command,
                                         const std::string& params) {
  const auto it = m_groups.find(group);
  if (it == m_groups.end()) {
    return;
  }
  // Built once for the whole group rather than once per script.
  const CPScriptCommand record(command, params);
  for (const auto& held : it->second) {
    CPLuaScript* script = held.Get();
    if (script && script->AcceptsCommands()) {
      script->PushCommand(record);
    }
  }
}

void CPScriptManager::SendCommandToObject(CPSmartPtr<CPLuaScript> script,
                                          const std::string& command, const std::string& params) {
  // Null once the manager has deleted the script.
  CPLuaScript* target = script.Get();
  if (target && target->AcceptsCommands()) {
    target->PushCommand(command, params);
  }
}
