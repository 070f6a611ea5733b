#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

// View controller classes by name, so that a controller can be made from its class name.
// Classes register at static initialisation (ViewControllerClassRegistration); link the
// libraries that hold registrations with velmora_link_registrations(). Thread-safe; the
// factories themselves run on the main thread.
class ViewControllerClasses {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

    static constexpr const char* kUnknownClass = "No view controller class named ";

    // A second class under a name already taken is refused with a system-log line.
    static void add(std::string name, Factory factory);
    // A new controller of that class made with its plain initialiser; null, with a system-log
    // line, for a name that no class has.
    static std::shared_ptr<ui::ViewController> make(const std::string& name);
    static bool contains(const std::string& name);
    static std::vector<std::string> names();
};

struct ViewControllerClassRegistration {
    ViewControllerClassRegistration(std::string name, ViewControllerClasses::Factory factory)
    {
        ViewControllerClasses::add(std::move(name), std::move(factory));
    }
};
