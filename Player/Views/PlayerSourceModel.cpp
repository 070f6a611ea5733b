/*
 * Maps source entries between dictionaries and records through one schema, built on first use; its
 * playlist field maps nested lists with the same schema.
 */
#include "Player/Views/PlayerSourceModel.h"

const jsonmodel::Schema<PlayerSourceModel>& PlayerSourceModel::schema()
{
    // A function-local static: built once on the first call, then shared by every later call.
    static const jsonmodel::Schema<PlayerSourceModel> schema{
        jsonmodel::field("type", &PlayerSourceModel::m_type),
        jsonmodel::field("name", &PlayerSourceModel::m_name),
        jsonmodel::field("url", &PlayerSourceModel::m_url),
        jsonmodel::field("value", &PlayerSourceModel::m_value),
        jsonmodel::field("playlist", &PlayerSourceModel::m_playlist, jsonmodel::listOf<PlayerSourceModel>()),
    };
    return schema;
}

std::optional<PlayerSourceModel::List> PlayerSourceModel::listFromValue(const foundation::Value& value,
                                                                        jsonmodel::MapErrors* errors)
{
    return jsonmodel::mapList<PlayerSourceModel>(value, errors);
}

std::string PlayerSourceModel::describeList(const std::optional<List>& list)
{
    if (!list)
        return "(null)";
    foundation::Value records = foundation::Value::array();
    // A null record becomes an empty Value, so the output keeps one entry per record.
    for (const auto& record : *list)
        records.push_back(record ? record->toValue() : foundation::Value());
    return foundation::describe(records);
}
