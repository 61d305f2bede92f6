// One command queued to a script: a name and its parameter list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CPScriptCommand {
  CPScriptCommand() = default;
  // Keeps the parameter string; Split gives its list.
  CPScriptCommand(std::string_view command, std::string_view params);

  // The same, into this record's storage (reused, so a recycled record costs no
  // allocation for short parameters).
  void Assign(std::string_view name, std::string_view parameters);
  // Splits paramText into params, once: at "," (double quotes group, items
  // trimmed); an empty string gives no parameters. Most commands go to
  // scripts, which take their parameters straight from the text, so a record
  // is split only when native code asks for its list.
  const std::vector<std::string>& Split();

  // Exactly as the sender passed it.
  std::string command;
  // The split parameters; current only after Split.
  std::vector<std::string> params;
  // The parameter string exactly as the sender passed it.
  std::string paramText;
  bool split = false;
};
