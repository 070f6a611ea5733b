/*
 * Checks that a PreviewRegistry subclass registered through a static PreviewRegistration object is
 * listed by registrations before main runs, with its file ID, line and column, and that its
 * preview builds controllers lazily. The g_bodyRuns counter shows that the body runs only inside
 * makeViewController, once per call.
 */
#include "Platform/UI/Dev/PreviewRegistry.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

using ui::PreviewRegistry;

namespace {

int g_bodyRuns = 0;

// Declared the way an application declares its preview.
struct SamplePreview final : PreviewRegistry {
    std::string fileID() const override { return "Tests/PreviewRegistryTest"; }
    int line() const override { return 12; }
    int column() const override { return 1; }
    ui::Preview makePreview() const override
    {
        return ui::Preview("Default", {ui::PreviewTrait::portrait}, [] {
            ++g_bodyRuns;
            return ui::ViewController::make();
        });
    }
};

// Constructed during static initialization, which is what puts SamplePreview in the list.
const ui::PreviewRegistration<SamplePreview> registration;

} // namespace

TEST(PreviewRegistryTest, StaticRegistrationIsFoundWithItsPreview)
{
    const auto all = PreviewRegistry::registrations();
    // Finds the entry by file ID because the list can hold other registrations.
    const auto it = std::find_if(all.begin(), all.end(), [](const auto& r) {
        return r->fileID() == "Tests/PreviewRegistryTest";
    });
    ASSERT_NE(it, all.end()) << "registered before main";
    EXPECT_EQ((*it)->line(), 12);
    EXPECT_EQ((*it)->column(), 1);

    const ui::Preview preview = (*it)->preview();
    EXPECT_EQ(preview.name(), "Default");
    EXPECT_EQ(preview.traits(), std::vector<ui::PreviewTrait>{ui::PreviewTrait::portrait});
    EXPECT_EQ(g_bodyRuns, 0) << "the body runs only when the preview is shown";
    auto first = preview.makeViewController();
    auto second = preview.makeViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "a new controller per run";
    EXPECT_EQ(g_bodyRuns, 2);

    // A preview built with no body makes no controller.
    EXPECT_EQ(ui::Preview(std::nullopt, {}, nullptr).makeViewController(), nullptr);
}
