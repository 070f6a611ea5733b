/*
 * Tests how jsonmodel maps foundation::Value trees onto a Model type whose schema binds keys to
 * fields. mapList maps a list into records and mapRecord maps one dictionary, and both can report
 * into MapErrors. A value of the wrong kind or out of range leaves its property unset and is
 * reported at a path such as "[0].type". Entries that are not dictionaries are left out. Nested
 * playlists stop at a depth limit, values nested too deep fail the whole mapping, and errors past
 * a limit collapse into one count. description writes a mapped record back as JSON.
 */
#include "Platform/JSONModel/Model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using foundation::Value;
using jsonmodel::MapError;
using jsonmodel::MapErrors;

namespace {

// A record of the shape the player's source entries have.
struct Source : jsonmodel::Model<Source> {
    // Not optional: when absent it stays 0, and description still writes it.
    std::uint64_t type{0};
    std::optional<std::string> name;
    std::optional<std::string> url;
    std::optional<std::string> value;
    // A list of Source itself, so playlists nest and are subject to the depth limit.
    std::optional<jsonmodel::List<Source>> playlist;
    std::optional<float> rate;
    std::optional<std::int16_t> track;
    std::optional<Value> options;

    static const jsonmodel::Schema<Source>& schema()
    {
        // A function-local static, built on the first call and shared by every mapping after that.
        static const jsonmodel::Schema<Source> schema{
            jsonmodel::field("type", &Source::type),
            jsonmodel::field("name", &Source::name),
            jsonmodel::field("url", &Source::url),
            jsonmodel::field("value", &Source::value),
            jsonmodel::field("playlist", &Source::playlist, jsonmodel::listOf<Source>()),
            jsonmodel::field("rate", &Source::rate),
            jsonmodel::field("track", &Source::track),
            jsonmodel::field("options", &Source::options),
        };
        return schema;
    }
};

} // namespace

TEST(Mapper, MapsListsOfDictionariesWithNestedPlaylists)
{
    // "extra" has no field and is ignored without an error.
    const Value input = Value::parse(R"([
        {"type": 6, "url": "file:///b.png", "extra": true},
        {"name": "n", "value": "v", "playlist": [
            {"type": 5, "url": "a.srt"},
            {"playlist": [{"url": "deep"}]}
        ]}
    ])");
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // Neither the unknown key nor the absent fields count as errors.
    EXPECT_TRUE(errors.empty());

    const Source& first = *(*list)[0];
    EXPECT_EQ(first.type, 6u);
    EXPECT_EQ(first.url, "file:///b.png");
    EXPECT_EQ(first.name, std::nullopt);
    EXPECT_EQ(first.playlist, std::nullopt);

    const Source& second = *(*list)[1];
    EXPECT_EQ(second.type, 0u); // absent
    EXPECT_EQ(second.name, "n");
    ASSERT_TRUE(second.playlist);
    ASSERT_EQ(second.playlist->size(), 2u);
    EXPECT_EQ((*second.playlist)[0]->type, 5u);
    EXPECT_EQ((*second.playlist)[0]->url, "a.srt");
    ASSERT_TRUE((*second.playlist)[1]->playlist);
    EXPECT_EQ((*(*second.playlist)[1]->playlist)[0]->url, "deep");

    // Written back: the mapped keys only, unset ones left out, nesting kept.
    EXPECT_EQ(second.description(),
              R"({"type":0,"name":"n","value":"v","playlist":[{"type":5,"url":"a.srt"},{"type":0,"playlist":[{"type":0,"url":"deep"}]}]})");
}

