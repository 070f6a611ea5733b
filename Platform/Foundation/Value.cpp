#include "Platform/Foundation/Value.h"

#include <algorithm>
#include <vector>

namespace foundation {

namespace {

constexpr const char* tooDeepText = "nests deeper than ";

// One list or dictionary being walked: the next child to look at.
struct Frame {
    const Value* container;
    Value::const_iterator next;
    std::size_t pathSize;
};

// Walks `value` depth-first without recursion: the path of the first list or dictionary past
// `limit`, if any.
std::optional<std::string> walk(const Value& value, std::size_t limit)
{
    if (!value.is_structured())
        return std::nullopt;
    std::string path;
    if (limit == 0)
        return path;
    std::vector<Frame> stack;
    stack.push_back({&value, value.cbegin(), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.container->cend()) {
            path.resize(top.pathSize);
            stack.pop_back();
            continue;
        }
        const auto child = top.next++;
        if (!child->is_structured())
            continue;
        const std::size_t size = path.size();
        if (top.container->is_array())
            path += "[" + std::to_string(static_cast<std::size_t>(child - top.container->cbegin())) + "]";
        else
            path += "." + child.key();
        if (stack.size() >= limit)
            return path;
        stack.push_back({&*child, child->cbegin(), size});
    }
    return std::nullopt;
}

// The byte offset at which JSON text first opens more than `limit` lists or dictionaries, if
// it does. Brackets inside texts do not count.
std::optional<std::size_t> offsetDeeperThan(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

std::size_t nestingDepth(const Value& value, std::size_t limit)
{
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 1;
    if (deepest > limit)
        return limit + 1;
    std::vector<Value::const_iterator> ends;
    std::vector<Value::const_iterator> nexts;
    nexts.push_back(value.cbegin());
    ends.push_back(value.cend());
    while (!nexts.empty()) {
        if (nexts.back() == ends.back()) {
            nexts.pop_back();
            ends.pop_back();
            continue;
        }
        const auto child = nexts.back()++;
        if (!child->is_structured())
            continue;
        nexts.push_back(child->cbegin());
        ends.push_back(child->cend());
        deepest = std::max(deepest, nexts.size());
        if (deepest > limit)
            return limit + 1;
    }
    return deepest;
}

std::optional<std::string> pathDeeperThan(const Value& value, std::size_t limit)
{
    return walk(value, limit);
}

ParseResult parseJSON(std::string_view text)
{
    // The parser takes a NUL for the end of the input: text after it would go unread.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return {std::nullopt, "JSON text: NUL character at byte " + std::to_string(nul)};
    // Depth first, so that the parser never builds (nor later copies) a value too deep.
    if (const auto offset = offsetDeeperThan(text, maxValueDepth))
        return {std::nullopt, "JSON text " + std::string(tooDeepText) + std::to_string(maxValueDepth) +
                                  " levels at byte " + std::to_string(*offset)};
    try {
        return {Value::parse(text), {}};
    } catch (const Value::exception& error) {
        return {std::nullopt, std::string("JSON text: ") + error.what()};
    }
}

std::string describe(const Value& value)
{
    if (nestingDepth(value) > maxValueDepth)
        return "<value " + std::string(tooDeepText) + std::to_string(maxValueDepth) + " levels>";
    // Replace invalid UTF-8 rather than throw: descriptions go to logs.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace foundation
