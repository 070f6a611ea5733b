/*
 * Keeps the state of one mapping in a per-thread record that all the static `MapContext` calls
 * share. The outermost `enterList` (depth 0) binds the error list, resets the counters and checks
 * the nesting of the whole value. `leaveList` back to depth 0 adds the overflow report and clears
 * the binding and the path. `Step` objects extend and restore the path, and `report` files
 * messages under that path until `maxErrors` is reached.
 */
#include "Platform/JSONModel/MapContext.h"

namespace jsonmodel {

std::string kindName(const foundation::Value& value)
{
    switch (value.type()) {
    case foundation::Value::value_t::null:
    // A discarded value is named like null.
    case foundation::Value::value_t::discarded:
        return "null";
    case foundation::Value::value_t::boolean:
        return "boolean";
    case foundation::Value::value_t::number_integer:
    case foundation::Value::value_t::number_unsigned:
        return "integer";
    case foundation::Value::value_t::number_float:
        return "double";
    case foundation::Value::value_t::string:
        return "text";
    case foundation::Value::value_t::array:
    case foundation::Value::value_t::binary:
        return "list";
    case foundation::Value::value_t::object:
        return "dictionary";
    }
    return "null";
}

namespace detail {

namespace {

struct State {
    std::string path;
    int depth{0};
    // The outermost list's error report; nested lists report into it.
    MapErrors* errors{nullptr};
    std::size_t reported{0};
    std::size_t leftOut{0};
};

thread_local State state;

} // namespace

bool MapContext::enterList(const foundation::Value& value, MapErrors* errors)
{
    if (state.depth == 0) {
        state.errors = errors;
        state.reported = 0;
        state.leftOut = 0;
        // Checked once, on the whole input: below it nothing is deeper.
        if (const auto path = foundation::pathDeeperThan(value, foundation::maxValueDepth)) {
            if (errors)
                errors->push_back({*path, "values nest deeper than " + std::to_string(foundation::maxValueDepth) + " levels"});
            // On refusal the depth is not raised, so `leaveList` must pair only with an
            // `enterList` that returned true.
            state.errors = nullptr;
            return false;
        }
    }
    // Depths 0 to 31 enter, so with `maxDepth` 32 a 33rd nested list is refused.
    if (state.depth >= maxDepth) {
        report("lists nest deeper than " + std::to_string(maxDepth) + " levels");
        return false;
    }
    ++state.depth;
    return true;
}

void MapContext::leaveList()
{
    if (--state.depth == 0) {
        if (state.errors && state.leftOut)
            state.errors->push_back({"", std::to_string(state.leftOut) + " more errors left out"});
        state.errors = nullptr;
        state.path.clear();
    }
}

MapErrors* MapContext::errors() { return state.errors; }

// The path length before the step is kept, and the destructor cuts back to it, so steps must end
// in reverse order of creation.
MapContext::Step::Step(std::string step) : m_size(state.path.size()) { state.path += step; }

MapContext::Step::~Step() { state.path.resize(m_size); }

void MapContext::report(std::string message)
{
    // With no error list bound, messages are neither kept nor counted.
    if (!state.errors)
        return;
    // For example, 130 reports in one mapping keep the first 100 and end with "30 more errors left
    // out".
    if (state.reported == maxErrors) {
        ++state.leftOut;
        return;
    }
    ++state.reported;
    state.errors->push_back({state.path, std::move(message)});
}

} // namespace detail

} // namespace jsonmodel
