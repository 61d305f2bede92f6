// One command queued to a script: a name and its parameter list.
#pragma once

#include <string>
#include <vector>

struct CPScriptCommand {
  CPScriptCommand() = default;
  // Splits params at "," (double quotes group, items trimmed); an empty string
  // gives no parameters.
  CPScriptCommand(std::string command, const std::string& params);

  // Exactly as the sender passed it.
  std::string command;
  std::vector<std::string> params;
};
