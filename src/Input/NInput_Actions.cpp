// The bindings file "Actions.cfg": one action per line, "name;label;key;flag"
// with the flag "true" for a key field that is a number (such bindings reach no
// key) and "false" for a key name.

#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "engine/PFileReader.h"
#include "engine/PFileWriter.h"
#include "engine/PLog.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "platform/PathResolver.h"

namespace {

struct ActionLine {
  std::string name;
  std::string label;
  std::string key;
  std::string flag;
};

// Fields missing at the end of a line read as empty ("fire;Fire" is an action
// with no key); fields after the fourth are ignored.
ActionLine SplitActionLine(const std::string& line) {
  ActionLine out;
  CPTokenizer tokenizer(line, ";", true);
  for (std::string* field : {&out.name, &out.label, &out.key, &out.flag}) {
    tokenizer.Next(*field);
  }
  return out;
}

}  // namespace

HRESULT CNInput::LoadActions(const std::string& fileName) {
  CPFileReader reader(fileName, false);
  const HRESULT result = reader.Load();
  if (Failed(result)) {
    return result;
  }
  for (CNInputBinding& binding : m_scanBindings) {
    binding = CNInputBinding();
  }
  m_actionMap.clear();
  m_actionNames.clear();

  CPTextReader text(reader.GetData(), reader.GetSize());
  std::string line;
  while (text.ReadLine(line)) {
    const ActionLine fields = SplitActionLine(line);
    if (fields.flag == "true") {
      m_actionMap[fields.name].Set(fields.key, fields.label, true);
    } else {
      CNInputBinding scan;
      scan.SetKey(fields.key, fields.name);
      const int code = FindKeyCode(fields.key);
      if (code >= 0) {
        m_scanBindings[code] = scan;
      }
      m_actionMap[fields.name].Set(fields.key, fields.label, false);
    }
    m_actionNames.push_back(fields.name);
  }
  m_actionsLoaded = true;
  return S_OK;
}

void CNInput::SaveActions() {
  if (!m_actionsLoaded && FileExistsOnDisk(kActionsFile, PathSource::Program)) {
    CPLog::Instance().Write(0, "%s was never read: it is left as it is\n", kActionsFile);
    return;
  }
  std::string text;
  for (const std::string& name : m_actionNames) {
    const CNInputBinding& binding = m_actionMap[name];
    const std::string key = binding.numeric ? std::to_string(binding.code) : binding.keyName;
    text += name + ";" + binding.target + ";" + key + ";" + (binding.numeric ? "true" : "false") +
            "\r\n";
  }
  CPFileWriter writer(kActionsFile, false);
  writer.Write(text.data(), static_cast<int32_t>(text.size()));
  // A failed save logs itself and leaves the old file whole.
  writer.Save();
}

void CNInput::UpdateActions() {
  SaveActions();
  LoadActions(kActionsFile);
}

void CNInput::SetAction(const std::string& label, const std::string& keyName, bool /*flag*/) {
  // File order stands in for the hash map's order, so the choice among several
  // actions on one key or with one label is always the same.
  for (const std::string& name : m_actionNames) {
    CNInputBinding& binding = m_actionMap[name];
    if (binding.keyName == keyName) {
      binding.code = 0;
      binding.keyName = kUndefinedKeyName;
      binding.bound = 1;
      binding.numeric = 0;
      break;
    }
  }
  const int code = FindKeyCode(keyName);
  for (const std::string& name : m_actionNames) {
    CNInputBinding& binding = m_actionMap[name];
    if (binding.target == label) {
      if (code >= 0) {
        binding.keyName = keyName;
        binding.code = static_cast<uint8_t>(code);
      }
      break;
    }
  }
}
