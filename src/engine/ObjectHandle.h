// Object handles as scripts see them in text: the handle (the object's serial,
// GetObjectHandle) in decimal. A handle read back from text is only a number;
// look it up with FindLiveObject before use.
#pragma once

#include <string>

// "%llu" of the handle; "0" for null.
std::string HandleToString(const void* object);
// Leading decimal digits read with strtoull; 0 (null) when there are none.
void* StringToHandle(const std::string& text);
