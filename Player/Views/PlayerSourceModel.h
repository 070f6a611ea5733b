#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/JSONModel/Mapper.h"
#include "Platform/JSONModel/Model.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The codes of PlayerSourceModel::type that the player view acts on; other codes are carried.
enum PlayerSourceType : unsigned long {
    PlayerSourceTypeSubtitle = 5, // url: an external subtitle file for the engine
    PlayerSourceTypeBackdrop = 6, // url: the image behind the video
    PlayerSourceTypeLogo = 7,     // url: the image in the control bar
};

// One entry of the script's "source" list, mapped from a dictionary with the keys "type",
// "name", "url", "value" and "playlist" (nested entries, mapped the same way). A plain
// copyable record.
class PlayerSourceModel : public jsonmodel::Model<PlayerSourceModel> {
public:
    using List = jsonmodel::List<PlayerSourceModel>;

    // Maps a list of dictionaries; none when the value cannot be mapped as a list. Reports go to
    // `errors` when given, else nowhere.
    static std::optional<List> listFromValue(const foundation::Value& value, jsonmodel::MapErrors* errors = nullptr);
    // The records as a list of dictionaries, for log lines ("(null)" for no list).
    static std::string describeList(const std::optional<List>& list);

    static const jsonmodel::Schema<PlayerSourceModel>& schema();

    unsigned long type() const { return m_type; }
    void setType(unsigned long type) { m_type = type; }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { m_name = std::move(name); }
    const std::optional<std::string>& url() const { return m_url; }
    void setUrl(std::optional<std::string> url) { m_url = std::move(url); }
    const std::optional<std::string>& value() const { return m_value; }
    void setValue(std::optional<std::string> value) { m_value = std::move(value); }
    const std::optional<List>& playlist() const { return m_playlist; }
    void setPlaylist(std::optional<List> playlist) { m_playlist = std::move(playlist); }

private:
    unsigned long m_type{0};
    std::optional<std::string> m_name;
    std::optional<std::string> m_url;
    std::optional<std::string> m_value;
    std::optional<List> m_playlist;
};
