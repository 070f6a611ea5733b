#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/JSONModel/MapContext.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace jsonmodel {

// How a property of type M is taken from a JSON value and written back, when the property has
// no transformer. `from` gives none when the value cannot be taken, and `refusal` then says why:
// "expected <what>, got <kind>" for a value of the wrong kind, "value <v> is out of range
// (<min> to <max>)" for a number the type cannot hold. Supported: bool, integers (from integers,
// or doubles that are whole), floating point (from integers or doubles; a finite double beyond
// the type's range is out of range, never infinity), std::string (from text), std::optional of
// those, foundation::Value.
template <typename M, typename Enable = void>
struct Convert;

namespace detail {

inline std::string wrongKind(const char* expected, const foundation::Value& v)
{
    return std::string("expected ") + expected + ", got " + kindName(v);
}

template <typename M>
std::string outOfRange(const foundation::Value& v)
{
    using Limits = std::numeric_limits<M>;
    const M lowest = Limits::lowest();
    return "value " + foundation::describe(v) + " is out of range (" + foundation::describe(foundation::Value(lowest)) +
           " to " + foundation::describe(foundation::Value(Limits::max())) + ")";
}

} // namespace detail

template <>
struct Convert<bool> {
    static constexpr const char* expected = "a boolean";
    static std::optional<bool> from(const foundation::Value& v)
    {
        return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
    }
    static std::string refusal(const foundation::Value& v) { return detail::wrongKind(expected, v); }
    static foundation::Value to(bool v) { return v; }
};

template <typename M>
struct Convert<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
    static constexpr const char* expected = "an integer";
    static std::optional<M> from(const foundation::Value& v)
    {
        using Limits = std::numeric_limits<M>;
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(Limits::max()))
                return static_cast<M>(u);
        } else if (v.is_number_integer()) {
            const auto i = v.get<std::int64_t>();
            if (i >= 0 ? static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(Limits::max())
                       : Limits::is_signed && i >= static_cast<std::int64_t>(Limits::min()))
                return static_cast<M>(i);
        } else if (v.is_number_float()) {
            // Script numbers may arrive as doubles; a whole one in range is an integer.
            const double d = v.get<double>();
            if (std::isfinite(d) && d == std::trunc(d) && d >= static_cast<double>(Limits::min()) &&
                d < std::ldexp(1.0, Limits::digits))
                return static_cast<M>(d);
        }
        return std::nullopt;
    }
    static std::string refusal(const foundation::Value& v)
    {
        const bool whole = v.is_number_integer() ||
                           (v.is_number_float() && std::isfinite(v.get<double>()) && v.get<double>() == std::trunc(v.get<double>()));
        return whole ? detail::outOfRange<M>(v) : detail::wrongKind(expected, v);
    }
    static foundation::Value to(M v) { return v; }
};

template <typename M>
struct Convert<M, std::enable_if_t<std::is_floating_point_v<M>>> {
    static constexpr const char* expected = "a number";
    static std::optional<M> from(const foundation::Value& v)
    {
        if (!v.is_number())
            return std::nullopt;
        const double d = v.get<double>();
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<M>::max()))
            return std::nullopt;
        return v.get<M>();
    }
    static std::string refusal(const foundation::Value& v)
    {
        return v.is_number() ? detail::outOfRange<M>(v) : detail::wrongKind(expected, v);
    }
    static foundation::Value to(M v) { return v; }
};

template <>
struct Convert<std::string> {
    static constexpr const char* expected = "a text";
    static std::optional<std::string> from(const foundation::Value& v)
    {
        return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    }
    static std::string refusal(const foundation::Value& v) { return detail::wrongKind(expected, v); }
    static foundation::Value to(const std::string& v) { return v; }
};

template <>
struct Convert<foundation::Value> {
    static constexpr const char* expected = "a value";
    static std::optional<foundation::Value> from(const foundation::Value& v) { return v; }
    static std::string refusal(const foundation::Value& v) { return detail::wrongKind(expected, v); }
    static foundation::Value to(const foundation::Value& v) { return v; }
};

template <typename M>
struct Convert<std::optional<M>> {
    static constexpr const char* expected = Convert<M>::expected;
    static std::optional<std::optional<M>> from(const foundation::Value& v)
    {
        auto inner = Convert<M>::from(v);
        if (!inner)
            return std::nullopt;
        return std::optional<M>(std::move(*inner));
    }
    static std::string refusal(const foundation::Value& v) { return Convert<M>::refusal(v); }
    static foundation::Value to(const std::optional<M>& v) { return v ? Convert<M>::to(*v) : foundation::Value(); }
};

} // namespace jsonmodel
