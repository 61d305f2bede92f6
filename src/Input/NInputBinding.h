// One key binding of "Actions.cfg". In the per-code table target is the action
// name to send; in the table by action name it is the action's label.
#pragma once

#include <cstdint>
#include <string>

struct CNInputBinding {
  // keyName and target take the strings, the record becomes bound. code becomes,
  // for a numeric binding, the key field's decimal value cut to its low byte
  // ("300" gives 44, text without a number 0); otherwise the code of the key
  // name, left as it was for a name the key-name table does not hold.
  void Set(const std::string& keyName, const std::string& label, bool numeric);
  // As Set for a key name, leaving numeric as it was.
  void SetKey(const std::string& keyName, const std::string& actionName);

  uint8_t code = 0;
  std::string keyName;
  std::string target;
  uint8_t bound = 0;
  uint8_t numeric = 0;
};
