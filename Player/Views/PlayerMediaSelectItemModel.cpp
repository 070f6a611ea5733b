/*
 * Returns the row text from whichever alternative the item holds: the text itself, a track's
 * description, otherwise empty.
 */
#include "Player/Views/PlayerMediaSelectItemModel.h"

std::string PlayerMediaSelectItemModel::itemDescription() const
{
    if (const auto* text = std::get_if<std::string>(&m_item))
        return *text;
    if (const auto* track = std::get_if<PlayerTrackModel>(&m_item))
        return track->description();
    return {};
}
