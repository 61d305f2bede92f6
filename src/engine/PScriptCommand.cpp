#include "engine/PScriptCommand.h"

#include "engine/PTokenizer.h"

CPScriptCommand::CPScriptCommand(std::string_view name, std::string_view parameters) {
  Assign(name, parameters);
}

void CPScriptCommand::Assign(std::string_view name, std::string_view parameters) {
  command.assign(name);
  SplitFields(parameters, ",", true, params);
}
