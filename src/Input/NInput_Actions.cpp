// The bindings file "Actions.cfg": one action per line, "name;label;key;flag"
// with the flag "true" for a key field that is a number (such bindings reach no
// key) and "false" for a key name.

#include <algorithm>
#include <iterator>
#include <optional>

#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "engine/Helpers.h"
#include "engine/PEventCounts.h"
#include "engine/PLog.h"
#include "engine/PSkippedLines.h"
#include "engine/PTextReader.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "engine/files/PFileWriter.h"
#include "platform/PathResolver.h"

namespace {

struct ActionLine {
  std::string name;
  std::string label;
  std::string key;
  std::string flag;
  int fields = 0;
};

// Fields missing at the end of a line read as empty ("a;A;Q" has the flag
// "", which means a key name); fields after the fourth are ignored.
ActionLine SplitActionLine(const std::string& line) {
  ActionLine out;
  CPTokenizer tokenizer(line, ";", true);
  for (std::string* field : {&out.name, &out.label, &out.key, &out.flag}) {
    if (tokenizer.Next(*field)) {
      ++out.fields;
    }
  }
  return out;
}

bool HasControlBytes(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
      return true;
    }
  }
  return false;
}

// Why the line is no binding, or nothing for one. A binding is text that
// names its action, its label and its key (a key name that is not in the
// table is kept, so the player can still rebind that action). Labels may be
// code page 1251, so only control bytes count as junk.
std::optional<std::string> WhyNoBinding(const std::string& line, const ActionLine& fields) {
  if (HasControlBytes(line)) {
    return "control bytes: no binding (action;label;key;flag), skipped";
  }
  if (fields.fields < 3) {
    return "\"" + line + "\" names no key: no binding (action;label;key;flag), skipped";
  }
  if (fields.name.empty()) {
    return "\"" + line + "\" names no action: no binding (action;label;key;flag), skipped";
  }
  return std::nullopt;
}

}  // namespace

HRESULT CNInput::LoadActions(const std::string& fileName) {
  CPFileReader reader(fileName, false);
  const HRESULT result = reader.Load();
  m_lastLoadRefused = false;
  if (Failed(result)) {
    return result;
  }
  CPTextReader text(reader.GetData(), reader.GetSize(), fileName);
  if (text.IsUtf16()) {
    m_lastLoadRefused = true;
    return E_FAIL;
  }
  // The keys in play before, when there were any, to count those whose
  // action this load changes.
  std::vector<CNInputBinding> before;
  if (m_actionsLoaded && CPEventCounts::IsCounting()) {
    before.assign(std::begin(m_scanBindings), std::end(m_scanBindings));
  }
  for (CNInputBinding& binding : m_scanBindings) {
    binding = CNInputBinding();
  }
  m_actionMap.clear();
  m_actionNames.clear();

  CPSkippedLines skipped(fileName);
  std::string line;
  while (text.ReadLine(line)) {
    const ActionLine fields = SplitActionLine(line);
    if (const auto why = WhyNoBinding(line, fields)) {
      skipped.Skip(text.GetLineNumber(), *why);
      continue;
    }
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
  // Code 0 is "undefined key", which no key produces.
  for (size_t code = 1; code < before.size(); ++code) {
    const CNInputBinding& now = m_scanBindings[code];
    if (before[code].bound != now.bound || before[code].target != now.target) {
      CPEventCounts::Count("binding");
    }
  }
  m_actionsLoaded = true;
  // Bindings from another file than the one written back are a change to keep.
  std::string name = fileName;
  ToLower(name);
  m_unsavedBindings = name != "actions.cfg";
  return S_OK;
}

bool CNInput::HasKeyBinding() const {
  // Code 0 is "undefined key", which no key produces.
  return std::any_of(std::begin(m_scanBindings) + 1, std::end(m_scanBindings),
                     [](const CNInputBinding& binding) { return binding.bound != 0; });
}

bool CNInput::UseDemoBindings() {
  const bool keepFile = m_lastLoadRefused;
  if (Failed(LoadActions(kDemoActionsFile)) || !HasKeyBinding()) {
    CPLog::Instance().Write(0, "%s holds no key binding, nor do the demo's bindings (%s)\n",
                            kActionsFile, kDemoActionsFile);
    m_unsavedBindings = false;
    return false;
  }
  CPLog::Instance().Write(0, "%s holds no key binding: the demo's bindings (%s) are used%s\n",
                          kActionsFile, kDemoActionsFile,
                          keepFile ? "; the file is left as it is" : " and written back");
  m_keepActionsFile = keepFile;
  m_unsavedBindings = !keepFile;
  return true;
}

void CNInput::SaveActions() {
  // Whatever comes of it (a failure is logged), the change was dealt with.
  m_unsavedBindings = false;
  if ((!m_actionsLoaded || m_keepActionsFile) &&
      FileExistsOnDisk(kActionsFile, PathSource::Program)) {
    CPLog::Instance().Write(0, "%s was not read: it is left as it is\n", kActionsFile);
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
  // The player's own rebinding: kept even over a file that could not be read.
  m_unsavedBindings = true;
  m_keepActionsFile = false;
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
