#pragma once

#include "Platform/Layout/ConstraintBuilder.h"

#include <memory>
#include <vector>

namespace ui {
class View;
}

namespace layout {

// What a make block receives: each anchor call starts a new line (ConstraintBuilder) for the
// view being constrained.
class ConstraintMaker {
public:
    explicit ConstraintMaker(ui::View& view) : m_view(view) {}
    ConstraintMaker(const ConstraintMaker&) = delete;
    ConstraintMaker& operator=(const ConstraintMaker&) = delete;

    ConstraintBuilder& left() { return line().left(); }
    ConstraintBuilder& right() { return line().right(); }
    ConstraintBuilder& top() { return line().top(); }
    ConstraintBuilder& bottom() { return line().bottom(); }
    ConstraintBuilder& centerX() { return line().centerX(); }
    ConstraintBuilder& centerY() { return line().centerY(); }
    ConstraintBuilder& width() { return line().width(); }
    ConstraintBuilder& height() { return line().height(); }
    ConstraintBuilder& edges() { return line().edges(); }
    ConstraintBuilder& center() { return line().center(); }
    ConstraintBuilder& size() { return line().size(); }

    ui::View& view() const { return m_view; }

    // Every line's constraints, in the order written; throws std::invalid_argument for a
    // line that cannot be made.
    std::vector<std::shared_ptr<ViewConstraint>> build() const;

private:
    ConstraintBuilder& line();

    ui::View& m_view;
    std::vector<std::unique_ptr<ConstraintBuilder>> m_lines;
};

} // namespace layout
