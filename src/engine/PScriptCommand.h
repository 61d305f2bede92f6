// One command queued to a script: a name and its parameter list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CPScriptCommand {
  CPScriptCommand() = default;
  // Splits params at "," (double quotes group, items trimmed); an empty string
  // gives no parameters.
  CPScriptCommand(std::string_view command, std::string_view params);

  // The same, into this record's storage (reused, so a recycled record costs no
  // allocation for short parameters).
  void Assign(std::string_view name, std::string_view parameters);

  // Exactly as the sender passed it.
  std::string command;
  std::vector<std::string> params;
};
