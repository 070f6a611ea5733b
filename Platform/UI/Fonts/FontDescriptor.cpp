/*
 * Resolves a name against the installed faces so the descriptor carries both names when fontconfig
 * knows it; otherwise it keeps only the given name, and a pick still records it.
 */
#include "Platform/UI/Fonts/FontDescriptor.h"

#include "Platform/UI/Fonts/FontFamilies.h"

namespace ui {

FontDescriptor FontDescriptor::withPostscriptName(const std::string& postscriptName)
{
    if (auto face = FontFamilies::faceWithPostscriptName(postscriptName))
        return FontDescriptor(face->postscriptName, face->familyName);
    return FontDescriptor(postscriptName, std::nullopt);
}

FontDescriptor FontDescriptor::withFamily(const std::string& family)
{
    if (auto face = FontFamilies::regularFaceOfFamily(family))
        return FontDescriptor(face->postscriptName, family);
    return FontDescriptor(std::nullopt, family);
}

} // namespace ui
