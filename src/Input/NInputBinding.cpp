/*
 * Fills a binding record from a key field. Set also records whether the field is numeric and takes
 * the code from its number; SetKey takes it from the key name alone.
 */
#include "Input/NInputBinding.h"

#include "Input/KeyNames.h"
#include "engine/Helpers.h"

namespace {

// FindKeyCode answers -1 for a name not in the table, and the code is then left as it was rather
// than changed.
void SetCodeFromName(uint8_t& code, const std::string& keyName) {
  const int found = FindKeyCode(keyName);
  if (found >= 0) {
    code = static_cast<uint8_t>(found);
  }
}

}  // namespace

void CNInputBinding::Set(const std::string& newKeyName, const std::string& label, bool isNumeric) {
  keyName = newKeyName;
  target = label;
  bound = 1;
  numeric = isNumeric ? 1 : 0;
  if (isNumeric) {
    code = static_cast<uint8_t>(static_cast<uint32_t>(ParseInt(newKeyName)) & 0xFF);
  } else {
    SetCodeFromName(code, newKeyName);
  }
}

void CNInputBinding::SetKey(const std::string& newKeyName, const std::string& actionName) {
  keyName = newKeyName;
  target = actionName;
  bound = 1;
  SetCodeFromName(code, newKeyName);
}
