#include "engine/script/PScriptCommand.h"

#include "engine/PTokenizer.h"

CPScriptCommand::CPScriptCommand(std::string_view name, std::string_view parameters) {
  Assign(name, parameters);
}

void CPScriptCommand::Assign(std::string_view name, std::string_view parameters) {
  // Appending to an emptied string within its room skips assign's checks for
  // overlap: the texts never lie in this record.
  command.clear();
  command.append(name);
  paramText.clear();
  paramText.append(parameters);
  split = false;
}

const std::vector<std::string>& CPScriptCommand::Split() {
  if (!split) {
    SplitFields(paramText, ",", true, params);
    split = true;
  }
  return params;
}
