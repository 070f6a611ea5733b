#pragma once

// Keeps the screen from dimming and locking. One application-wide switch, not counted per
// caller. Main thread only.
class VLMScreen {
public:
    static void keepScreenOn();
    static void keepScreenOff();

    VLMScreen() = delete;
};
