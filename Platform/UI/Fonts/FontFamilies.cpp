/*
 * Queries fontconfig for installed faces, with each pattern, object set and font set owned by a
 * unique_ptr so it is destroyed on every return path. list() asks for the fonts matching a pattern
 * with only the named properties, faces() turns that set into sorted FontFace values, and the
 * public functions narrow the pattern to one family or PostScript name before passing it through
 * faces().
 */
#include "Platform/UI/Fonts/FontFamilies.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace ui {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using ObjectSet = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;
using FontSet = std::unique_ptr<FcFontSet, FontSetDeleter>;

// Reads the value at `index` of a property; absence, or an index past the last, gives none, and
// the pattern's bytes are copied out into a std::string.
std::optional<std::string> stringOf(FcPattern* font, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, object, index, &value) != FcResultMatch || !value)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

// A missing or non-integer value gives `fallback`, so a face without weight, slant or width counts
// as regular, roman or normal.
int intOf(FcPattern* font, const char* object, int fallback)
{
    int value = fallback;
    if (FcPatternGetInteger(font, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

// The family name a font is listed under: the one tagged English, else the first.
std::optional<std::string> primaryFamily(FcPattern* font)
{
    // FC_FAMILY and FC_FAMILYLANG are read as parallel lists by the same index, so an
    // English-tagged family wins even when listed second; the loop ends at the first missing
    // family.
    for (int i = 0;; ++i) {
        auto family = stringOf(font, FC_FAMILY, i);
        if (!family)
            break;
        auto lang = stringOf(font, FC_FAMILYLANG, i);
        if (lang && *lang == "en")
            return family;
    }
    return stringOf(font, FC_FAMILY, 0);
}

FontSet list(FcPattern* pattern, std::initializer_list<const char*> objects)
{
    ObjectSet set(FcObjectSetCreate());
    for (const char* object : objects)
        FcObjectSetAdd(set.get(), object);
    return FontSet(FcFontList(nullptr, pattern, set.get()));
}

std::vector<FontFace> faces(FcPattern* pattern)
{
    FontSet fonts = list(pattern, {FC_POSTSCRIPT_NAME, FC_FAMILY, FC_FAMILYLANG, FC_WEIGHT, FC_SLANT, FC_WIDTH});
    std::vector<FontFace> result;
    if (!fonts)
        return result;
    std::set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        auto name = stringOf(font, FC_POSTSCRIPT_NAME);
        // Fonts with no PostScript name are dropped, and a repeated name keeps only its first
        // entry.
        if (!name || !seen.insert(*name).second)
            continue;
        result.push_back(FontFace{*name, primaryFamily(font).value_or(""), intOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                                  intOf(font, FC_SLANT, FC_SLANT_ROMAN), intOf(font, FC_WIDTH, FC_WIDTH_NORMAL)});
    }
    // Sorting by PostScript name gives fontNamesForFamilyName and facesOfFamily their shared
    // order.
    std::sort(result.begin(), result.end(),
              [](const FontFace& a, const FontFace& b) { return a.postscriptName < b.postscriptName; });
    return result;
}

Pattern patternWith(const char* object, const std::string& value)
{
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()));
    return pattern;
}

} // namespace

std::vector<std::string> FontFamilies::familyNames()
{
    // An empty pattern matches every font; the std::set removes repeats and sorts.
    Pattern all(FcPatternCreate());
    FontSet fonts = list(all.get(), {FC_FAMILY, FC_FAMILYLANG});
    std::set<std::string> names;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            if (auto family = primaryFamily(fonts->fonts[i]))
                names.insert(*family);
        }
    }
    return {names.begin(), names.end()};
}

std::vector<FontFace> FontFamilies::facesOfFamily(const std::string& family)
{
    if (family.empty())
        return {};
    Pattern pattern = patternWith(FC_FAMILY, family);
    return faces(pattern.get());
}

std::vector<std::string> FontFamilies::fontNamesForFamilyName(const std::string& family)
{
    std::vector<std::string> names;
    for (const FontFace& face : facesOfFamily(family))
        names.push_back(face.postscriptName);
    return names;
}

std::optional<FontFace> FontFamilies::faceWithPostscriptName(const std::string& postscriptName)
{
    if (postscriptName.empty())
        return std::nullopt;
    Pattern pattern = patternWith(FC_POSTSCRIPT_NAME, postscriptName);
    // Only a face whose name equals the request byte for byte is returned, whatever else the
    // pattern match lets through.
    for (FontFace& face : faces(pattern.get())) {
        if (face.postscriptName == postscriptName)
            return face;
    }
    return std::nullopt;
}

std::optional<FontFace> FontFamilies::regularFaceOfFamily(const std::string& family)
{
    const auto all = facesOfFamily(family);
    // Slant counts most, then width, then weight: a roman bold (weight 200) scores 120, a regular
    // italic (slant 100) scores 100000, so the bold is chosen.
    const auto distance = [](const FontFace& face) {
        return std::abs(face.slant - FC_SLANT_ROMAN) * 1000 + std::abs(face.width - FC_WIDTH_NORMAL) * 100
            + std::abs(face.weight - FC_WEIGHT_REGULAR);
    };
    // Ties keep the first, that is the smallest PostScript name; an unknown or empty family gives
    // none.
    const auto best = std::min_element(all.begin(), all.end(), [&](const FontFace& a, const FontFace& b) {
        return distance(a) < distance(b);
    });
    if (best == all.end())
        return std::nullopt;
    return *best;
}

} // namespace ui
