#pragma once

#include <memory>

namespace ui {

// A view's backing layer. Views own their layer; a layer never owns its view.
class Layer {
public:
    virtual ~Layer() = default;
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
};

} // namespace ui
