#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Font.h"
#include "Platform/UI/Views/View.h"

#include <optional>
#include <string>

namespace ui {

enum class TextAlignment { left, center, right };

// A view that shows a text (or none) in one font and colour. Its intrinsic size is the
// text's size as Pango lays it out; it draws the text with cairo in drawRect, vertically
// centred in its bounds, cut off with an ellipsis where it does not fit. Takes no touches
// unless told to. Main thread only.
class Label : public View {
public:
    static std::shared_ptr<Label> make(std::optional<std::string> text = std::nullopt)
    {
        auto label = View::create<Label>();
        label->setText(std::move(text));
        return label;
    }

    // No text and empty text draw nothing and measure 0 x 0.
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text);
    const Font& font() const { return m_font; }
    void setFont(Font font); // the system font of 17 points at first
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color); // black at first
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 1 at first; 0 means as many lines as the width allows.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // The width at which a multi-line label wraps for its intrinsic size (0: no wrapping).
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void drawRect(const Rect& rect) override;
    std::string description() const override;

protected:
    Label();

private:
    void textDidChange();

    std::optional<std::string> m_text;
    Font m_font;
    Color m_textColor{Color::black()};
    TextAlignment m_alignment{TextAlignment::left};
    int m_numberOfLines{1};
    double m_preferredMaxLayoutWidth{0};
    // The measured intrinsic size, until the text or its layout changes.
    mutable std::optional<Size> m_intrinsicSize;
};

} // namespace ui
