/*
 * Stores a command name and its raw parameter text, splitting the text into params only when Split
 * is first asked for it.
 */
#include "engine/PScriptCommand.h"

#include "engine/PTokenizer.h"

CPScriptCommand::CPScriptCommand(std::string_view name, std::string_view parameters) {
  Assign(name, parameters);
}

void CPScriptCommand::Assign(std::string_view name, std::string_view parameters) {
  command.assign(name);
  paramText.assign(parameters);
  // Makes the next Split cut the new text afresh instead of returning the old fields.
  split = false;
}

const std::vector<std::string>& CPScriptCommand::Split() {
  if (!split) {
    SplitFields(paramText, ",", true, params);
    split = true;
  }
  return params;
}
