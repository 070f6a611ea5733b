#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/JSONModel/MapContext.h"
#include "Platform/JSONModel/Schema.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jsonmodel {

// A mapped list of records of type R.
template <typename R>
using List = std::vector<std::shared_ptr<R>>;

// Maps one dictionary into a record of type R (default-constructible, with
// `static const Schema<R>& schema()`). Keys that are missing or null leave their property at
// its default; a value that its property cannot take leaves the property at its default and is
// reported; keys outside the key map are ignored. Not a dictionary: no record, reported.
template <typename R>
std::shared_ptr<R> mapRecord(const foundation::Value& value, MapErrors* errors = nullptr);

// Maps a list of dictionaries into a list of records, in order. An entry that is not a
// dictionary is left out and reported; the other entries are still mapped. A value that is not
// a list gives no list (reported). Lists nested deeper than MapContext::maxDepth are not mapped.
// A value nested deeper than foundation::maxValueDepth (at any key) is not mapped at all: no
// list, one report naming where. `errors`, when given, receives the reports, the first
// MapContext::maxErrors of them and then one line saying how many were left out; mapping never
// throws on bad input.
template <typename R>
std::optional<List<R>> mapList(const foundation::Value& value, MapErrors* errors = nullptr);

// The transformer for a property holding a nested list of records of type R (R may be the
// record's own type): a list maps as mapList does, anything else is a value of the wrong kind.
template <typename R>
Transformer<std::optional<List<R>>> listOf();

// The record as a dictionary of its mapped keys; unset properties are left out.
template <typename R>
foundation::Value toValue(const R& record);

// ---------------------------------------------------------------------------------------------

namespace detail {

template <typename R>
void readFields(R& record, const foundation::Value& dictionary)
{
    for (const auto& field : R::schema().fields()) {
        const auto found = dictionary.find(field.key);
        if (found == dictionary.end() || found->is_null())
            continue;
        MapContext::Step step("." + field.key);
        if (auto refusal = field.read(record, *found))
            MapContext::report(std::move(*refusal));
    }
}

class ListScope {
public:
    ListScope(const foundation::Value& value, MapErrors* errors) : m_entered(MapContext::enterList(value, errors)) {}
    ~ListScope()
    {
        if (m_entered)
            MapContext::leaveList();
    }
    ListScope(const ListScope&) = delete;
    ListScope& operator=(const ListScope&) = delete;
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

} // namespace detail

template <typename R>
std::shared_ptr<R> mapRecord(const foundation::Value& value, MapErrors* errors)
{
    // A scope of its own so that nested lists report into `errors` and their depth is counted.
    detail::ListScope scope(value, errors);
    if (!scope.entered())
        return nullptr;
    if (!value.is_object()) {
        detail::MapContext::report("expected a dictionary, got " + kindName(value));
        return nullptr;
    }
    auto record = std::make_shared<R>();
    detail::readFields(*record, value);
    return record;
}

template <typename R>
std::optional<List<R>> mapList(const foundation::Value& value, MapErrors* errors)
{
    detail::ListScope scope(value, errors);
    if (!scope.entered())
        return std::nullopt;
    if (!value.is_array()) {
        detail::MapContext::report("expected a list, got " + kindName(value));
        return std::nullopt;
    }
    List<R> records;
    records.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        detail::MapContext::Step step("[" + std::to_string(i) + "]");
        const auto& entry = value[i];
        if (!entry.is_object()) {
            detail::MapContext::report("expected a dictionary, got " + kindName(entry));
            continue;
        }
        auto record = std::make_shared<R>();
        detail::readFields(*record, entry);
        records.push_back(std::move(record));
    }
    return records;
}

template <typename R>
Transformer<std::optional<List<R>>> listOf()
{
    Transformer<std::optional<List<R>>> transformer;
    transformer.from = [](const foundation::Value& value) -> std::optional<std::optional<List<R>>> {
        if (!value.is_array())
            return std::nullopt; // reported by the caller as a value of the wrong kind
        return std::optional<List<R>>(mapList<R>(value, detail::MapContext::errors()));
    };
    transformer.to = [](const std::optional<List<R>>& list) {
        if (!list)
            return foundation::Value();
        foundation::Value result = foundation::Value::array();
        for (const auto& record : *list)
            result.push_back(record ? toValue(*record) : foundation::Value());
        return result;
    };
    transformer.expected = "a list";
    return transformer;
}

template <typename R>
foundation::Value toValue(const R& record)
{
    foundation::Value result = foundation::Value::object();
    for (const auto& field : R::schema().fields())
        if (auto value = field.write(record))
            result[field.key] = std::move(*value);
    return result;
}

} // namespace jsonmodel
