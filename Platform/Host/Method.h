#pragma once

#include "Platform/Foundation/Value.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

class Module;

// How an exported method runs.
//   sync:    on the script thread; the script waits for the returned value.
//   promise: on the module's method queue; the script gets a promise that the method settles
//            through its resolve or reject callback, from any thread, at most once.
//   async:   on the module's method queue; the script gets undefined at once.
enum class MethodKind { sync, promise, async };

using Arguments = std::vector<foundation::Value>;
// Settle a promise. Any thread; only the first call of either counts. Dropping both without a
// call leaves the script's promise pending.
using Resolve = std::function<void(foundation::Value result)>;
using Reject = std::function<void(std::string code, std::string message)>;

struct Promise {
    Resolve resolve;
    Reject reject;
};

// Calls the method on `module` with exactly `argumentCount` converted arguments. A sync
// invoker's value goes back to the script; promise and async invokers return null. A C++
// exception thrown here becomes a script exception (sync), a rejection (promise) or a line in
// the host error log (async).
using Invoker = std::function<foundation::Value(Module& module, const Arguments& arguments, const Promise& promise)>;

// One exported method. `name` is the native method name ("stop:", "fontListAsync:rejector:");
// the script name is `name` up to its first colon. `argumentCount` counts the script's
// arguments (resolve and reject are not among them). A call with another count, or of a name
// not in the table, is a script exception naming the module and the method.
struct Method {
    std::string name;
    MethodKind kind{MethodKind::async};
    std::size_t argumentCount{0};
    Invoker invoke;

    std::string scriptName() const { return name.substr(0, name.find(':')); }
};

namespace detail {

template <typename T>
struct MemberFunction;
template <typename C, typename R, typename... P>
struct MemberFunction<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Parameters = std::tuple<std::decay_t<P>...>;
};

// A script argument as a C++ parameter: Value as it is, anything else through nlohmann's
// conversions (which throw on the wrong kind).
template <typename A>
A argumentAs(const foundation::Value& value)
{
    if constexpr (std::is_same_v<A, foundation::Value>)
        return value;
    else
        return value.get<A>();
}

template <typename F, std::size_t... I>
decltype(auto) callWith(Module& module, F fn, const Arguments& args, std::index_sequence<I...>)
{
    using Traits = MemberFunction<F>;
    auto& self = static_cast<typename Traits::Class&>(module);
    return (self.*fn)(argumentAs<std::tuple_element_t<I, typename Traits::Parameters>>(args[I])...);
}

} // namespace detail

// Method records from member functions; the argument count comes from the signature.
//   sync:    R T::fn(A...)                  R converts to a Value (void gives null)
//   promise: void T::fn(A..., Resolve, Reject)
//   async:   void T::fn(A...)
template <typename F>
Method sync(std::string name, F fn)
{
    using Traits = detail::MemberFunction<F>;
    constexpr std::size_t count = std::tuple_size_v<typename Traits::Parameters>;
    return {std::move(name), MethodKind::sync, count,
            [fn](Module& module, const Arguments& args, const Promise&) -> foundation::Value {
                if constexpr (std::is_void_v<typename Traits::Result>) {
                    detail::callWith(module, fn, args, std::make_index_sequence<count>{});
                    return nullptr;
                } else {
                    return foundation::Value(detail::callWith(module, fn, args, std::make_index_sequence<count>{}));
                }
            }};
}

template <typename F>
Method async(std::string name, F fn)
{
    using Traits = detail::MemberFunction<F>;
    constexpr std::size_t count = std::tuple_size_v<typename Traits::Parameters>;
    return {std::move(name), MethodKind::async, count,
            [fn](Module& module, const Arguments& args, const Promise&) -> foundation::Value {
                detail::callWith(module, fn, args, std::make_index_sequence<count>{});
                return nullptr;
            }};
}

template <typename F>
Method promise(std::string name, F fn)
{
    using Traits = detail::MemberFunction<F>;
    using Parameters = typename Traits::Parameters;
    constexpr std::size_t total = std::tuple_size_v<Parameters>;
    static_assert(total >= 2 && std::is_same_v<std::tuple_element_t<total - 2, Parameters>, Resolve>
                      && std::is_same_v<std::tuple_element_t<total - 1, Parameters>, Reject>,
                  "a promise method ends with (Resolve, Reject)");
    constexpr std::size_t count = total - 2;
    return {std::move(name), MethodKind::promise, count,
            [fn](Module& module, const Arguments& args, const Promise& promise) -> foundation::Value {
                auto& self = static_cast<typename Traits::Class&>(module);
                [&]<std::size_t... I>(std::index_sequence<I...>) {
                    (self.*fn)(detail::argumentAs<std::tuple_element_t<I, Parameters>>(args[I])...,
                               promise.resolve, promise.reject);
                }(std::make_index_sequence<count>{});
                return nullptr;
            }};
}

} // namespace host
