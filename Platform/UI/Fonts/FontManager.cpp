/*
 * Collects every family name each font carries, all FC_FAMILY indices rather than one per font,
 * into a set that sorts and removes repeats; the raw fontconfig handles are freed by hand before
 * returning.
 */
#include "Platform/UI/Fonts/FontManager.h"

#include <fontconfig/fontconfig.h>

#include <set>

namespace ui {

std::vector<std::string> FontManager::availableFontFamilyNames()
{
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::set<std::string> names;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            for (int index = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, index, &family) == FcResultMatch; ++index)
                names.insert(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return {names.begin(), names.end()};
}

} // namespace ui
