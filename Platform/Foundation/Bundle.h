#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The application package and its resources. The main bundle's root is the folder named by the
// environment variable VELMORA_BUNDLE_PATH when it is set, else the executable's folder; its
// resources live in <root>/Resources/. Thread-safe.
class Bundle {
public:
    static constexpr const char* pathEnvironmentVariable = "VELMORA_BUNDLE_PATH";
    static constexpr const char* resourcesFolder = "Resources";

    static Bundle& main();
    // Replaces the main bundle's root (tests); std::nullopt goes back to the default root.
    static void setMainPath(std::optional<std::string> path);

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    std::string bundlePath() const;
    std::string resourcePath() const;

    // The path of <root>/Resources/<name>.<extension> (no dot when the extension is empty) when
    // that regular file exists, else none. `name` may hold sub-folders ("player/pause"); names
    // that are absolute or step out of the resources folder (".."), and a name or extension
    // holding a NUL, give none.
    std::optional<std::string> urlForResource(std::string_view name, std::string_view extension) const;
    // The same resource as a file: URL ("file:///...", percent-encoded).
    std::optional<std::string> fileURLForResource(std::string_view name, std::string_view extension) const;

private:
    Bundle() = default;
    static std::string defaultPath();

    mutable std::mutex m_mutex;
    std::optional<std::string> m_path;
};

} // namespace foundation
