/*
 * Makes each scene's status-bar manager with it and answers windows() from the application's list,
 * so the scene keeps no window list itself.
 */
#include "Platform/UI/Controllers/WindowScene.h"

#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/Window.h"

namespace ui {

WindowScene::WindowScene() : m_statusBarManager(std::make_shared<StatusBarManager>()) {}

WindowScene::~WindowScene() = default;

std::vector<std::shared_ptr<Window>> WindowScene::windows() const
{
    return Application::shared().windows();
}

} // namespace ui
