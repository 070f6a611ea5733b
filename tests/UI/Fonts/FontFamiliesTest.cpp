/*
 * Checks the font-family queries against what fontconfig reports on this machine: the sorted
 * family list, the PostScript names of one family's faces, the text engine's own family list, how
 * descriptors resolve a family or a PostScript name, and reads from several threads at once. Each
 * test relies only on the three DejaVu families named below, so other fonts may be present or
 * absent without changing a result.
 */
#include "Platform/UI/Fonts/FontDescriptor.h"
#include "Platform/UI/Fonts/FontFamilies.h"
#include "Platform/UI/Fonts/FontManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using ui::FontDescriptor;
using ui::FontFamilies;
using ::testing::Contains;
using ::testing::IsEmpty;

// These tests read the machine's fontconfig. The project's dependencies install
// fonts-dejavu-core, whose families and faces are known:
//   "DejaVu Sans": DejaVuSans, DejaVuSans-Bold; "DejaVu Sans Mono": DejaVuSansMono,
//   DejaVuSansMono-Bold; "DejaVu Serif": DejaVuSerif, DejaVuSerif-Bold.
// Only those are relied on; other installed fonts may come and go.

namespace {

// True when every neighbouring pair is strictly increasing. adjacent_find with greater_equal stops
// at the first pair whose earlier name is not less than the later one, so a duplicate or
// out-of-order pair makes it false; an empty or one-element list passes. Example: {"A", "B", "B"}
// stops at the two "B"s and gives false.
bool sortedAndUnique(const std::vector<std::string>& names)
{
    return std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end();
}

} // namespace

TEST(FontFamiliesTest, FamilyNamesListTheInstalledFamiliesOnce)
{
    const auto families = FontFamilies::familyNames();
    // ASSERT rather than EXPECT, so a machine without the fonts stops the test at once with one
    // clear message instead of a run of follow-on failures.
    ASSERT_THAT(families, Contains("DejaVu Sans")) << "fonts-dejavu-core is missing (scripts/deps installs it)";
    EXPECT_THAT(families, Contains("DejaVu Sans Mono"));
    EXPECT_THAT(families, Contains("DejaVu Serif"));
    EXPECT_TRUE(sortedAndUnique(families));
    // Comparing a second call with the first checks that the list does not change between calls.
    EXPECT_EQ(FontFamilies::familyNames(), families) << "the same list at every call";
}

TEST(FontFamiliesTest, FontNamesOfAFamilyArePostScriptNames)
{
    struct Case {
        std::string family;
        std::vector<std::string> mustContain;
    };
    // The lower-case "dejavu serif" shows that the family lookup ignores case, while the returned
    // PostScript names keep their own mixed case.
    for (const Case& c : {Case{"DejaVu Sans", {"DejaVuSans", "DejaVuSans-Bold"}},
                          Case{"DejaVu Sans Mono", {"DejaVuSansMono", "DejaVuSansMono-Bold"}},
                          Case{"dejavu serif", {"DejaVuSerif", "DejaVuSerif-Bold"}}}) {
        const auto names = FontFamilies::fontNamesForFamilyName(c.family);
        for (const auto& name : c.mustContain)
            EXPECT_THAT(names, Contains(name)) << c.family;
        EXPECT_TRUE(sortedAndUnique(names)) << c.family;
    }
    // Sans does not take in the faces of its Mono cousin.
    EXPECT_THAT(FontFamilies::fontNamesForFamilyName("DejaVu Sans"), ::testing::Not(Contains("DejaVuSansMono")));
    // An unknown family and the empty name both give an empty list, not an error and not every
    // font.
    EXPECT_THAT(FontFamilies::fontNamesForFamilyName("No Such Family 4711"), IsEmpty());
    EXPECT_THAT(FontFamilies::fontNamesForFamilyName(""), IsEmpty());
}

TEST(FontFamiliesTest, TextEngineListHoldsEveryFamilyAndIsMadeApart)
{
    const auto families = FontFamilies::familyNames();
    const auto available = ui::FontManager::availableFontFamilyNames();
    EXPECT_TRUE(sortedAndUnique(available));
    // The engine's list may hold more families than fontconfig's; only the inclusion of each
    // fontconfig family is required, so the list goes into a set for lookups.
    const std::set<std::string> all(available.begin(), available.end());
    for (const auto& family : families)
        EXPECT_TRUE(all.count(family)) << family;
}

TEST(FontFamiliesTest, DescriptorsResolveThroughFontconfig)
{
    // A known family fills in its regular face's PostScript name. An unknown PostScript name keeps
    // that name with no family, and an unknown family keeps the family with no PostScript name.
    EXPECT_EQ(FontDescriptor::withFamily("DejaVu Sans"), FontDescriptor("DejaVuSans", "DejaVu Sans"))
        << "a family gives its regular face";
    EXPECT_EQ(FontDescriptor::withPostscriptName("DejaVuSerif-Bold"), FontDescriptor("DejaVuSerif-Bold", "DejaVu Serif"));
    EXPECT_EQ(FontDescriptor::withPostscriptName("NoSuchFont-Bold"), FontDescriptor("NoSuchFont-Bold", std::nullopt));
    EXPECT_EQ(FontDescriptor::withFamily("No Such Family 4711"), FontDescriptor(std::nullopt, "No Such Family 4711"));
}

TEST(FontFamiliesTest, ListsCanBeReadFromSeveralThreadsAtOnce)
{
    // The font module builds its lists on its own queue and on the script thread.
    const auto expected = FontFamilies::fontNamesForFamilyName("DejaVu Sans");
    // Each thread writes only its own slot, made before any thread starts, so the results need no
    // lock; joining every thread before the comparisons makes their writes visible here.
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result] { result = FontFamilies::fontNamesForFamilyName("DejaVu Sans"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}
