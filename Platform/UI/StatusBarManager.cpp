/*
 * Derives the status bar's frame: empty while hidden, else the main screen's width by the stored
 * height.
 */
#include "Platform/UI/StatusBarManager.h"

#include "Platform/UI/Screen.h"

namespace ui {

Rect StatusBarManager::statusBarFrame() const
{
    if (m_hidden)
        return {};
    return {0, 0, Screen::main().bounds().width(), m_height};
}

} // namespace ui
