#pragma once

#include <memory>
#include <vector>

namespace ui {

class StatusBarManager;
class Window;

// The one scene the application's windows belong to, with its status bar. Thread-safe.
class WindowScene {
public:
    WindowScene();
    ~WindowScene();
    WindowScene(const WindowScene&) = delete;
    WindowScene& operator=(const WindowScene&) = delete;

    std::shared_ptr<StatusBarManager> statusBarManager() const { return m_statusBarManager; }
    // The application's live windows, in the order they were made.
    std::vector<std::shared_ptr<Window>> windows() const;

private:
    std::shared_ptr<StatusBarManager> m_statusBarManager;
};

} // namespace ui
