#include "Player/Views/PlayerSourceModel.h"

#include <gtest/gtest.h>

namespace {

using foundation::Value;

TEST(PlayerSourceModelTest, MapsEntriesWithNestedPlaylists)
{
    const Value source = Value::parse(R"([
        {"type": 5, "url": "file:///subs.srt", "name": "English"},
        {"type": 6, "url": "file:///backdrop.png", "value": "v"},
        {"type": 9, "url": "anything", "unknown": true},
        {"url": "no-type", "playlist": [
            {"type": 7, "url": "file:///logo.png", "playlist": [{"type": 1, "name": "deep"}]},
            {"name": "second"}
        ]}
    ])");
    auto list = PlayerSourceModel::listFromValue(source);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0]->type(), PlayerSourceTypeSubtitle);
    EXPECT_EQ((*list)[0]->url(), "file:///subs.srt");
    EXPECT_EQ((*list)[0]->name(), "English");
    EXPECT_EQ((*list)[1]->type(), PlayerSourceTypeBackdrop);
    EXPECT_EQ((*list)[1]->value(), "v");
    // Code 9 has no named constant but is kept as given.
    EXPECT_EQ((*list)[2]->type(), 9u);
    EXPECT_FALSE((*list)[2]->playlist());
    EXPECT_EQ((*list)[3]->type(), 0u); // no "type" key

    const auto& nested = (*list)[3]->playlist();
    ASSERT_TRUE(nested);
    ASSERT_EQ(nested->size(), 2u);
    EXPECT_EQ((*nested)[0]->type(), PlayerSourceTypeLogo);
    EXPECT_EQ((*nested)[0]->url(), "file:///logo.png");
    ASSERT_TRUE((*nested)[0]->playlist());
    ASSERT_EQ((*nested)[0]->playlist()->size(), 1u);
    EXPECT_EQ((*(*nested)[0]->playlist())[0]->name(), "deep");
    EXPECT_EQ((*nested)[1]->name(), "second");
    // Without a "url" key the url stays unset.
    EXPECT_FALSE((*nested)[1]->url());
}

TEST(PlayerSourceModelTest, ValuesThatAreNoListGiveNoList)
{
    for (const char* text : {R"({"type": 5})", "\"text\"", "12", "null", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PlayerSourceModel::listFromValue(Value::parse(text)));
    }
    // No list is described as "(null)".
    EXPECT_EQ(PlayerSourceModel::describeList(std::nullopt), "(null)");
}

TEST(PlayerSourceModelTest, WrongKindsLeaveTheirPropertyAtItsDefault)
{
    jsonmodel::MapErrors errors;
    auto list = PlayerSourceModel::listFromValue(
        Value::parse(R"([{"type": "5", "url": 7, "playlist": {"type": 5}}, 3, {"type": -1}])"), &errors);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u); // the number entry is left out
    EXPECT_EQ((*list)[0]->type(), 0u);
    EXPECT_FALSE((*list)[0]->url());
    EXPECT_FALSE((*list)[0]->playlist());
    EXPECT_EQ((*list)[1]->type(), 0u); // a negative code is no unsigned code
    EXPECT_FALSE(errors.empty());
}

TEST(PlayerSourceModelTest, DescribesTheMappedKeysOnly)
{
    auto list = PlayerSourceModel::listFromValue(Value::parse(R"([{"type": 6, "url": "u", "extra": 1}])"));
    ASSERT_TRUE(list);
    const std::string text = PlayerSourceModel::describeList(list);
    // The description holds mapped keys such as url and leaves out input keys the model does not
    // map, such as extra.
    EXPECT_NE(text.find("\"url\""), std::string::npos) << text;
    EXPECT_EQ(text.find("extra"), std::string::npos) << text;
}

} // namespace
