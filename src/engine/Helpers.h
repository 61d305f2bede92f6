// String, number and small geometry helpers shared by the whole engine.
// Strings are byte strings; numbers are read and written in the classic "C"
// locale whatever the process locale is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Math3D.h"

// Tab, line feed, carriage return and space.
bool IsSpace(char c);
// Removes IsSpace characters from both ends, in place; returns the same string.
std::string& TrimString(std::string& s);
// Every character a digit, "-" or "." (the order is not checked); true for "".
bool IsNumber(const std::string& s);
// Every character a digit or "-"; true for "".
bool IsInteger(const std::string& s);
// ASCII case conversion in place.
void ToLower(std::string& s);
void ToUpper(std::string& s);

// Leading blanks skipped, optional sign, digits up to the first other character.
// Text with no number gives 0; out-of-range values saturate.
int32_t ParseInt(const std::string& s);
// As ParseInt, for a decimal number with optional point and exponent.
float ParseFloat(const std::string& s);
// Checked reading for data files and settings: the whole text, blanks around it
// allowed, must be one decimal number ("+" or "-" sign, for floats a point and
// an exponent) that fits the type; a float must also be finite. Anything else,
// "" included, gives no value, so a reader can refuse the line and say why.
std::optional<int32_t> ReadInt(std::string_view text);
std::optional<float> ReadFloat(std::string_view text);

// The range data files may place things in, checked where a file is read so
// that nothing downstream meets a NaN or an overflow. Positions, vertices and
// lengths lie within kMaxDataCoordinate metres of the origin; scale factors
// and rotation quaternion components within kMaxDataScale. Products of the
// two, and their squares, stay far inside a float.
inline constexpr float kMaxDataCoordinate = 1e6f;
inline constexpr float kMaxDataScale = 1e3f;
// Finite and within -limit..limit.
bool IsWithin(float value, float limit);
bool IsWithin(const PVector3& v, float limit);
bool IsWithin(const PQuaternion& q, float limit);
std::string IntToString(int32_t value);
// General format with six significant digits: 0.5, 22050, 1e-07.
std::string FloatToString(float value);

// Ray parameter of the hit on the plane's back side, or -1 when the ray runs
// parallel to the plane or meets its front side.
float RayPlaneDistance(const PVector3& origin, const PVector3& direction, const PPlane& plane);
// Whether p, assumed to lie in the triangle's plane, is inside triangle abc.
bool PointInTriangle(const PVector3& p, const PVector3& a, const PVector3& b, const PVector3& c);
// Arc cosine and sine of the argument clamped to [-1, 1], in radians.
float SafeAcos(float x);
float SafeAsin(float x);
