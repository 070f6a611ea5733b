#include "Platform/ImageLoader/BodyBuffer.h"

#include <gtest/gtest.h>

#include <string>

using imageloader::BodyBuffer;

TEST(BodyBuffer, GrowsButNeverHoldsMoreThanTheCap)
{
    constexpr std::size_t cap = (1u << 20) + 100; // not a power of two: doubling would pass it
    BodyBuffer buffer(cap);
    const std::string chunk(1000, 'x');
    std::size_t appended = 0;
    while (buffer.append(chunk.data(), chunk.size())) {
        appended += chunk.size();
        ASSERT_LE(buffer.capacity(), cap);
    }
    EXPECT_EQ(buffer.size(), appended);
    EXPECT_GT(appended + chunk.size(), cap); // refused only once the next chunk would not fit
    EXPECT_TRUE(buffer.append(chunk.data(), cap - appended)); // exactly to the cap
    EXPECT_EQ(buffer.size(), cap);
    EXPECT_FALSE(buffer.append("y", 1));
    EXPECT_EQ(buffer.bytes().size(), cap);
    EXPECT_EQ(buffer.bytes().substr(0, 3), "xxx");
}
