/*
 * Converts JavaScriptCore values to foundation::Value and back, and UTF-8 text to JavaScriptCore's
 * UTF-16 strings and back. toValue and fromValue walk arrays and objects recursively through
 * toValueAt and fromValueAt, which carry a depth and refuse containers at maxValueDepth, so a
 * cyclic value ends in a ConversionError instead of endless recursion. Text crosses through
 * decodeUTF8 and appendUTF8, which turn malformed bytes and lone surrogates into U+FFFD.
 * StringHolder releases each temporary JSStringRef at scope end, also when a conversion throws.
 * raise, makeError and describeException turn native errors into script errors and script
 * exceptions into text.
 */
#include "Platform/Host/ScriptValue.h"

#include <cmath>
#include <vector>

namespace host::script {
namespace {

constexpr double maxSafeInteger = 9007199254740991.0; // 2^53 - 1
constexpr char32_t replacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i`; malformed input gives U+FFFD and skips one byte.
char32_t decodeUTF8(std::string_view s, std::size_t& i)
{
    // Bytes are read as unsigned char so that comparisons with 0x80 and the bit masks work
    // whatever the signedness of char.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte's high bits give the sequence length, and min is the smallest code point that
    // needs that length, so an overlong form such as C0 80 (which gives cp 0, below 0x80) is
    // rejected by the check after the loop.
    if ((lead & 0xE0) == 0xC0) { length = 2; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; cp = lead & 0x07; min = 0x10000; }
    else { ++i; return replacement; }
    // A sequence cut off by the end of the text is malformed, and checking before the loop keeps
    // byte(i + k) inside s.
    if (i + length > s.size()) { ++i; return replacement; }
    for (int k = 1; k < length; ++k) {
        // Only one byte is skipped on failure, so a byte that is a valid lead is decoded on the
        // next call.
        if ((byte(i + k) & 0xC0) != 0x80) { ++i; return replacement; }
        // Example: E2 82 AC starts at cp 0x2, becomes (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) |
        // 0x2C = 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Surrogate halves and values past U+10FFFF are no scalar values and would give invalid UTF-8
    // when encoded again.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return replacement; }
    i += length;
    return cp;
}

// Callers pass only values up to U+10FFFF with no lone surrogates; for example U+20AC takes the
// three-byte branch and gives E2 82 AC.
void appendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Owns one JSStringRef and releases it in the destructor; copying is deleted so that no second
// holder releases the same string.
struct StringHolder {
    JSStringRef string;
    explicit StringHolder(JSStringRef s) : string(s) {}
    ~StringHolder() { JSStringRelease(string); }
    StringHolder(const StringHolder&) = delete;
    StringHolder& operator=(const StringHolder&) = delete;
};

// depth counts the arrays and objects that enclose value; primitives return before the depth
// check, so only containers count toward maxValueDepth.
foundation::Value toValueAt(JSContextRef ctx, JSValueRef value, int depth)
{
    switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
    case kJSTypeNull:
        return nullptr;
    case kJSTypeBoolean:
        return JSValueToBoolean(ctx, value);
    case kJSTypeNumber: {
        // Example: 3.0 gives the integer 3, while 3.5, NaN, Infinity and 2^53 (one past
        // maxSafeInteger) give doubles.
        const double number = JSValueToNumber(ctx, value, nullptr);
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= maxSafeInteger)
            return static_cast<std::int64_t>(number);
        return number;
    }
    case kJSTypeString:
        return toUTF8(ctx, value);
    case kJSTypeSymbol:
        throw ConversionError("a symbol cannot be passed to native code");
    default:
        break;
    }
    // Any other type is an object; a null result from JSValueToObject gives null rather than an
    // error.
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    if (!object)
        return nullptr;
    // Function objects are refused here, before they could be read as objects.
    if (JSObjectIsFunction(ctx, object))
        throw ConversionError("a function cannot be passed to native code");
    if (depth >= maxValueDepth)
        throw ConversionError("a value nests deeper than " + std::to_string(maxValueDepth) + " levels");
    if (JSValueIsArray(ctx, value)) {
        // The length property bounds the loop; a hole reads as undefined and becomes null in the
        // list.
        const double length = JSValueToNumber(ctx, property(ctx, object, "length"), nullptr);
        foundation::Value list = foundation::Value::array();
        for (unsigned i = 0; i < static_cast<unsigned>(length); ++i) {
            JSValueRef exception = nullptr;
            JSValueRef element = JSObjectGetPropertyAtIndex(ctx, object, i, &exception);
            // A throwing element getter aborts the whole conversion instead of leaving a partial
            // array.
            if (exception)
                throw ConversionError("an array element could not be read");
            list.push_back(toValueAt(ctx, element, depth + 1));
        }
        return list;
    }
    foundation::Value dictionary = foundation::Value::object();
    // The name array must be released on every path, which is why the catch below releases it
    // before rethrowing.
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
    const std::size_t count = JSPropertyNameArrayGetCount(names);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            // The name array keeps ownership of name, so it gets no StringHolder.
            JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
            JSValueRef exception = nullptr;
            JSValueRef member = JSObjectGetProperty(ctx, object, name, &exception);
            if (exception)
                throw ConversionError("a property could not be read");
            // Like JSON.stringify: members holding functions or undefined are left out.
            if (JSValueIsUndefined(ctx, member))
                continue;
            if (JSValueIsObject(ctx, member) && JSObjectIsFunction(ctx, JSValueToObject(ctx, member, nullptr)))
                continue;
            // Each member adds one level of depth; its key is converted from UTF-16 to UTF-8.
            dictionary[toUTF8(name)] = toValueAt(ctx, member, depth + 1);
        }
    } catch (...) {
        JSPropertyNameArrayRelease(names);
        throw;
    }
    JSPropertyNameArrayRelease(names);
    return dictionary;
}

// Uses the same depth rule as toValueAt: only arrays and objects at maxValueDepth are refused.
JSValueRef fromValueAt(JSContextRef ctx, const foundation::Value& value, int depth)
{
    using Type = foundation::Value::value_t;
    switch (value.type()) {
    case Type::null:
    case Type::discarded:
        // Both null and discarded become script null.
        return JSValueMakeNull(ctx);
    case Type::boolean:
        return JSValueMakeBoolean(ctx, value.get<bool>());
    case Type::number_integer:
        // Integers beyond 2^53 in magnitude lose precision in the double; for example 2^53 + 1
        // becomes 2^53.
        return JSValueMakeNumber(ctx, static_cast<double>(value.get<std::int64_t>()));
    case Type::number_unsigned:
        return JSValueMakeNumber(ctx, static_cast<double>(value.get<std::uint64_t>()));
    case Type::number_float:
        return JSValueMakeNumber(ctx, value.get<double>());
    case Type::string: {
        // The holder releases the temporary string once JSValueMakeString has made the script
        // value from it.
        StringHolder s(makeString(value.get_ref<const std::string&>()));
        return JSValueMakeString(ctx, s.string);
    }
    case Type::binary:
        // Binary data has no script form and becomes null.
        return JSValueMakeNull(ctx);
    case Type::array:
    case Type::object:
        break;
    }
    if (depth >= maxValueDepth)
        throw ConversionError("a value nests deeper than " + std::to_string(maxValueDepth) + " levels");
    if (value.is_array()) {
        // Each element goes into the array at once: a list of them off the stack would be
        // invisible to the collector.
        JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        unsigned index = 0;
        for (const auto& element : value)
            JSObjectSetPropertyAtIndex(ctx, array, index++, fromValueAt(ctx, element, depth + 1), nullptr);
        return array;
    }
    JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
    for (const auto& [key, member] : value.items()) {
        // Each member is stored in the object right after its conversion, for the same reason the
        // array elements are.
        JSValueRef converted = fromValueAt(ctx, member, depth + 1);
        StringHolder name(makeString(key));
        JSObjectSetProperty(ctx, object, name.string, converted, kJSPropertyAttributeNone, nullptr);
    }
    return object;
}

} // namespace

// Each code point becomes one UTF-16 unit, or two from U+10000 on; the reserve always suffices
// because an n-byte sequence never yields more than n units.
JSStringRef makeString(std::string_view utf8)
{
    std::vector<JSChar> units;
    units.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = decodeUTF8(utf8, i);
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D
            // and the low unit is 0xDC00 + 0x200 = 0xDE00.
            units.push_back(static_cast<JSChar>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<JSChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<JSChar>(cp));
        }
    }
    // Building from units with an explicit count keeps embedded NULs, which a C-string constructor
    // would cut at.
    return JSStringCreateWithCharacters(units.data(), units.size());
}

std::string toUTF8(JSStringRef string)
{
    const JSChar* units = JSStringGetCharactersPtr(string);
    const std::size_t length = JSStringGetLength(string);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = units[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = replacement; // a lone surrogate
        }
        appendUTF8(out, cp);
    }
    return out;
}

// A conversion that throws (for example a throwing toString) is caught into the local exception
// and not passed on; the fixed text is returned instead.
std::string toUTF8(JSContextRef ctx, JSValueRef value)
{
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
    if (!string)
        return "(a value without a text form)";
    // The holder releases the copy once its text has been read.
    StringHolder holder(string);
    return toUTF8(string);
}

foundation::Value toValue(JSContextRef ctx, JSValueRef value) { return toValueAt(ctx, value, 0); }

JSValueRef fromValue(JSContextRef ctx, const foundation::Value& value) { return fromValueAt(ctx, value, 0); }

JSObjectRef makeError(JSContextRef ctx, const std::string& message)
{
    StringHolder text(makeString(message));
    JSValueRef argument = JSValueMakeString(ctx, text.string);
    return JSObjectMakeError(ctx, 1, &argument, nullptr);
}

// Returning undefined lets a callback return raise's result directly; without an exception slot
// nothing is reported.
JSValueRef raise(JSContextRef ctx, JSValueRef* exception, std::string_view context, const char* message) noexcept
{
    // The fallback becomes a plain string value, not an Error, since building the Error's message
    // is what failed.
    static constexpr const char* fallback = "a native exception (no memory to describe it)";
    if (!exception)
        return JSValueMakeUndefined(ctx);
    // The concatenation allocates and may throw, and the catch-all keeps this noexcept function
    // from terminating.
    try {
        *exception = makeError(ctx, std::string(context) + ": " + (message ? message : unknownExceptionText));
    } catch (...) {
        JSStringRef text = JSStringCreateWithUTF8CString(fallback);
        *exception = JSValueMakeString(ctx, text);
        JSStringRelease(text);
    }
    return JSValueMakeUndefined(ctx);
}

std::string describeException(JSContextRef ctx, JSValueRef exception, const std::string& fallbackURL)
{
    std::string text = toUTF8(ctx, exception);
    std::string source = fallbackURL;
    std::string line = "?";
    if (JSValueIsObject(ctx, exception)) {
        JSObjectRef object = JSValueToObject(ctx, exception, nullptr);
        JSValueRef url = property(ctx, object, "sourceURL");
        if (JSValueIsString(ctx, url))
            source = toUTF8(ctx, url);
        JSValueRef number = property(ctx, object, "line");
        if (JSValueIsNumber(ctx, number))
            line = std::to_string(static_cast<long>(JSValueToNumber(ctx, number, nullptr)));
    }
    return text + " (" + source + ":" + line + ")";
}

// Read errors are ignored, since no exception slot is passed.
JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name)
{
    StringHolder key(JSStringCreateWithUTF8CString(name));
    return JSObjectGetProperty(ctx, object, key.string, nullptr);
}

// Unlike property, the name goes through makeString, so it is decoded as UTF-8.
void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    StringHolder key(makeString(name));
    JSObjectSetProperty(ctx, object, key.string, value, kJSPropertyAttributeNone, nullptr);
}

} // namespace host::script
