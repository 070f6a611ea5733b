#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/DisplayChanges.h"

#include <memory>

namespace ui {

// How a layer's content is placed inside its bounds.
enum class ContentsGravity {
    resize,           // stretched to fill the bounds (the default)
    resizeAspect,     // scaled to fit, keeping its aspect ratio
    resizeAspectFill, // scaled to fill, keeping its aspect ratio, cropped
    center,
    top,
    bottom,
    left,
    right,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

// A view's backing layer. Views own their layer; a layer never owns its view.
// The view's clipsToBounds is the layer's masksToBounds. Main thread only.
class Layer {
public:
    virtual ~Layer() = default;
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius)
    {
        m_cornerRadius = radius < 0 ? 0 : radius;
        DisplayChanges::note();
    }

    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width)
    {
        m_borderWidth = width < 0 ? 0 : width;
        DisplayChanges::note();
    }

    // Opaque black unless set.
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(Color color)
    {
        m_borderColor = color;
        DisplayChanges::note();
    }

    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks)
    {
        m_masksToBounds = masks;
        DisplayChanges::note();
    }

    // Pixels per point of the layer's content.
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale)
    {
        m_contentsScale = scale > 0 ? scale : 1.0;
        DisplayChanges::note();
    }

    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity)
    {
        m_contentsGravity = gravity;
        DisplayChanges::note();
    }

private:
    double m_cornerRadius{0};
    double m_borderWidth{0};
    Color m_borderColor{Color::black()};
    bool m_masksToBounds{false};
    double m_contentsScale{1.0};
    ContentsGravity m_contentsGravity{ContentsGravity::resize};
};

} // namespace ui
