// The one text form of values inside a check's messages: numbers in their shortest form
// that reads back exactly, always with a fractional part (640.0, 45.5); sizes and
// rectangles as their numbers in parentheses; lists of texts in square brackets, each in
// double quotes with a backslash before a quote or backslash inside it.
#pragma once

#include <string>
#include <vector>

#include "Quedra/windows/Geometry.hpp"

namespace quedra::selftest {

std::string numberText(double value);
// "(width, height)".
std::string sizeText(Size size);
// "(x, y, width, height)".
std::string rectText(const Rect& rect);
std::string listText(const std::vector<std::string>& texts);

}  // namespace quedra::selftest
