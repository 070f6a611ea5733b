/*
 * Keeps the process-wide class list in one function-local instance, appends under a mutex, refuses
 * a duplicate name and hands each host a copy.
 */
#include "Platform/Host/Registry.h"

#include "Platform/Foundation/Log.h"

#include <algorithm>

namespace host {

Registry& Registry::shared()
{
    // Made on first use, so registrars in any translation unit may run first.
    static Registry registry;
    return registry;
}

void Registry::add(ModuleClass moduleClass)
{
    std::lock_guard lock(m_mutex);
    // A linear scan by name, so the first registration wins.
    const bool taken = std::any_of(m_classes.begin(), m_classes.end(),
                                   [&](const ModuleClass& c) { return c.name == moduleClass.name; });
    if (taken) {
        foundation::Log::hostError("Module " + moduleClass.name + " is registered twice; the first one serves");
        return;
    }
    m_classes.push_back(std::move(moduleClass));
}

std::vector<ModuleClass> Registry::classes() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so later registrations leave a host's list unchanged.
    return m_classes;
}

} // namespace host
