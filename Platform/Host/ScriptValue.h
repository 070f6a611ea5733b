#pragma once

#include "Platform/Foundation/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace host::script {

// How deep a script value may nest on its way into or out of native code (arrays and objects);
// deeper values, and cyclic ones, are refused.
inline constexpr int maxValueDepth = 128;

struct ConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A JS string made from UTF-8 text (embedded NULs kept). The caller releases it.
JSStringRef makeString(std::string_view utf8);
std::string toUTF8(JSStringRef string);
// A JS value's text, as String(value) gives it.
std::string toUTF8(JSContextRef ctx, JSValueRef value);

// Script value -> Value. undefined and null give null; a number with an integral value in the
// safe-integer range gives an integer, any other number a double; functions and symbols are
// refused. Throws ConversionError.
foundation::Value toValue(JSContextRef ctx, JSValueRef value);
// Value -> script value. Throws ConversionError for values nested too deep.
JSValueRef fromValue(JSContextRef ctx, const foundation::Value& value);

// A new Error object with `message`.
JSObjectRef makeError(JSContextRef ctx, const std::string& message);
// "message (sourceURL:line)" of a thrown value; `fallbackURL` when it carries no source.
std::string describeException(JSContextRef ctx, JSValueRef exception, const std::string& fallbackURL);

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name);
void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value);

} // namespace host::script
