#pragma once

#include "Platform/Host/Registry.h"

namespace host {

// The host's own component "View": a plain view with the props "backgroundColor" (text
// "#RRGGBB" or "#RRGGBBAA"; null or anything else gives no background) and "hidden" (BOOL).
inline constexpr const char* viewComponentName = "View";
ModuleClass viewComponentClass();

} // namespace host
