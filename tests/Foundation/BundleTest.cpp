/*
 * Tests Bundle resource lookup against a throw-away package whose folder is set as the main bundle
 * path. It covers which name and extension pairs resolve to files under Resources/ and the form of
 * the file URL. It also covers where the bundle root comes from when no path is set: the
 * environment variable, then the running executable's folder. SetUp sets the path and TearDown
 * clears it and deletes the folder, so no test sees another's package.
 */
#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;
using foundation::Bundle;

namespace {

// A throw-away application package: <tmp>/Pkg/Resources/{main.jsbundle, player/pause.png, a folder}.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps parallel runs apart. The space in " pkg" lets the URL test check
        // percent-encoding.
        m_root = fs::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()) + " pkg");
        fs::create_directories(m_root / "Resources" / "player");
        // A directory named like a resource checks that folders are not returned.
        fs::create_directories(m_root / "Resources" / "folder.png");
        std::ofstream(m_root / "Resources" / "main.jsbundle") << "x";
        std::ofstream(m_root / "Resources" / "player" / "pause.png") << "x";
        std::ofstream(m_root / "Resources" / "noextension") << "x";
        // outside.png sits next to Resources/, so a name that climbs out with ../ would find a
        // real file if escapes were allowed.
        std::ofstream(m_root / "outside.png") << "x";
        Bundle::setMainPath(m_root.string());
    }
    void TearDown() override
    {
        // nullopt returns Bundle::main() to its own lookup of the root for later tests.
        Bundle::setMainPath(std::nullopt);
        fs::remove_all(m_root);
    }
    fs::path m_root;
};

TEST_F(BundleTest, FindsExistingResourcesAndNothingElse)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view name;
        std::string_view extension;
        const char* expected; // relative to Resources/, or nullptr for none
    };
    // A leading dot in the extension is accepted. Names that climb out of Resources/ or are
    // absolute are refused. A NUL in the name or extension refuses the lookup instead of cutting
    // the name short at the NUL.
    const Case cases[] = {
        {"main", "jsbundle", "main.jsbundle"},
        {"player/pause", "png", "player/pause.png"},
        {"player/pause", ".png", "player/pause.png"},
        {"noextension", "", "noextension"},
        {"player/play", "png", nullptr},   // missing
        {"main", "js", nullptr},           // wrong extension
        {"folder", "png", nullptr},        // a folder is not a resource
        {"", "png", nullptr},
        {"../outside", "png", nullptr},    // outside Resources/
        {"player/../../outside", "png", nullptr},
        {"/etc/hostname", "", nullptr},
        {"main.jsbundle\0"sv, "", nullptr}, // a NUL inside the name or the extension
        {"main\0.png"sv, "jsbundle", nullptr},
        {"main", "jsbundle\0"sv, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " . " + std::string(c.extension));
        const auto path = Bundle::main().urlForResource(c.name, c.extension);
        if (!c.expected) {
            EXPECT_FALSE(path.has_value());
            continue;
        }
        ASSERT_TRUE(path.has_value());
        // fs::equivalent compares the files themselves, so a returned path spelled differently but
        // naming the same file passes.
        EXPECT_TRUE(fs::equivalent(*path, m_root / "Resources" / c.expected));
    }
}

TEST_F(BundleTest, FileURLIsAbsoluteAndPercentEncoded)
{
    const auto url = Bundle::main().fileURLForResource("main", "jsbundle");
    ASSERT_TRUE(url.has_value());
    // rfind with position 0 is a starts-with check. An absolute path gives the third slash.
    EXPECT_EQ(url->rfind("file:///", 0), 0u);
    // The space in the package folder's name must appear as %20.
    EXPECT_NE(url->find("%20pkg/Resources/main.jsbundle"), std::string::npos);
    EXPECT_FALSE(Bundle::main().fileURLForResource("missing", "jsbundle").has_value());
    // The explicit length 14 keeps the trailing NUL in the view; built from the char pointer
    // alone, the view would stop before it.
    EXPECT_FALSE(Bundle::main().fileURLForResource(std::string_view("main.jsbundle\0", 14), "").has_value());
}

TEST_F(BundleTest, RootComesFromEnvironmentThenExecutableFolder)
{
    const char* saved = std::getenv(Bundle::pathEnvironmentVariable);
    // The existing value is saved so it can be put back at the end.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    // With the override cleared, the root has to come from the environment variable.
    Bundle::setMainPath(std::nullopt);
    ::setenv(Bundle::pathEnvironmentVariable, m_root.c_str(), 1);
    EXPECT_EQ(Bundle::main().bundlePath(), m_root.string());
    EXPECT_TRUE(Bundle::main().urlForResource("main", "jsbundle").has_value());

    ::unsetenv(Bundle::pathEnvironmentVariable);
    // /proc/self/exe links to the running binary on Linux. With the variable unset, the bundle
    // root is that binary's folder.
    EXPECT_EQ(fs::path(Bundle::main().bundlePath()), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(fs::path(Bundle::main().resourcePath()), fs::read_symlink("/proc/self/exe").parent_path() / "Resources");
    // The variable is restored only if it was set before; otherwise it stays unset.
    if (previous)
        ::setenv(Bundle::pathEnvironmentVariable, previous->c_str(), 1);
}

} // namespace
