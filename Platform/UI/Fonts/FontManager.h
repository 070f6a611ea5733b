#pragma once

#include <string>
#include <vector>

namespace ui {

// The text engine's own view of the installed families, produced apart from FontFamilies:
// every family name that any installed font carries (also its secondary and localised
// names), each once, sorted. So a family that FontFamilies lists is listed here as well,
// next to names that only this list knows. Thread-safe.
class FontManager {
public:
    static std::vector<std::string> availableFontFamilyNames();
};

} // namespace ui
