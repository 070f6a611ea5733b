#include "Platform/UI/Controllers/Application.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Controllers/ApplicationDelegate.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Controllers/WindowScene.h"

namespace ui {

Application& Application::shared()
{
    static Application application;
    return application;
}

int Application::main(int argc, char** argv, DelegateFactory delegateFactory)
{
    DISPATCH_ASSERT_MAIN();
    Application& app = shared();
    app.m_arguments.assign(argv, argv + (argc > 0 ? argc : 0));
    app.setDelegate(delegateFactory ? delegateFactory() : nullptr);
    dispatch::RunLoop::main().post([&app] {
        if (auto delegate = app.delegate())
            delegate->application(app, foundation::Dictionary::object());
    });
    dispatch::RunLoop::main().run();
    return 0;
}

void Application::stop()
{
    dispatch::RunLoop::main().stop();
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& weak : m_windows) {
        if (auto window = weak.lock())
            result.push_back(std::move(window));
    }
    return result;
}

void Application::addWindow(const std::shared_ptr<Window>& window)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [](const auto& weak) { return weak.expired(); });
    m_windows.push_back(window);
}

std::shared_ptr<WindowScene> Application::windowScene()
{
    std::lock_guard lock(m_mutex);
    if (!m_windowScene)
        m_windowScene = std::make_shared<WindowScene>();
    return m_windowScene;
}

void Application::setStatusBarHidden(bool hidden)
{
    DISPATCH_ASSERT_MAIN();
    m_statusBarHidden = hidden;
    updateStatusBarAppearance();
}

void Application::setViewControllerBasedStatusBarAppearance(bool based)
{
    m_viewControllerBasedStatusBar = based;
    updateStatusBarAppearance();
}

void Application::updateStatusBarAppearance()
{
    DISPATCH_ASSERT_MAIN();
    bool hidden = m_statusBarHidden;
    if (m_viewControllerBasedStatusBar) {
        auto window = keyWindow();
        if (!window) {
            auto all = windows();
            window = all.empty() ? nullptr : all.front();
        }
        auto controller = window ? window->viewControllerForStatusBarAppearance() : nullptr;
        hidden = controller && controller->prefersStatusBarHidden();
    }
    windowScene()->statusBarManager()->update(hidden, Screen::main().bounds().width());
}

void Application::reset()
{
    m_delegate.reset();
    m_arguments.clear();
    {
        std::lock_guard lock(m_mutex);
        m_windows.clear();
    }
    m_keyWindow.reset();
    m_idleTimerDisabled = false;
    m_statusBarHidden = false;
    m_viewControllerBasedStatusBar = false;
    auto manager = windowScene()->statusBarManager();
    manager->setStatusBarHeight(StatusBarManager::defaultHeight);
    manager->update(false, Screen::main().bounds().width());
}

} // namespace ui
