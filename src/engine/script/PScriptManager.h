// Knows every script: loads the script list, keeps the scripts by name and by
// group, delivers commands to them and holds the tables of native functions
// registered into every script state.
//
// Start-up order for the application shell: construct the manager, add the
// function tables of the higher layers (AddFunctionTable), then LoadList. At
// shut-down delete it: every script gets "release_all" and one last slice, then
// the manager deletes the scripts it made (closing their Lua states); the
// kernel and game objects hold them through CPSmartPtr, which then reads as
// null. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PSmartPtr.h"
#include "engine/script/PLuaScript.h"
#include "engine/script/ScriptNameTable.h"

struct luaL_Reg;

// Registration slots, registered in this order after "Update"; a name in a
// later table replaces the same name of an earlier one.
enum class EScriptFunctionTable {
  kEngine,      // after the engine's own functions
  kFirstGame,   // the first table of game functions
  kSecondGame,  // the second table of game functions
};

class CPScriptManager {
 public:
  using ScriptList = std::vector<CPSmartPtr<CPLuaScript>>;

  CPScriptManager();
  // Sends "release_all" with one last slice to every script of the name map,
  // then deletes every script it made.
  virtual ~CPScriptManager();
  CPScriptManager(const CPScriptManager&) = delete;
  CPScriptManager& operator=(const CPScriptManager&) = delete;

  static CPScriptManager* Instance() { return s_instance; }

  // Adds a null-terminated table of functions to a slot; tables of one slot are
  // registered in the order they were added. The table must outlive the
  // manager. Only states created afterwards (LoadList) see it.
  void AddFunctionTable(EScriptFunctionTable slot, const luaL_Reg* functions);
  // Every added table in registration order.
  std::vector<const luaL_Reg*> GetFunctionTables() const;

  // Reads "Data\Scripts\list.dat": one line per script, its name, its kind
  // ("t_system", "t_level", "t_interface", case-sensitive) and its groups,
  // separated by single blanks; names and groups are lower-cased. False when
  // the list cannot be read, or at the first script whose file is missing (the
  // lines after it are not read; the scripts before it stay).
  bool LoadList();

  // The script of that name (looked up exactly as given; names are lower
  // case), or empty.
  CPSmartPtr<CPLuaScript> GetScript(const std::string& name) const;
  // The scripts of a group in list order; null when the group is unknown.
  const ScriptList* GetGroup(const std::string& group) const;

  // The senders split params at "," (quotes honoured, items trimmed) and queue
  // the command on each addressed script that accepts commands (started, and
  // its coroutine can still run). Anything else is dropped without a word.
  // A script later in the current kernel pass takes the command in this pass.
  void SendCommandToScript(const std::string& name, const std::string& command,
                           const std::string& params);
  void SendCommandToGroup(const std::string& group, const std::string& command,
                          const std::string& params);
  void SendCommandToObject(CPSmartPtr<CPLuaScript> script, const std::string& command,
                           const std::string& params);

 private:
  void AddScript(CPLuaScript* script, const std::vector<std::string>& groups);

  static CPScriptManager* s_instance;

  CScriptNameTable m_scripts;
  std::unordered_map<std::string, ScriptList> m_groups;
  std::array<std::vector<const luaL_Reg*>, 3> m_tables;
  // Every script the list made, in list order (a repeated name replaces the
  // earlier script in the name map only).
  std::vector<std::unique_ptr<CPLuaScript>> m_owned;
};

inline CPScriptManager* GetScriptManager() {
  return CPScriptManager::Instance();
}
