#pragma once

#include <string>

namespace ui {

enum class UserInterfaceIdiom { phone, pad };

// Physical orientations of the device, with the platform's values.
enum class DeviceOrientation {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
};

// The device the process runs on. Its answers are settable so tests can stand in for any
// device. Main thread only.
class Device {
public:
    static Device& current();

    // "major.minor[.patch]", for example "17.0".
    const std::string& systemVersion() const { return m_systemVersion; }
    void setSystemVersion(std::string version) { m_systemVersion = std::move(version); }
    // Whether systemVersion is at least major.minor.patch; missing or non-numeric components
    // of the version read as 0.
    bool isSystemVersionAtLeast(int major, int minor = 0, int patch = 0) const;

    UserInterfaceIdiom userInterfaceIdiom() const { return m_idiom; }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }

    // How the device is held. Setting it lets every visible window turn its interface.
    DeviceOrientation orientation() const { return m_orientation; }
    void setOrientation(DeviceOrientation orientation);

    // Back to a phone in portrait on "17.0" (tests).
    void reset();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    Device() = default;

    std::string m_systemVersion{"17.0"};
    UserInterfaceIdiom m_idiom{UserInterfaceIdiom::phone};
    DeviceOrientation m_orientation{DeviceOrientation::portrait};
};

} // namespace ui
