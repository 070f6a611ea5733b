#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace foundation {

// A dynamic value: null, boolean, integer, double, text, list or dictionary. Integers, doubles
// and texts stay distinct; dictionaries keep their insertion order.
using Value = nlohmann::ordered_json;
// A dictionary is a Value holding an object; the alias says what a parameter expects.
using Dictionary = nlohmann::ordered_json;

// The text form of a value as diagnostics print it (compact JSON).
std::string describe(const Value& value);

} // namespace foundation
