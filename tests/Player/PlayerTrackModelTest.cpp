/*
 * Checks, without mpv, how an mpv track type text maps to a track type and how the track and
 * seekable-range models build their descriptions.
 */
#include "Player/PlayerSeekableModel.h"
#include "Player/PlayerTrackModel.h"

#include <gtest/gtest.h>

TEST(PlayerTrackModel, TypeFromMpvTypeTextIsExactAndCaseSensitive)
{
    // Only the exact lowercase words map. Anything else, including "Sub", an empty text or
    // "subtitle", falls back to the video type.
    const std::pair<const char*, PlayerTrackType> cases[] = {
        {"sub", PlayerTrackTypeSubtitle}, {"audio", PlayerTrackTypeAudio}, {"video", PlayerTrackTypeVideo},
        {"Sub", PlayerTrackTypeVideo},    {"", PlayerTrackTypeVideo},      {"subtitle", PlayerTrackTypeVideo},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(PlayerTrackModel::typeForMpvType(text), type) << text;
}

TEST(PlayerTrackModel, DescriptionIsIdLanguageAndTitleSeparatedByBlanks)
{
    PlayerTrackModel track;
    EXPECT_EQ(track.type(), 0u);
    track.setID("3");
    // With only the ID set, the empty language and title still leave both separating blanks.
    EXPECT_EQ(track.description(), "3  ");
    track.setLang("eng");
    track.setTitle("Commentary");
    EXPECT_EQ(track.description(), "3 eng Commentary");
}

TEST(PlayerSeekableModel, DescriptionHasTwoDecimals)
{
    EXPECT_EQ(PlayerSeekableModel().description(), "0.00-0.00");
    EXPECT_EQ(PlayerSeekableModel(0, 12.5).description(), "0.00-12.50");
    // Rounding to two decimals: 1.005 as a double lies just below 1.005 and gives "1.00", while
    // 3600.999 carries over to "3601.00".
    EXPECT_EQ(PlayerSeekableModel(1.005, 3600.999).description(), "1.00-3601.00");
}
