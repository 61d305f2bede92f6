#include "weapons/PShotParams.h"

#include "engine/Helpers.h"

void CPShotParamReader::Fail(const std::string& reason) {
  if (m_error.empty()) {
    m_error = reason;
  }
}

void CPShotParamReader::RequireCount(size_t count) {
  if (m_params.size() < count) {
    Fail(std::to_string(m_params.size()) + " parameters where the kind reads " +
         std::to_string(count) + " (the launch sound last)");
  }
}

const std::string* CPShotParamReader::Entry(size_t index, const char* what) {
  if (index >= m_params.size()) {
    Fail("parameter " + std::to_string(index + 1) + " (" + what + ") is missing");
    return nullptr;
  }
  return &m_params[index];
}

std::string CPShotParamReader::Text(size_t index, const char* what, bool mayBeEmpty) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return {};
  }
  if (entry->empty() && !mayBeEmpty) {
    Fail("parameter " + std::to_string(index + 1) + " (" + what + ") is empty");
  }
  return *entry;
}

float CPShotParamReader::Float(size_t index, const char* what, float low, float high) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return 0;
  }
  const std::optional<float> value = ReadFloat(*entry);
  if (!value || *value < low || *value > high) {
    Fail("parameter " + std::to_string(index + 1) + " (" + what + ") \"" + *entry +
         "\" is no number from " + FloatToString(low) + " to " + FloatToString(high));
    return 0;
  }
  return *value;
}

int32_t CPShotParamReader::Int(size_t index, const char* what, int32_t low, int32_t high) {
  const std::string* entry = Entry(index, what);
  if (!entry) {
    return 0;
  }
  const std::optional<int32_t> value = ReadInt(*entry);
  if (!value || *value < low || *value > high) {
    Fail("parameter " + std::to_string(index + 1) + " (" + what + ") \"" + *entry +
         "\" is no whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return 0;
  }
  return *value;
}
