/*
 * Gives a window scene its own status bar manager, made at construction, and answers its windows
 * from the application's window list.
 */
#include "Platform/UI/WindowScene.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/StatusBarManager.h"
#include "Platform/UI/Window.h"

namespace ui {

WindowScene::WindowScene() : m_statusBarManager(std::make_shared<StatusBarManager>()) {}

WindowScene::~WindowScene() = default;

std::vector<std::shared_ptr<Window>> WindowScene::windows() const
{
    // The application's whole list is returned as it stands, with no filtering by scene.
    return Application::shared().windows();
}

} // namespace ui
