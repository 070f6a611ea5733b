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

// What an exception that is no std::exception is called in messages.
inline constexpr const char* unknownExceptionText = "an exception of unknown type";

// Sets *exception to an Error "<context>: <message>" (the unknown-type text when `message` is
// null) and returns undefined. Never throws: without memory for the text it throws a fixed one.
JSValueRef raise(JSContextRef ctx, JSValueRef* exception, std::string_view context, const char* message) noexcept;

// Runs `body` (which returns a JSValueRef) where JavaScriptCore has called into native code. A
// C++ exception leaving it becomes a script exception (raise), so that none unwinds through
// JavaScriptCore's C frames.
template <typename Body>
JSValueRef atBoundary(JSContextRef ctx, JSValueRef* exception, std::string_view context, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& error) {
        return raise(ctx, exception, context, error.what());
    } catch (...) {
        return raise(ctx, exception, context, nullptr);
    }
}
// "message (sourceURL:line)" of a thrown value; `fallbackURL` when it carries no source.
std::string describeException(JSContextRef ctx, JSValueRef exception, const std::string& fallbackURL);

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name);
void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value);

} // namespace host::script