TEST(Mapper, ValuesOfTheWrongKindLeaveTheirPropertyUnsetAndAreReported)
{
    const struct {
        const char* entry;
        std::uint64_t type;
        std::optional<std::string> url;
        bool hasPlaylist;
        const char* error; // path and message, or empty for none
    } cases[] = {
        {R"({"type": 7.0})", 7, std::nullopt, false, ""}, // script numbers may be doubles
        {R"({"type": "6"})", 0, std::nullopt, false, "[0].type: expected an integer, got text"},
        {R"({"type": -1})", 0, std::nullopt, false, "[0].type: value -1 is out of range (0 to 18446744073709551615)"},
        {R"({"type": 6.5})", 0, std::nullopt, false, "[0].type: expected an integer, got double"},
        {R"({"type": 1e30})", 0, std::nullopt, false, "[0].type: value 1e+30 is out of range (0 to 18446744073709551615)"},
        {R"({"track": 70000})", 0, std::nullopt, false, "[0].track: value 70000 is out of range (-32768 to 32767)"},
        {R"({"track": -32768})", 0, std::nullopt, false, ""},
        {R"({"rate": 1e300})", 0, std::nullopt, false,
         "[0].rate: value 1e+300 is out of range (-3.4028234663852886e+38 to 3.4028234663852886e+38)"},
        {R"({"rate": "fast"})", 0, std::nullopt, false, "[0].rate: expected a number, got text"},
        {R"({"type": true})", 0, std::nullopt, false, "[0].type: expected an integer, got boolean"},
        {R"({"url": 5, "type": 6})", 6, std::nullopt, false, "[0].url: expected a text, got integer"},
        {R"({"url": null})", 0, std::nullopt, false, ""},
        {R"({"url": ""})", 0, "", false, ""},
        {R"({"playlist": "x"})", 0, std::nullopt, false, "[0].playlist: expected a list, got text"},
        {R"({"playlist": {}})", 0, std::nullopt, false, "[0].playlist: expected a list, got dictionary"},
        {R"({"playlist": []})", 0, std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        MapErrors errors;
        // Each entry is wrapped in a one-element list, so every reported path begins with "[0]".
        const auto list = jsonmodel::mapList<Source>(Value::array({Value::parse(c.entry)}), &errors);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0]->type, c.type);
        EXPECT_EQ((*list)[0]->url, c.url);
        EXPECT_EQ((*list)[0]->playlist.has_value(), c.hasPlaylist);
        // No case gives a rate that fits a float, so rate is never set.
        EXPECT_EQ((*list)[0]->rate, std::nullopt); // none given fits
        // Only the first error is compared; the check below makes sure there is at most one.
        const std::string reported = errors.empty() ? "" : errors[0].path + ": " + errors[0].message;
        EXPECT_EQ(reported, c.error);
        EXPECT_LE(errors.size(), 1u);
    }
}

TEST(Mapper, EntriesThatAreNotDictionariesAreLeftOutAndReported)
{
    // Of the five entries, only indices 0 and 3 are dictionaries.
    const Value input = Value::parse(R"([{"url": "a"}, "text", null, {"playlist": [1, {"url": "b"}]}, [ ]])");
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->url, "a");
    // Inside entry 3's playlist the integer is dropped too, leaving the one nested record.
    ASSERT_EQ((*list)[1]->playlist->size(), 1u);
    EXPECT_EQ((*(*list)[1]->playlist)[0]->url, "b");
    // Paths give input positions, so dropped entries do not shift the indices of later ones.
    EXPECT_EQ(errors, (MapErrors{
                          {"[1]", "expected a dictionary, got text"},
                          {"[2]", "expected a dictionary, got null"},
                          {"[3].playlist[0]", "expected a dictionary, got integer"},
                          {"[4]", "expected a dictionary, got list"},
                      }));

    // One record alone maps the same way.
    EXPECT_EQ(jsonmodel::mapRecord<Source>(Value::parse(R"({"url": "c"})"))->url, "c");
    errors.clear();
    // A non-dictionary gives a null record and one error at the empty path.
    EXPECT_EQ(jsonmodel::mapRecord<Source>(Value("text"), &errors), nullptr);
    EXPECT_EQ(errors, (MapErrors{{"", "expected a dictionary, got text"}}));
}

