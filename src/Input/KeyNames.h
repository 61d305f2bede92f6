// Printable names of the keyboard scan codes, as "Actions.cfg" stores them and
// as "key_assign" reports them. The table covers codes 0x00..0xD3; codes without
// a key there read "undefined key".
#pragma once

#include <array>
#include <string>

constexpr int kKeyNameCount = 212;
extern const char* const kUndefinedKeyName;  // "undefined key"

using KeyNameTable = std::array<std::string, kKeyNameCount>;

// Builds the table; the process keeps one copy, made at first use.
KeyNameTable BuildKeyNameTable();

// The name of a scan code; "undefined key" for codes outside the table too.
const std::string& GetKeyName(int code);
// The first code whose name equals the given one exactly (case and blanks
// count), or -1. "undefined key" finds code 0.
int FindKeyCode(const std::string& name);
