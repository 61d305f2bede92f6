// Prints the name of every native function the game registers into its script
// states, one a line, each once: the engine table and both game tables as
// the shell installs them.
#include <cstdio>
#include <set>
#include <string>

#include <lua.hpp>

#include "engine/script/PScriptManager.h"
#include "scriptapi/ScriptFunctionTables.h"

int main() {
  CPScriptManager manager;
  InstallScriptFunctionTables(manager);
  std::set<std::string> names;
  for (const luaL_Reg* table : manager.GetFunctionTables()) {
    for (; table && table->name; ++table) {
      names.insert(table->name);
    }
  }
  for (const std::string& name : names) {
    std::printf("%s\n", name.c_str());
  }
  return names.empty() ? 1 : 0;
}
