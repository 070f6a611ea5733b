#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A path in the temporary folder that belongs to this process and the running test:
// "<tmp>/velmora-<pid>-<suite>-<test>-<name>". ctest runs tests side by side, and two build trees
// may run theirs at once, so no two of them share a file.
std::string scratchPath(std::string_view name);

// Files written for one test, removed again when it is destroyed.
class ScratchFiles {
public:
    ScratchFiles() = default;
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;
    ~ScratchFiles();

    // Writes `text` to scratchPath(name), replacing what a former write put there, and returns
    // the path.
    std::string write(std::string_view name, std::string_view text);

private:
    std::vector<std::string> m_paths;
};

} // namespace testsupport
