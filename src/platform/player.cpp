/*
 * Maps the control's automation members, called by name with loosely typed values, onto
 * PlayerControl's typed virtual operations. invoke, property and setProperty compare the name
 * against fixed strings and answer nullopt or false for any other name, leaving the rest to an
 * override. Values pass through automationInteger and automationText, which coerce any variant
 * alternative. The Quality property translates between quality names and their index in
 * kQualityNumbers.
 */
#include "platform/player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plumet::platform {

namespace {

// The Quality property's numbers; Quality2 names the rest.
constexpr std::array<std::string_view, 4> kQualityNumbers = {"Low", "High", "AutoLow", "AutoHigh"};

// A missing argument is what an empty one would be.
const AutomationValue kNothing{std::string()};

// Reading past the end gives kNothing instead of failing, so Zoom with no arguments zooms to level
// 0 and SetVariable with one argument sets empty text.
const AutomationValue& argument(std::span<const AutomationValue> arguments, size_t index) {
  return index < arguments.size() ? arguments[index] : kNothing;
}

}  // namespace

int32_t automationInteger(const AutomationValue& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) return *number;
  if (const auto* truth = std::get_if<bool>(&value)) return *truth ? 1 : 0;
  if (const auto* real = std::get_if<double>(&value)) {
    // NaN and the infinities would make the cast undefined, so they read as 0; finite values are
    // clamped first, so 3e10 becomes 2147483647, and the cast truncates toward zero, so -2.7 gives
    // -2.
    if (!std::isfinite(*real)) return 0;
    return static_cast<int32_t>(
        std::clamp(*real, double{std::numeric_limits<int32_t>::min()}, double{std::numeric_limits<int32_t>::max()}));
  }
  // std::stoi skips leading blanks and reads a sign and digits: "12abc" gives 12, while "abc", ""
  // and "99999999999" throw and give 0.
  try {
    return std::stoi(std::get<std::string>(value));
  } catch (const std::exception&) {
    return 0;
  }
}

std::string automationText(const AutomationValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* truth = std::get_if<bool>(&value)) return *truth ? "true" : "false";
  if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
  // Only double remains; std::to_string writes six decimals, so 1.5 becomes "1.500000".
  return std::to_string(std::get<double>(value));
}

std::optional<AutomationValue> PlayerControl::invoke(std::string_view method,
                                                     std::span<const AutomationValue> arguments) {
  using Operation = void (PlayerControl::*)();
  // Members without arguments or results; StopPlay is another name for Stop.
  static constexpr std::pair<std::string_view, Operation> kOperations[] = {
      {"Play", &PlayerControl::play},     {"Stop", &PlayerControl::stop},       {"StopPlay", &PlayerControl::stop},
      {"Rewind", &PlayerControl::rewind}, {"Forward", &PlayerControl::forward}, {"Back", &PlayerControl::back},
  };
  for (const auto& [name, operation] : kOperations) {
    if (name == method) {
      (this->*operation)();
      return true;
    }
  }
  if (method == "IsPlaying") return playing();
  if (method == "FlashVersion") return static_cast<int32_t>(flashVersion());
  if (method == "Zoom") {
    zoom(automationInteger(argument(arguments, 0)));
    return true;
  }
  if (method == "GetVariable") {
    std::optional<std::string> value = getVariable(automationText(argument(arguments, 0)));
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  if (method == "SetVariable") {
    if (!setVariable(automationText(argument(arguments, 0)), automationText(argument(arguments, 1))))
      return std::nullopt;
    return true;
  }
  if (method == "TCallLabel") {
    if (!callLabel(automationText(argument(arguments, 0)), automationText(argument(arguments, 1)))) return std::nullopt;
    return true;
  }
  return std::nullopt;
}

std::optional<AutomationValue> PlayerControl::property(std::string_view name) {
  if (name == "Playing") return playing();
  if (name == "Loop") return loop();
  if (name == "ScaleMode") return static_cast<int32_t>(scaleMode());
  if (name == "Movie") return movie();
  if (name == "Quality2") return quality();
  if (name == "Quality") {
    const std::string current = quality();
    for (size_t i = 0; i < kQualityNumbers.size(); ++i) {
      // The index is the older property's number: "AutoLow" answers 2.
      if (kQualityNumbers[i] == current) return static_cast<int32_t>(i);
    }
    return int32_t{1};  // Medium and Best are High to this older property
  }
  return std::nullopt;
}

bool PlayerControl::setProperty(std::string_view name, const AutomationValue& value) {
  if (name == "Playing") {
    setPlaying(automationInteger(value) != 0);
  } else if (name == "Loop") {
    setLoop(automationInteger(value) != 0);
  } else if (name == "ScaleMode") {
    setScaleMode(automationInteger(value));
  } else if (name == "Movie") {
    // Movie is the only setting whose outcome is reported; the others answer true whatever the
    // player makes of the value.
    return loadMovie(automationText(value));
  } else if (name == "Quality2") {
    setQuality(automationText(value));
  } else if (name == "Quality") {
    const int32_t number = automationInteger(value);
    // Only 0 to 3 pass: 4 or -1 answers false without touching the player, while 2 sets "AutoLow";
    // text without leading digits reads as 0 and sets "Low".
    if (number < 0 || number >= static_cast<int32_t>(kQualityNumbers.size())) return false;
    setQuality(kQualityNumbers[number]);
  } else if (name == "BackgroundColor") {
    setBackgroundColour(automationInteger(value));
  } else {
    return false;
  }
  return true;
}

}  // namespace plumet::platform
