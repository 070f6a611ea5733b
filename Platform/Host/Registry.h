#pragma once

#include "Platform/Host/Method.h"
#include "Platform/Host/Prop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class Module;

// One registered module class. A view manager's class also has a component name and props;
// its methods reach the script as NativeModules[componentName + "Manager"].
struct ModuleClass {
    std::string name;
    std::function<std::shared_ptr<Module>()> factory;
    std::vector<Method> methods;
    std::optional<std::string> componentName; // set for view managers
    std::vector<Prop> props;
};

// The process-wide registry of module and view-manager classes. Registration happens during
// static initialisation (before main) through the registrars below; a host takes a copy of
// the list when it starts. Thread-safe. A second class with a name already taken is refused
// with a line in the host error log.
//
// Static linking drops objects that nothing references: link every library that holds
// registrars with velmora_link_registrations() (cmake/Folders.cmake).
class Registry {
public:
    static Registry& shared();

    void add(ModuleClass moduleClass);
    std::vector<ModuleClass> classes() const;

private:
    Registry() = default;
    mutable std::mutex m_mutex;
    std::vector<ModuleClass> m_classes;
};

// Registers module class T (derived from Module, default-constructible) at static
// initialisation:
//     const host::ModuleRegistrar<VLMUIModule> registrar{"UIModule",
//         {host::sync("statusBarHeight", &VLMUIModule::statusBarHeight)}};
template <typename T>
struct ModuleRegistrar {
    ModuleRegistrar(std::string name, std::vector<Method> methods)
    {
        Registry::shared().add({std::move(name), [] { return std::shared_ptr<Module>(std::make_shared<T>()); },
                                std::move(methods), std::nullopt, {}});
    }
};

// Registers view-manager class T (derived from ViewManager) for `componentName`:
//     const host::ViewManagerRegistrar<PlayerManager> registrar{"PlayerView",
//         {host::eventProp<PlayerView>("onPlayStateChange", &PlayerView::setOnPlayStateChange),
//          host::prop<PlayerView>("iconSize", host::uintegerType, &PlayerView::setIconSize)},
//         {host::async("stop:", &PlayerManager::stop)}};
template <typename T>
struct ViewManagerRegistrar {
    ViewManagerRegistrar(std::string componentName, std::vector<Prop> props, std::vector<Method> methods = {})
    {
        std::string name = componentName + "Manager";
        Registry::shared().add({std::move(name), [] { return std::shared_ptr<Module>(std::make_shared<T>()); },
                                std::move(methods), std::move(componentName), std::move(props)});
    }
};

} // namespace host
