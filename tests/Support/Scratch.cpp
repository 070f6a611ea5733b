/*
 * Builds file paths that belong to this process and the running test, and writes test files there.
 * ScratchFiles keeps each written path once, so its destructor deletes every file written through
 * it. The name of the current test is part of the path, so the same name gives a different file in
 * each test.
 */
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace testsupport {

std::string scratchPath(std::string_view name)
{
    // Outside a running test there is no test info, and the path ends at the pid.
    std::string path = ::testing::TempDir() + "velmora-" + std::to_string(::getpid());
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        path += std::string("-") + info->test_suite_name() + "-" + info->name();
    // Parameterised names carry '/', which must not open a folder.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(::testing::TempDir().size()), path.end(), '/', '_');
    return path + "-" + std::string(name);
}

ScratchFiles::~ScratchFiles()
{
    // The error_code overload reports a file that is already gone without throwing from the
    // destructor.
    std::error_code ignored;
    for (const auto& path : m_paths)
        std::filesystem::remove(path, ignored);
}

std::string ScratchFiles::write(std::string_view name, std::string_view text)
{
    std::string path = scratchPath(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    EXPECT_TRUE(file) << "cannot write " << path;
    // Writing the same name twice truncates the same file, and its path is still listed only once.
    if (std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
        m_paths.push_back(path);
    return path;
}

} // namespace testsupport
