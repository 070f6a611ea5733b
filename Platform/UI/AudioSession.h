#pragma once

#include <functional>
#include <vector>

namespace ui {

// The process's audio session. Its output volume is the system volume, 0 to 1; the system
// volume view's slider sets it. Main thread only.
class AudioSession {
public:
    static AudioSession& shared();

    float outputVolume() const { return m_outputVolume; }
    // Clamped to 0..1; a non-number is ignored. Observers hear every change of the value.
    void setOutputVolume(float volume);

    using Observer = std::function<void(float)>;
    // Registers an observer of output volume changes; the token removes it again.
    int addOutputVolumeObserver(Observer observer);
    void removeOutputVolumeObserver(int token);

    // Back to the start volume of 0.5 with no observers (tests).
    void reset();

    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

private:
    AudioSession() = default;

    float m_outputVolume{0.5f};
    int m_nextToken{1};
    std::vector<std::pair<int, Observer>> m_observers;
};

} // namespace ui
