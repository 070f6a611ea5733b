/*
 * Holds one process-wide output volume, kept within 0 to 1, and calls registered callbacks
 * whenever it changes. Each callback gets an increasing integer token to remove it by. reset()
 * restores 0.5 and drops every callback.
 */
#include "Platform/UI/AudioSession.h"

#include "Platform/Dispatch/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace ui {

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

void AudioSession::setOutputVolume(float volume)
{
    DISPATCH_ASSERT_MAIN();
    // NaN is dropped, and other values are clamped: 1.4 becomes 1.0. If the volume already equals
    // the clamped value, no callback runs.
    if (std::isnan(volume))
        return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    if (clamped == m_outputVolume)
        return;
    m_outputVolume = clamped;
    // Copy: an observer may add or remove observers.
    const auto observers = m_observers;
    for (const auto& [token, observer] : observers)
        observer(clamped);
}

int AudioSession::addOutputVolumeObserver(Observer observer)
{
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void AudioSession::removeOutputVolumeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void AudioSession::reset()
{
    // m_nextToken is not reset, so tokens handed out after a reset do not repeat earlier ones.
    m_outputVolume = 0.5f;
    m_observers.clear();
}

} // namespace ui
