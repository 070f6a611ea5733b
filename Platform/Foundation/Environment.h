#pragma once

#include <map>
#include <optional>
#include <string>

namespace foundation {

// The process environment. Lookups and changes made through this class are serialised, so
// they are safe from any thread (code that calls getenv/setenv directly is not covered).
class Environment {
public:
    // The variable's value; none when it is not set (an empty value is a value).
    static std::optional<std::string> value(const std::string& name);
    static std::map<std::string, std::string> all();

    // Changes the process environment. Names that are empty or contain '=' are ignored.
    static void set(const std::string& name, const std::string& value);
    static void unset(const std::string& name);

    // Sets (or, with no value, unsets) a variable for a scope and restores it afterwards.
    class Scoped {
    public:
        Scoped(std::string name, std::optional<std::string> value);
        ~Scoped();
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        std::string m_name;
        std::optional<std::string> m_previous;
    };
};

} // namespace foundation
