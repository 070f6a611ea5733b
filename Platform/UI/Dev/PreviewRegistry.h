#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ViewController;

// Traits a design-time preview is shown with.
enum class PreviewTrait { portrait, portraitUpsideDown, landscapeLeft, landscapeRight, sizeThatFitsLayout };

// One design-time preview: a name, traits and a body that makes the controller to show.
class Preview {
public:
    using Body = std::function<std::shared_ptr<ViewController>()>;

    Preview(std::optional<std::string> name, std::vector<PreviewTrait> traits, Body body)
        : m_name(std::move(name)), m_traits(std::move(traits)), m_body(std::move(body)) {}

    const std::optional<std::string>& name() const { return m_name; }
    const std::vector<PreviewTrait>& traits() const { return m_traits; }
    // Runs the body (main thread only); none when the preview has no body.
    std::shared_ptr<ViewController> makeViewController() const;

private:
    std::optional<std::string> m_name;
    std::vector<PreviewTrait> m_traits;
    Body m_body;
};

// A registration that the preview tools find: where it is declared and how its preview is
// made. Declare one with a static PreviewRegistration<T>; the tools read registrations().
class PreviewRegistry {
public:
    virtual ~PreviewRegistry() = default;

    virtual std::string fileID() const = 0;
    virtual int line() const = 0;
    virtual int column() const = 0;
    virtual Preview makePreview() const = 0;
    // By default the preview that makePreview makes.
    virtual Preview preview() const { return makePreview(); }

    // Every registration, in the order it was added. Thread-safe.
    static std::vector<std::shared_ptr<const PreviewRegistry>> registrations();
    static void add(std::shared_ptr<const PreviewRegistry> registration);
};

// Adds a T to the registrations when constructed; meant for a static object at namespace
// scope, so the registration exists before main runs.
template <typename T>
struct PreviewRegistration {
    PreviewRegistration() { PreviewRegistry::add(std::make_shared<const T>()); }
};

} // namespace ui
