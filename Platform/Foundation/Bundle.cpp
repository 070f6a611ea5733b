/*
 * Resolves the main bundle's root folder and finds resource files in its Resources folder. The
 * root is the override set by setMainPath, else the environment variable, else the folder of the
 * running executable read from /proc/self/exe, else the current directory. Only the override is
 * stored, so the other sources are read again on every call. urlForResource rejects names that
 * could leave the resources folder before it checks that the file exists; fileURLForResource
 * percent-encodes that path into a file: URL.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Environment.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace foundation {

namespace fs = std::filesystem;

Bundle& Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

void Bundle::setMainPath(std::optional<std::string> path)
{
    Bundle& bundle = main();
    std::lock_guard lock(bundle.m_mutex);
    bundle.m_path = std::move(path);
}

std::string Bundle::defaultPath()
{
    if (const auto env = Environment::value(pathEnvironmentVariable); env && !env->empty())
        return *env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string Bundle::bundlePath() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_path)
            return *m_path;
    }
    return defaultPath();
}

std::string Bundle::resourcePath() const
{
    return (fs::path(bundlePath()) / resourcesFolder).string();
}

std::optional<std::string> Bundle::urlForResource(std::string_view name, std::string_view extension) const
{
    // A NUL would end the name early in every C call that sees the path.
    if (name.empty() || name.find('\0') != std::string_view::npos || extension.find('\0') != std::string_view::npos)
        return std::nullopt;
    const fs::path relative(name);
    // An absolute name would replace the base when joined with /, so it is rejected.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    for (const auto& part : relative)
        if (part == "..")
            return std::nullopt;

    std::string file(name);
    if (!extension.empty()) {
        // ("player/pause", "png") and ("player/pause", ".png") both become player/pause.png.
        if (extension.front() != '.')
            file += '.';
        file += extension;
    }
    const fs::path full = fs::path(resourcePath()) / file;
    std::error_code ec;
    if (!fs::is_regular_file(full, ec))
        return std::nullopt;
    return full.lexically_normal().string();
}

std::optional<std::string> Bundle::fileURLForResource(std::string_view name, std::string_view extension) const
{
    auto path = urlForResource(name, extension);
    if (!path)
        return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(*path, ec);
    // Falls back to the path as found when it cannot be made absolute.
    const std::string plain = ec ? *path : absolute.string();
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : plain) {
        // Each other byte becomes %XY from its two hex digits: a space, 0x20, becomes %20, and a
        // multi-byte UTF-8 character is encoded one byte at a time.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

} // namespace foundation
