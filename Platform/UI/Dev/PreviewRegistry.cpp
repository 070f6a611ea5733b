/*
 * Keeps one process-wide list of preview registrations behind a mutex: add appends under the lock
 * and registrations returns a copy, so readers never iterate while another thread appends.
 */
#include "Platform/UI/Dev/PreviewRegistry.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <mutex>

namespace ui {
namespace {

struct Registrations {
    std::mutex mutex;
    std::vector<std::shared_ptr<const PreviewRegistry>> list;
};

// Made on first use, so registrations from static objects of any file work.
Registrations& registry()
{
    static Registrations registrations;
    return registrations;
}

} // namespace

std::shared_ptr<ViewController> Preview::makeViewController() const
{
    DISPATCH_ASSERT_MAIN();
    // A preview made without a body gives null instead of calling an empty std::function, which
    // would throw bad_function_call.
    return m_body ? m_body() : nullptr;
}

std::vector<std::shared_ptr<const PreviewRegistry>> PreviewRegistry::registrations()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.list;
}

void PreviewRegistry::add(std::shared_ptr<const PreviewRegistry> registration)
{
    if (!registration)
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.list.push_back(std::move(registration));
}

} // namespace ui
