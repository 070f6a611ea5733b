/*
 * Holds the device's answers for the process. The version check reads the stored version string
 * into up to three numbers and compares them component by component. Setting the orientation asks
 * each visible window to turn its interface.
 */
#include "Platform/UI/Controllers/Device.h"

#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Window.h"

#include <cstdlib>

namespace ui {

Device& Device::current()
{
    static Device device;
    return device;
}

bool Device::isSystemVersionAtLeast(int major, int minor, int patch) const
{
    int parts[3] = {0, 0, 0};
    const char* p = m_systemVersion.c_str();
    // Reading stops at the first non-number or non-dot. "17.4" gives {17, 4, 0}, and "17.x" gives
    // {17, 0, 0}.
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p)
            break;
        parts[i] = static_cast<int>(value);
        p = end;
        if (*p != '.')
            break;
        ++p;
    }
    const int wanted[3] = {major, minor, patch};
    // The first differing component decides. "17.0" against 16.4 is true, against 17.1 false, and
    // equal throughout is true.
    for (int i = 0; i < 3; ++i) {
        if (parts[i] != wanted[i])
            return parts[i] > wanted[i];
    }
    return true;
}

void Device::setOrientation(DeviceOrientation orientation)
{
    m_orientation = orientation;
    for (const auto& window : Application::shared().windows()) {
        if (window->isVisible())
            window->updateInterfaceOrientation();
    }
}

void Device::reset()
{
    m_systemVersion = "17.0";
    m_idiom = UserInterfaceIdiom::phone;
    m_orientation = DeviceOrientation::portrait;
}

} // namespace ui
