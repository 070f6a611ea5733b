#pragma once

#include "Platform/Layout/Attribute.h"
#include "Platform/Layout/Constraint.h"
#include "Platform/Layout/Priority.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class View;
}

namespace layout {

// One relation installed on a view by make():
//     view.attribute  relation  multiplier × second.attribute + constant   @ priority
// Positions are compared in the coordinates of the two views' nearest common ancestor, so a
// multiplier on an edge scales the distance from that ancestor's top-left corner
// (bottom = superview.bottom × 0.85 sits at 85% of the superview's height). Without a second
// item the relation is to the constant alone (sizes only). Holds its views weakly; the
// solver drops it once either is gone. Main thread only.
class ViewConstraint : public std::enable_shared_from_this<ViewConstraint> {
public:
    enum class Target { none, view, superview };

    std::shared_ptr<ui::View> view() const { return m_view.lock(); }
    Attribute attribute() const { return m_attribute; }
    Relation relation() const { return m_relation; }
    Target target() const { return m_target; }
    // The view the relation is to: the named view, or the first view's current superview.
    std::shared_ptr<ui::View> secondView() const;
    Attribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    Priority priority() const { return m_priority; }

    // Both re-solve the tree at its next layout pass; a constant change is cheap. A constant
    // that is not a finite number throws std::invalid_argument.
    void setConstant(double constant);
    void setPriority(Priority priority);

    // Whether it is still installed on its view (make() replacing it or uninstall() end that).
    bool isInstalled() const { return m_installed; }
    void uninstall();

    // e.g. "<View 0x...>.width <= 0.65 × <View 0x...>.width + 0 @750"
    std::string description() const;

    // Same view, anchors, relation and multiplier: what update() matches on.
    bool isSimilarTo(const ViewConstraint& other) const;
    // Order of making, the solver's order of adding.
    std::uint64_t order() const { return m_order; }

private:
    friend class ConstraintBuilder;
    friend class ConstraintEngine;
    ViewConstraint() = default;
    void markNeedsLayout() const;

    std::weak_ptr<ui::View> m_view;
    Attribute m_attribute{Attribute::left};
    Relation m_relation{Relation::equal};
    Target m_target{Target::none};
    std::weak_ptr<ui::View> m_secondView;
    Attribute m_secondAttribute{Attribute::left};
    double m_multiplier{1.0};
    double m_constant{0.0};
    Priority m_priority;
    bool m_installed{false};
    std::uint64_t m_order{0};
};

} // namespace layout
