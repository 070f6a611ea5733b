/*
 * Keeps one process-wide table from class name to factory, guarded by a single mutex, which
 * registrations fill through add and which make, contains and names read. The table lives in a
 * function-local static, so it exists before the first registration runs whatever order the
 * libraries' static initialisers take. The first factory under a name is the one kept.
 */
#include "App/ViewControllerClasses.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <map>
#include <mutex>

namespace {

struct Classes {
    std::mutex mutex;
    std::map<std::string, ViewControllerClasses::Factory> factories;
};

Classes& classes()
{
    static Classes instance; // made on first use, so registrations of any load order find it
    return instance;
}

constexpr const char* kRefusedClass = "Refused a second view controller class named ";
constexpr const char* kNoFactory = "Refused a view controller class without a factory: ";

} // namespace

void ViewControllerClasses::add(std::string name, Factory factory)
{
    auto& all = classes();
    std::lock_guard lock(all.mutex);
    if (!factory || all.factories.contains(name)) {
        // An empty factory logs kNoFactory even when the name is also taken; only a real factory
        // under a taken name logs kRefusedClass.
        foundation::Log::system((factory ? kRefusedClass : kNoFactory) + name);
        return;
    }
    all.factories.emplace(std::move(name), std::move(factory));
}

std::shared_ptr<ui::ViewController> ViewControllerClasses::make(const std::string& name)
{
    Factory factory;
    {
        auto& all = classes();
        std::lock_guard lock(all.mutex);
        if (const auto it = all.factories.find(name); it != all.factories.end())
            factory = it->second;
    }
    // The factory was copied out under the lock and runs after it is released, so a factory may
    // itself call add, make or contains without deadlocking on the non-recursive mutex.
    if (!factory) {
        foundation::Log::system(kUnknownClass + name);
        return nullptr;
    }
    return factory();
}

bool ViewControllerClasses::contains(const std::string& name)
{
    auto& all = classes();
    std::lock_guard lock(all.mutex);
    return all.factories.contains(name);
}

std::vector<std::string> ViewControllerClasses::names()
{
    auto& all = classes();
    std::lock_guard lock(all.mutex);
    std::vector<std::string> result;
    // The map keeps its keys sorted, so the names come back in ascending string order.
    for (const auto& [name, factory] : all.factories)
        result.push_back(name);
    return result;
}