TEST(Mapper, AValueThatIsNotAListGivesNoList)
{
    // Each input, even the JSON string "[]", is not a list, so each gives nullopt and one error at
    // the root.
    for (const char* input : {"null", "{}", R"({"url": "a"})", R"("[]")", "5"}) {
        MapErrors errors;
        EXPECT_EQ(jsonmodel::mapList<Source>(Value::parse(input), &errors), std::nullopt) << input;
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].path, "");
    }
    // Without an error report as well.
    EXPECT_EQ(jsonmodel::mapList<Source>(Value("x")), std::nullopt);
    // An empty list maps to an empty result, not a failure.
    const auto empty = jsonmodel::mapList<Source>(Value::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Mapper, DeeplyNestedPlaylistsStopAtTheDepthLimitWithoutCrashing)
{
    // 40 levels of playlists: 81 levels of values, within their limit.
    Value input = Value::array({Value::object({{"url", "leaf"}})});
    for (int i = 0; i < 40; ++i)
        input = Value::array({Value::object({{"playlist", std::move(input)}})});
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
    // Counts records down the first entries; the count is expected to stop at maxDepth, with one
    // error for what was cut off.
    int depth = 1;
    const Source* entry = (*list)[0].get();
    while (entry->playlist) {
        entry = (*entry->playlist)[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, jsonmodel::detail::MapContext::maxDepth);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "lists nest deeper than 32 levels");

    // The limit is per mapping: the next one starts at the top again.
    EXPECT_EQ(jsonmodel::mapList<Source>(Value::parse(R"([{"playlist": [{}]}])"))->at(0)->playlist->size(), 1u);
}

namespace {

// A list holding one record whose "options" are lists nested `levels` deep.
Value withOptionsNested(std::size_t levels)
{
    // 1 is the innermost value, wrapped in levels lists.
    Value options = 1;
    for (std::size_t i = 0; i < levels; ++i)
        options = Value::array({std::move(options)});
    return Value::array({Value::object({{"url", "u"}, {"options", std::move(options)}})});
}

} // namespace

TEST(Mapper, ValuesNestedPastTheLimitAreNotMappedAtAll)
{
    // The list and the record are two levels; the options fill the rest.
    const std::size_t fits = foundation::maxValueDepth - 2;
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(withOptionsNested(fits), &errors);
    ASSERT_TRUE(list);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(foundation::nestingDepth(*(*list)[0]->options), fits);

    // One level too deep and far too deep both reject the whole list, not just the options.
    for (std::size_t levels : {fits + 1, std::size_t{100000}}) {
        MapErrors deep;
        EXPECT_EQ(jsonmodel::mapList<Source>(withOptionsNested(levels), &deep), std::nullopt);
        ASSERT_EQ(deep.size(), 1u);
        // The path is reported from inside the options lists, starting at "[0].options[0]".
        EXPECT_EQ(deep[0].path.rfind("[0].options[0]", 0), 0u) << deep[0].path;
        EXPECT_EQ(deep[0].message, "values nest deeper than 128 levels");
    }
    // Mapping the record alone fails the same way.
    EXPECT_EQ(jsonmodel::mapRecord<Source>(withOptionsNested(100000)[0]), nullptr);
    // From text: the parse refuses first.
    const std::string text = "[{\"options\": " + std::string(200000, '[') + std::string(200000, ']') + "}]";
    // 200000 brackets: parseJSON gives no value, so no mapper ever sees it.
    EXPECT_FALSE(foundation::parseJSON(text).value);
}

TEST(Mapper, ErrorsStopAtTheLimitWithACountOfTheRest)
{
    Value input = Value::array();
    for (int i = 0; i < 1000; ++i)
        input.push_back("not a dictionary");
    // Comes after the 1000 bad entries, so it shows that mapping continues past the error limit.
    input.push_back(Value::object({{"url", "kept"}}));
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->url, "kept");
    // The first maxErrors errors are listed and one summary follows. With 1000 errors and "900
    // more" left out, that is the first 100, errors[0] to errors[99].
    ASSERT_EQ(errors.size(), jsonmodel::detail::MapContext::maxErrors + 1);
    EXPECT_EQ(errors[99], (MapError{"[99]", "expected a dictionary, got text"}));
    EXPECT_EQ(errors.back(), (MapError{"", "900 more errors left out"}));

    // The next mapping counts afresh.
    errors.clear();
    // One bad entry gives one error, so the limit starts afresh for each mapping.
    jsonmodel::mapList<Source>(Value::array({1}), &errors);
    EXPECT_EQ(errors.size(), 1u);
}
