// Object addresses as scripts see them in text: the full 64-bit address in
// decimal. A handle read back from text is only an address; look it up with
// FindLiveObject before use.
#pragma once

#include <string>

// "%llu" of the address; "0" for null.
std::string HandleToString(const void* object);
// Leading decimal digits read with strtoull; 0 (null) when there are none.
void* StringToHandle(const std::string& text);
