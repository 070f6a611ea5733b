#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/JSONModel/Convert.h"
#include "Platform/JSONModel/MapContext.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace jsonmodel {

// Turns the JSON value of one key into a property of type M, and back. `from` gives none when
// it cannot take the value; `to` may be empty, and then the key is left out when written.
template <typename M>
struct Transformer {
    std::function<std::optional<M>(const foundation::Value&)> from;
    std::function<foundation::Value(const M&)> to;
    const char* expected{"another kind of value"};
};

// One entry of a record's key map: the JSON key and how it reaches the property.
template <typename R>
struct Field {
    std::string key;
    // Sets the property from a value that is not null; when the value cannot be taken, the
    // property keeps its default and the answer says why.
    std::function<std::optional<std::string>(R&, const foundation::Value&)> read;
    // The property as a JSON value; none leaves the key out.
    std::function<std::optional<foundation::Value>(const R&)> write;
    const char* expected{""};
};

// A record's key map with its transformers, as `static const Schema<R>& schema()` returns it.
template <typename R>
class Schema {
public:
    Schema(std::initializer_list<Field<R>> fields) : m_fields(fields) {}
    const std::vector<Field<R>>& fields() const { return m_fields; }

private:
    std::vector<Field<R>> m_fields;
};

// The property `member` under JSON key `key`, taken as it comes (see Convert).
template <typename R, typename M>
Field<R> field(std::string key, M R::*member)
{
    return Field<R>{
        std::move(key),
        [member](R& record, const foundation::Value& value) -> std::optional<std::string> {
            auto converted = Convert<M>::from(value);
            if (!converted)
                return Convert<M>::refusal(value);
            record.*member = std::move(*converted);
            return std::nullopt;
        },
        [member](const R& record) -> std::optional<foundation::Value> {
            foundation::Value value = Convert<M>::to(record.*member);
            return value.is_null() ? std::nullopt : std::optional<foundation::Value>(std::move(value));
        },
        Convert<M>::expected,
    };
}

// The property `member` under JSON key `key`, through a transformer.
template <typename R, typename M>
Field<R> field(std::string key, M R::*member, Transformer<M> transformer)
{
    return Field<R>{
        std::move(key),
        [member, from = transformer.from, expected = transformer.expected](
            R& record, const foundation::Value& value) -> std::optional<std::string> {
            auto converted = from(value);
            if (!converted)
                return detail::wrongKind(expected, value);
            record.*member = std::move(*converted);
            return std::nullopt;
        },
        [member, to = transformer.to](const R& record) -> std::optional<foundation::Value> {
            if (!to)
                return std::nullopt;
            foundation::Value value = to(record.*member);
            return value.is_null() ? std::nullopt : std::optional<foundation::Value>(std::move(value));
        },
        transformer.expected,
    };
}

} // namespace jsonmodel
