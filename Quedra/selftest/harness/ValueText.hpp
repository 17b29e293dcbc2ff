// The one text form of values inside a check's messages: numbers in their shortest form
// that reads back exactly, always with a fractional part (640.0, 45.5); sizes and
// rectangles as their numbers in parentheses; lists of texts in square brackets, each in
// double quotes with a backslash before a quote or backslash inside it; pages and phases by
// their case names ("home", "transcribing").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/windows/Geometry.hpp"
#include "Quedra/windows/NavigationStore.hpp"
#include "platform/core/DefaultsValue.hpp"

namespace quedra::selftest {

std::string numberText(double value);
// "(width, height)".
std::string sizeText(Size size);
// "(x, y, width, height)".
std::string rectText(const Rect& rect);
std::string listText(const std::vector<std::string>& texts);
// A stored setting: "nil" when absent, true or false, a number, a text in double quotes,
// data as "<N bytes>", a dictionary as {key: value, ...}; equal values read the same.
std::string settingText(const std::optional<platform::DefaultsValue>& value);
std::string pageText(WindowPage page);
std::string phaseText(ControllerPhase phase);

}  // namespace quedra::selftest
