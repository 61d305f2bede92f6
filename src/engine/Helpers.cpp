#include "engine/Helpers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

bool IsSpace(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string& TrimString(std::string& s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsSpace);
  s.erase(s.begin(), first);
  const auto last = std::find_if_not(s.rbegin(), s.rend(), IsSpace);
  s.erase(last.base(), s.end());
  return s;
}

bool IsNumber(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

bool IsInteger(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

void ToLower(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
}

void ToUpper(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
}

namespace {

template <class T>
T ParseNumber(const std::string& s) {
  std::istringstream stream(s);
  stream.imbue(std::locale::classic());
  T value{};
  stream >> value;
  return value;
}

template <class T>
std::string FormatNumber(T value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  return stream.str();
}

}  // namespace

int32_t ParseInt(const std::string& s) {
  return ParseNumber<int32_t>(s);
}
float ParseFloat(const std::string& s) {
  // The stream alone gives 0 for "0.25e" or "5e+": it takes the "e" as the
  // start of an exponent and fails when no digits follow. Hand it only the
  // longest leading part that is a whole number.
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
    ++i;
  }
  const size_t start = i;
  const auto digits = [&s](size_t from) {
    while (from < s.size() && s[from] >= '0' && s[from] <= '9') {
      ++from;
    }
    return from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  const size_t integerEnd = digits(i);
  size_t end = integerEnd;
  bool anyDigit = integerEnd > i;
  if (end < s.size() && s[end] == '.') {
    const size_t fractionEnd = digits(end + 1);
    anyDigit = anyDigit || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!anyDigit) {
    return 0.0f;
  }
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < s.size() && (s[exponent] == '+' || s[exponent] == '-')) {
      ++exponent;
    }
    const size_t exponentEnd = digits(exponent);
    if (exponentEnd > exponent) {
      end = exponentEnd;
    }
  }
  return ParseNumber<float>(s.substr(start, end - start));
}
namespace {

// The text between blanks, with a leading "+" dropped (std::from_chars takes
// only "-"); empty when nothing but blanks is left or the sign stands alone.
std::string_view NumberBody(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return {};
    }
  }
  return text;
}

template <class T>
std::optional<T> ReadWhole(std::string_view text) {
  const std::string_view body = NumberBody(text);
  if (body.empty()) {
    return std::nullopt;
  }
  T value{};
  const char* end = body.data() + body.size();
  const auto [stop, error] = std::from_chars(body.data(), end, value);
  if (error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<int32_t> ReadInt(std::string_view text) {
  return ReadWhole<int32_t>(text);
}
std::optional<float> ReadFloat(std::string_view text) {
  // from_chars also takes "inf" and "nan"; neither belongs in data.
  const std::optional<float> value = ReadWhole<float>(text);
  if (!value || !std::isfinite(*value)) {
    return std::nullopt;
  }
  return value;
}
bool IsWithin(float value, float limit) {
  // Written so that NaN fails.
  return value >= -limit && value <= limit;
}
bool IsWithin(const PVector3& v, float limit) {
  return IsWithin(v.x, limit) && IsWithin(v.y, limit) && IsWithin(v.z, limit);
}
bool IsWithin(const PQuaternion& q, float limit) {
  return IsWithin(q.x, limit) && IsWithin(q.y, limit) && IsWithin(q.z, limit) &&
         IsWithin(q.w, limit);
}
std::string IntToString(int32_t value) {
  return FormatNumber(value);
}
std::string FloatToString(float value) {
  return FormatNumber(value);
}

float RayPlaneDistance(const PVector3& origin, const PVector3& direction, const PPlane& plane) {
  const PVector3 n(plane.a, plane.b, plane.c);
  const float facing = Vec3Dot(direction, n);
  if (facing >= 0.0f) {
    return -1.0f;
  }
  return -(Vec3Dot(n, origin) + plane.d) / facing;
}

namespace {

// Whether the edge (e1, e2) passes at or above the point (p, q). The range in p
// is half-open so that a point level with a shared corner is counted by exactly
// one of the corner's two edges; an edge parallel to the q axis never counts.
bool EdgeAtOrAbove(float p, float q, float e1p, float e1q, float e2p, float e2q) {
  const float lo = std::min(e1p, e2p), hi = std::max(e1p, e2p);
  if (!(p >= lo && p < hi)) {
    return false;
  }
  return q <= e1q + (e2q - e1q) / (e2p - e1p) * (p - e1p);
}

}  // namespace

bool PointInTriangle(const PVector3& p, const PVector3& a, const PVector3& b, const PVector3& c) {
  const PVector3 u = a - b, v = c - b;
  const float X = std::fabs(u.y * v.z - v.y * u.z);
  const float Y = std::fabs(u.x * v.z - v.x * u.z);
  const float Z = std::fabs(u.x * v.y - v.x * u.y);

  // Project onto the plane in which the triangle has the largest area.
  float PVector3::*pAxis;
  float PVector3::*qAxis;
  if (Z >= X && Z >= Y) {
    pAxis = &PVector3::x, qAxis = &PVector3::y;
  } else if (Z <= Y && X <= Y) {
    pAxis = &PVector3::x, qAxis = &PVector3::z;
  } else if (Z <= X && X >= Y) {
    pAxis = &PVector3::y, qAxis = &PVector3::z;
  } else {
    return false;  // only reachable with NaNs
  }

  const PVector3* corners[3] = {&a, &b, &c};
  int counted = 0;
  for (int i = 0; i < 3; ++i) {
    const PVector3& e1 = *corners[i];
    const PVector3& e2 = *corners[(i + 1) % 3];
    if (EdgeAtOrAbove(p.*pAxis, p.*qAxis, e1.*pAxis, e1.*qAxis, e2.*pAxis, e2.*qAxis)) {
      ++counted;
    }
  }
  return counted == 1;
}

float SafeAcos(float x) {
  return std::acos(std::clamp(x, -1.0f, 1.0f));
}
float SafeAsin(float x) {
  return std::asin(std::clamp(x, -1.0f, 1.0f));
}
