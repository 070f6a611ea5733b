#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jsonmodel {

// One thing the mapper could not take as it came. `path` names the place in the input, e.g.
// "[2]" for the third entry of the list or "[0].playlist[1].url".
struct MapError {
    std::string path;
    std::string message;
    bool operator==(const MapError&) const = default;
};
using MapErrors = std::vector<MapError>;

// The value kind as error messages name it: "null", "boolean", "integer", "double", "text",
// "list", "dictionary".
std::string kindName(const foundation::Value& value);

namespace detail {

// The state of the mapping running on this thread: where it is in the input, where errors go
// and how deep lists nest. Nested lists map through transformers, so it is kept per thread.
class MapContext {
public:
    static constexpr int maxDepth = 32;
    // Reports kept per mapping; the rest are counted in one last report.
    static constexpr std::size_t maxErrors = 100;

    // Enters a list (or a record); false (and an error) when lists nest deeper than `maxDepth`,
    // or, for the outermost one, when `value` nests deeper than foundation::maxValueDepth.
    static bool enterList(const foundation::Value& value, MapErrors* errors);
    static void leaveList();
    static MapErrors* errors();

    // Scoped path steps: "[3]" for an entry, ".key" for a key.
    class Step {
    public:
        explicit Step(std::string step);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        std::size_t m_size;
    };

    static void report(std::string message);
};

} // namespace detail

} // namespace jsonmodel
