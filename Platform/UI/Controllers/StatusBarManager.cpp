/*
 * Keeps the status bar's hidden flag, height and width behind one mutex, so each getter sees
 * values written together; update never changes the height.
 */
#include "Platform/UI/Controllers/StatusBarManager.h"

namespace ui {

bool StatusBarManager::isStatusBarHidden() const
{
    std::lock_guard lock(m_mutex);
    return m_hidden;
}

Rect StatusBarManager::statusBarFrame() const
{
    std::lock_guard lock(m_mutex);
    // A hidden bar reports an empty Rect whatever height and width are stored.
    if (m_hidden)
        return {};
    return {0, 0, m_width, m_height};
}

double StatusBarManager::statusBarHeight() const
{
    std::lock_guard lock(m_mutex);
    return m_height;
}

void StatusBarManager::setStatusBarHeight(double height)
{
    std::lock_guard lock(m_mutex);
    m_height = height;
}

void StatusBarManager::update(bool hidden, double screenWidth)
{
    std::lock_guard lock(m_mutex);
    m_hidden = hidden;
    m_width = screenWidth;
}

} // namespace ui
