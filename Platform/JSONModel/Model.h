#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/JSONModel/Mapper.h"

#include <string>

namespace jsonmodel {

// Base of a JSON-mapped record R. R declares its key map and transformers as
//
//     static const jsonmodel::Schema<R>& schema()
//     {
//         static const jsonmodel::Schema<R> schema{
//             jsonmodel::field("url", &R::m_url),
//             jsonmodel::field("playlist", &R::m_playlist, jsonmodel::listOf<R>()),
//         };
//         return schema;
//     }
//
// and maps lists with `jsonmodel::mapList<R>(value)`.
template <typename R>
class Model {
public:
    // The mapped keys and their values as a dictionary; unset properties are left out.
    foundation::Value toValue() const { return jsonmodel::toValue(static_cast<const R&>(*this)); }
    std::string description() const { return foundation::describe(toValue()); }

protected:
    Model() = default;
    ~Model() = default;
};

} // namespace jsonmodel
