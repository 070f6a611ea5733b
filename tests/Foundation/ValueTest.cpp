/*
 * Tests foundation's JSON Value. It covers parseJSON's limit on nesting depth, its error results
 * for bad or NUL-containing text, and the measures nestingDepth and pathDeeperThan. It also checks
 * that describe does not walk past the limit. The helpers build deep values and texts in loops, so
 * the tests themselves never recurse deeply.
 */
#include "Platform/Foundation/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using foundation::maxValueDepth;
using foundation::Value;

namespace {

// Lists nested `levels` deep around 1, built without recursion.
Value nestedLists(std::size_t levels)
{
    // Each step wraps the previous value in a one-element array; zero levels leaves the plain 1.
    Value value = 1;
    for (std::size_t i = 0; i < levels; ++i)
        value = Value::array({std::move(value)});
    return value;
}

std::string nestedText(std::size_t levels)
{
    // For 2 levels this gives [[1]].
    return std::string(levels, '[') + "1" + std::string(levels, ']');
}

} // namespace

TEST(Value, ParseTakesNestingUpToTheLimitAndRefusesDeeper)
{
    // Exactly maxValueDepth brackets parse, and the depth counts one level per list.
    const auto atLimit = foundation::parseJSON(nestedText(maxValueDepth));
    ASSERT_TRUE(atLimit.value) << atLimit.error;
    EXPECT_EQ(foundation::nestingDepth(*atLimit.value), maxValueDepth);

    for (std::size_t levels : {maxValueDepth + 1, std::size_t{100000}}) {
        const auto past = foundation::parseJSON(nestedText(levels));
        EXPECT_FALSE(past.value);
        // 129 and 100000 levels give the same error. The parser stops at the first bracket past
        // the limit, the 129th '[', at byte 128.
        EXPECT_EQ(past.error, "JSON text nests deeper than 128 levels at byte 128");
    }
    // Brackets inside texts are no nesting; dictionaries count like lists.
    const std::string brackets = "[\"" + std::string(500, '[') + "\\\"{\"]";
    EXPECT_TRUE(foundation::parseJSON(brackets).value);
    std::string dictionaries;
    // The loop opens maxValueDepth + 1 dictionaries, one more than allowed.
    for (std::size_t i = 0; i <= maxValueDepth; ++i)
        dictionaries += "{\"a\":";
    dictionaries += "1" + std::string(maxValueDepth + 1, '}');
    EXPECT_FALSE(foundation::parseJSON(dictionaries).value);
}

TEST(Value, ParseReportsBadTextWithoutThrowing)
{
    const char* cases[] = {
        "1e400",              // out of range for a double
        "[\"\\ud800\"]",      // lone surrogate
        "\"\\udc00x\"",       // lone low surrogate
        "\"\xff\xfe\"",       // invalid UTF-8
        "{\"a\": 1,}",        // trailing comma
        "[1] 2",              // text after the value
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        foundation::ParseResult result;
        // Assigning inside EXPECT_NO_THROW reports a throw as a failure and leaves result empty in
        // that case.
        EXPECT_NO_THROW(result = foundation::parseJSON(text));
        EXPECT_FALSE(result.value);
        EXPECT_NE(result.error.find("JSON text: "), std::string::npos) << result.error;
    }
    const auto fine = foundation::parseJSON(R"({"b": 1.5, "a": [1, "x", null, true]})");
    ASSERT_TRUE(fine.value);
    // describe keeps the keys in parsed order (b before a) and writes compact text.
    EXPECT_EQ(foundation::describe(*fine.value), R"({"b":1.5,"a":[1,"x",null,true]})");
}

TEST(Value, ParseRefusesANulAnywhere)
{
    using namespace std::string_view_literals;
    // byte is the offset of the first NUL. A NUL after a complete value is not skipped as
    // whitespace, and one inside a string is reported at its own offset.
    const struct {
        std::string_view text;
        std::size_t byte;
    } cases[] = {
        {"[1]\0garbage"sv, 3},
        {"{\"a\": 1}\0{\"b\": 2}"sv, 8},
        {"[1]\0"sv, 3}, // a NUL is no whitespace
        {"[1] \0 \n"sv, 4},
        {"1\0"sv, 1},
        {"\0[1]"sv, 0},
        {"[\"a\0b\"]"sv, 3}, // inside a text: a control character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const auto result = foundation::parseJSON(c.text);
        EXPECT_FALSE(result.value);
        EXPECT_EQ(result.error, "JSON text: NUL character at byte " + std::to_string(c.byte));
    }
}

TEST(Value, DepthAndWhereItPassesTheLimit)
{
    EXPECT_EQ(foundation::nestingDepth(Value(3)), 0u);
    // A scalar has depth 0 and an empty list depth 1.
    EXPECT_EQ(foundation::nestingDepth(Value::array()), 1u);
    EXPECT_EQ(foundation::nestingDepth(nestedLists(maxValueDepth)), maxValueDepth);
    // Counting stops at one past the limit instead of walking all 100000 levels.
    EXPECT_EQ(foundation::nestingDepth(nestedLists(100000)), maxValueDepth + 1); // stops counting

    const Value mixed = Value::parse(R"({"a": 1, "b": [0, {"c": []}]})");
    // The levels are the object, the list under b, the object inside it and the list under c:
    // depth 4.
    EXPECT_EQ(foundation::nestingDepth(mixed), 4u);
    EXPECT_EQ(foundation::pathDeeperThan(mixed, 4), std::nullopt);
    // pathDeeperThan names the first container that lies deeper than the given depth; depth 0
    // yields the root itself, as an empty path. A scalar has no container, so it gives nullopt.
    EXPECT_EQ(foundation::pathDeeperThan(mixed, 3), ".b[1].c");
    EXPECT_EQ(foundation::pathDeeperThan(mixed, 2), ".b[1]");
    EXPECT_EQ(foundation::pathDeeperThan(mixed, 1), ".b");
    EXPECT_EQ(foundation::pathDeeperThan(mixed, 0), "");
    EXPECT_EQ(foundation::pathDeeperThan(Value("text"), 0), std::nullopt);
    // With one argument the limit is maxValueDepth. The path reaches the 129th list through 128
    // steps of "[0]", three characters each.
    EXPECT_EQ(foundation::pathDeeperThan(nestedLists(maxValueDepth + 1))->size(), 3 * maxValueDepth);
}

TEST(Value, DescribeWalksNoValueDeeperThanTheLimit)
{
    EXPECT_EQ(foundation::describe(nestedLists(maxValueDepth)), nestedText(maxValueDepth));
    for (std::size_t levels : {maxValueDepth + 1, std::size_t{100000}})
        EXPECT_EQ(foundation::describe(nestedLists(levels)), "<value nests deeper than 128 levels>");
    // The invalid byte 0xFF comes out as U+FFFD, encoded EF BF BD.
    EXPECT_EQ(foundation::describe(Value("\xff")), "\"\xEF\xBF\xBD\""); // invalid UTF-8 replaced
}
