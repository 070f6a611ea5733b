#pragma once

#include "Player/PlayerTrackType.h"

#include <string>

// One track of the current file, as `VideoPlayer::tracks()` reads it from mpv.
class PlayerTrackModel {
public:
    PlayerTrackModel() = default;

    // mpv's track id as decimal text ("1", "2", ...); the track pickers select by it.
    const std::string& ID() const { return m_ID; }
    void setID(std::string id) { m_ID = std::move(id); }
    // Language and title as mpv gives them; "" when mpv has none.
    const std::string& lang() const { return m_lang; }
    void setLang(std::string lang) { m_lang = std::move(lang); }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // 0 until filled.
    PlayerTrackType type() const { return m_type; }
    void setType(PlayerTrackType type) { m_type = type; }

    // The track picker's row text: ID, language and title separated by blanks ("3  " for a
    // track without language and title).
    std::string description() const;

    // The type for mpv's track type text (exact, case-sensitive).
    static PlayerTrackType typeForMpvType(const std::string& mpvType);

    friend bool operator==(const PlayerTrackModel&, const PlayerTrackModel&) = default;

private:
    std::string m_ID;
    std::string m_lang;
    std::string m_title;
    PlayerTrackType m_type{static_cast<PlayerTrackType>(0)};
};
