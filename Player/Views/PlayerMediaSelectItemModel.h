#pragma once

#include "Player/PlayerTrackModel.h"

#include <memory>
#include <string>
#include <variant>

// One row of the track picker: what it stands for and whether it carries the check mark. A
// plain record shared by reference between whoever builds the rows and the picker, which
// marks the chosen one on the same object. Main thread only.
class PlayerMediaSelectItemModel {
public:
    // A track in the player; a text in the placeholder rows; nothing when unset.
    using Item = std::variant<std::monostate, std::string, PlayerTrackModel>;

    static std::shared_ptr<PlayerMediaSelectItemModel> make() { return std::shared_ptr<PlayerMediaSelectItemModel>(new PlayerMediaSelectItemModel()); }

    PlayerMediaSelectItemModel(const PlayerMediaSelectItemModel&) = delete;
    PlayerMediaSelectItemModel& operator=(const PlayerMediaSelectItemModel&) = delete;

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }

    const Item& item() const { return m_item; }
    void setItem(Item item) { m_item = std::move(item); }
    // The item as a track, nullptr when it is none.
    const PlayerTrackModel* track() const { return std::get_if<PlayerTrackModel>(&m_item); }

    // The row's text: a track's description, a text itself, "" for no item.
    std::string itemDescription() const;

private:
    PlayerMediaSelectItemModel() = default;

    bool m_isSelected{false};
    Item m_item;
};
