#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// A dynamic value: null, boolean, integer, double, text, list or dictionary. Integers, doubles
// and texts stay distinct; dictionaries keep their insertion order.
using Value = nlohmann::ordered_json;
// A dictionary is a Value holding an object; the alias says what a parameter expects.
using Dictionary = nlohmann::ordered_json;

// How deep values from outside (JSON text, mapped records, script values) may nest: each list or
// dictionary is one level. Every place where such values enter refuses deeper ones, so that the
// recursive copy, comparison and description of a value never run out of stack.
inline constexpr std::size_t maxValueDepth = 128;

// The levels of lists and dictionaries in a value (0 for a scalar), counted without recursion;
// counting stops at `limit` + 1.
std::size_t nestingDepth(const Value& value, std::size_t limit = maxValueDepth);

// Where a value first nests deeper than `limit`: the path of the list or dictionary one level
// too deep ("" for the value itself, "[2]" for an entry, ".key" for a key, joined: "[0].a[1]").
// None when it does not.
std::optional<std::string> pathDeeperThan(const Value& value, std::size_t limit = maxValueDepth);

struct ParseResult {
    std::optional<Value> value; // none on error
    std::string error;          // why, and where, when there is no value
};

// Parses JSON text. Never throws: text that is not JSON, a number out of range ("1e400"), a
// lone surrogate, invalid UTF-8, a NUL character anywhere (trailing ones included) or nesting
// deeper than `maxValueDepth` give no value and an error that names the place.
ParseResult parseJSON(std::string_view text);

// The text form of a value as diagnostics print it (compact JSON; invalid UTF-8 replaced). A
// value nested deeper than `maxValueDepth` is described by a placeholder, not walked.
std::string describe(const Value& value);

} // namespace foundation
