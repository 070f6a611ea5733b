/*
 * Joins a track's fields into its row text and turns mpv's type text into a track kind.
 */
#include "Player/PlayerTrackModel.h"

std::string PlayerTrackModel::description() const
{
    return m_ID + " " + m_lang + " " + m_title;
}

PlayerTrackType PlayerTrackModel::typeForMpvType(const std::string& mpvType)
{
    if (mpvType == "sub")
        return PlayerTrackTypeSubtitle;
    if (mpvType == "audio")
        return PlayerTrackTypeAudio;
    return PlayerTrackTypeVideo;
}
