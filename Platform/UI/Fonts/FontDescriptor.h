#pragma once

#include <optional>
#include <string>

namespace ui {

// Describes a font by its PostScript and family names. A plain value; a descriptor may lack
// either name.
class FontDescriptor {
public:
    FontDescriptor() = default;
    FontDescriptor(std::optional<std::string> postscriptName, std::optional<std::string> familyName)
        : m_postscriptName(std::move(postscriptName)), m_familyName(std::move(familyName)) {}

    // The installed face of that PostScript name, with its family; only the given name when
    // no such face is installed.
    static FontDescriptor withPostscriptName(const std::string& postscriptName);
    // The family's face nearest to regular; only the family name when none is installed.
    static FontDescriptor withFamily(const std::string& family);

    const std::optional<std::string>& postscriptName() const { return m_postscriptName; }
    const std::optional<std::string>& familyName() const { return m_familyName; }

    friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;

private:
    std::optional<std::string> m_postscriptName;
    std::optional<std::string> m_familyName;
};

} // namespace ui
