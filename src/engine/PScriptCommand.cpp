#include "engine/PScriptCommand.h"

#include <utility>

#include "engine/PTokenizer.h"

CPScriptCommand::CPScriptCommand(std::string name, const std::string& parameters)
    : command(std::move(name)) {
  CPTokenizer tokenizer(parameters, ",", true);
  std::string item;
  while (tokenizer.Next(item)) {
    params.push_back(item);
  }
}
