#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// One installed face of a family.
struct FontFace {
    std::string postscriptName;
    std::string familyName;
    int weight{80};  // fontconfig weight: 80 regular, 200 bold
    int slant{0};    // 0 roman, 100 italic, 110 oblique
    int width{100};  // 100 normal, 87 semi-condensed, 75 condensed
};

// The installed font families and their fonts, read from fontconfig. The lists are read
// afresh at every call. Thread-safe: these only read fontconfig's configuration.
class FontFamilies {
public:
    // The family names of the installed fonts, each once, sorted. A font that carries several
    // family names contributes its English one (else its first).
    static std::vector<std::string> familyNames();
    // The PostScript names of the fonts of a family, each once, sorted; empty for an unknown
    // family. Family names compare as fontconfig compares them (case and blanks ignored).
    static std::vector<std::string> fontNamesForFamilyName(const std::string& family);
    // The faces of a family in the order of fontNamesForFamilyName.
    static std::vector<FontFace> facesOfFamily(const std::string& family);
    // The face whose PostScript name is the given one, if installed.
    static std::optional<FontFace> faceWithPostscriptName(const std::string& postscriptName);
    // The family's face nearest to regular (roman, normal width, regular weight).
    static std::optional<FontFace> regularFaceOfFamily(const std::string& family);
};

} // namespace ui
