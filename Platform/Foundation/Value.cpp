#include "Platform/Foundation/Value.h"

namespace foundation {

std::string describe(const Value& value)
{
    // Replace invalid UTF-8 rather than throw: descriptions go to logs.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace foundation
