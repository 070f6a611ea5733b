#pragma once

#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Views/View.h"

#include <memory>

namespace ui {

// How an image view fits its image into its bounds.
enum class ContentMode {
    scaleToFill,     // stretched to the bounds
    scaleAspectFit,  // as large as fits, aspect kept, centred
    scaleAspectFill, // covers the bounds, aspect kept, centred (overflows unless clipped)
    center,          // its own size, centred
};

// A view that shows one image (or none). Its intrinsic size is the image's size in points;
// without an image it has none. Takes no touches unless told to. Main thread only.
class ImageView : public View {
public:
    static std::shared_ptr<ImageView> make(std::shared_ptr<Image> image = nullptr)
    {
        auto view = View::create<ImageView>();
        view->setImage(std::move(image));
        return view;
    }

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode); // scale-to-fill at first

    // Where the image is drawn in the bounds for the content mode; the zero rect without one.
    Rect imageRect() const;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    std::string description() const override;

protected:
    ImageView();

private:
    std::shared_ptr<Image> m_image;
    ContentMode m_contentMode{ContentMode::scaleToFill};
};

} // namespace ui
