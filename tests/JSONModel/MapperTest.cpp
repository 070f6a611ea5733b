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
    std::uint64_t type{0};
    std::optional<std::string> name;
    std::optional<std::string> url;
    std::optional<std::string> value;
    std::optional<jsonmodel::List<Source>> playlist;

    static const jsonmodel::Schema<Source>& schema()
    {
        static const jsonmodel::Schema<Source> schema{
            jsonmodel::field("type", &Source::type),
            jsonmodel::field("name", &Source::name),
            jsonmodel::field("url", &Source::url),
            jsonmodel::field("value", &Source::value),
            jsonmodel::field("playlist", &Source::playlist, jsonmodel::listOf<Source>()),
        };
        return schema;
    }
};

} // namespace

TEST(Mapper, MapsListsOfDictionariesWithNestedPlaylists)
{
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
        {R"({"type": -1})", 0, std::nullopt, false, "[0].type: expected an integer, got integer"},
        {R"({"type": 6.5})", 0, std::nullopt, false, "[0].type: expected an integer, got double"},
        {R"({"type": 1e30})", 0, std::nullopt, false, "[0].type: expected an integer, got double"},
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
        const auto list = jsonmodel::mapList<Source>(Value::array({Value::parse(c.entry)}), &errors);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0]->type, c.type);
        EXPECT_EQ((*list)[0]->url, c.url);
        EXPECT_EQ((*list)[0]->playlist.has_value(), c.hasPlaylist);
        const std::string reported = errors.empty() ? "" : errors[0].path + ": " + errors[0].message;
        EXPECT_EQ(reported, c.error);
        EXPECT_LE(errors.size(), 1u);
    }
}

TEST(Mapper, EntriesThatAreNotDictionariesAreLeftOutAndReported)
{
    const Value input = Value::parse(R"([{"url": "a"}, "text", null, {"playlist": [1, {"url": "b"}]}, [ ]])");
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->url, "a");
    ASSERT_EQ((*list)[1]->playlist->size(), 1u);
    EXPECT_EQ((*(*list)[1]->playlist)[0]->url, "b");
    EXPECT_EQ(errors, (MapErrors{
                          {"[1]", "expected a dictionary, got text"},
                          {"[2]", "expected a dictionary, got null"},
                          {"[3].playlist[0]", "expected a dictionary, got integer"},
                          {"[4]", "expected a dictionary, got list"},
                      }));

    // One record alone maps the same way.
    EXPECT_EQ(jsonmodel::mapRecord<Source>(Value::parse(R"({"url": "c"})"))->url, "c");
    errors.clear();
    EXPECT_EQ(jsonmodel::mapRecord<Source>(Value("text"), &errors), nullptr);
    EXPECT_EQ(errors, (MapErrors{{"", "expected a dictionary, got text"}}));
}

TEST(Mapper, AValueThatIsNotAListGivesNoList)
{
    for (const char* input : {"null", "{}", R"({"url": "a"})", R"("[]")", "5"}) {
        MapErrors errors;
        EXPECT_EQ(jsonmodel::mapList<Source>(Value::parse(input), &errors), std::nullopt) << input;
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].path, "");
    }
    // Without an error report as well.
    EXPECT_EQ(jsonmodel::mapList<Source>(Value("x")), std::nullopt);
    const auto empty = jsonmodel::mapList<Source>(Value::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Mapper, DeeplyNestedPlaylistsStopAtTheDepthLimitWithoutCrashing)
{
    Value input = Value::array({Value::object({{"url", "leaf"}})});
    for (int i = 0; i < 5000; ++i)
        input = Value::array({Value::object({{"playlist", std::move(input)}})});
    MapErrors errors;
    const auto list = jsonmodel::mapList<Source>(input, &errors);
    ASSERT_TRUE(list);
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
