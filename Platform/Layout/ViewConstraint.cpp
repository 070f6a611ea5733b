/*
 * Implements the runtime side of a view constraint. It resolves which view the relation points to,
 * checks and stores a new constant or priority, and asks the first view for a fresh layout. The
 * constant or priority only takes effect once the tree is solved again. It also matches two
 * constraints by shape and prints a readable form for logs.
 */
#include "Platform/Layout/ViewConstraint.h"

#include "Platform/Layout/ConstraintEngine.h"
#include "Platform/UI/Views/View.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace layout {

std::shared_ptr<ui::View> ViewConstraint::secondView() const
{
    switch (m_target) {
    case Target::view: return m_secondView.lock();
    // The superview is looked up on each call, so after the view is moved the constraint relates
    // to its new parent. If the view itself is gone, the result is nullptr.
    case Target::superview: {
        auto v = view();
        return v ? v->superview() : nullptr;
    }
    case Target::none: break;
    }
    return nullptr;
}

void ViewConstraint::setConstant(double constant)
{
    if (!std::isfinite(constant))
        throw std::invalid_argument("layout: a constant that is not a finite number");
    m_constant = constant;
    markNeedsLayout();
}

void ViewConstraint::setPriority(Priority priority)
{
    // A priority of zero or below is ignored and the old one stays, but a layout is still
    // requested.
    if (priority.value > 0.0)
        m_priority = priority;
    markNeedsLayout();
}

void ViewConstraint::uninstall() { ConstraintEngine::shared().uninstall(*this); }

void ViewConstraint::markNeedsLayout() const
{
    // Layout is requested only while the view is alive and the constraint is still installed.
    if (auto v = view(); v && m_installed)
        v->setNeedsLayout();
}

bool ViewConstraint::isSimilarTo(const ViewConstraint& other) const
{
    auto same = [](const std::weak_ptr<ui::View>& a, const std::weak_ptr<ui::View>& b) {
        // Owner-based comparison works after the views have been freed. Two weak pointers count as
        // equal when they share one control block or are both empty.
        return !a.owner_before(b) && !b.owner_before(a);
    };
    // Constant and priority are left out of the match. The second view is compared only for
    // Target::view, and the second attribute is ignored for Target::none.
    return same(m_view, other.m_view) && m_attribute == other.m_attribute && m_relation == other.m_relation &&
           m_target == other.m_target && (m_target != Target::view || same(m_secondView, other.m_secondView)) &&
           (m_target == Target::none || m_secondAttribute == other.m_secondAttribute) && m_multiplier == other.m_multiplier;
}

std::string ViewConstraint::description() const
{
    auto name = [](const std::shared_ptr<ui::View>& v) { return v ? v->description() : std::string("(gone)"); };
    std::ostringstream out;
    out << name(view()) << '.' << attributeName(m_attribute)
        << (m_relation == Relation::equal ? " == " : m_relation == Relation::lessOrEqual ? " <= " : " >= ");
    if (m_target == Target::none) {
        out << m_constant;
    } else {
        if (m_multiplier != 1.0)
            out << m_multiplier << " * ";
        out << (m_target == Target::superview ? std::string("superview") : name(m_secondView.lock())) << '.'
            << attributeName(m_secondAttribute);
        // The sign is folded into the operator, so a constant of -8 prints as " - 8", and a zero
        // constant is omitted.
        if (m_constant != 0.0)
            out << (m_constant < 0 ? " - " : " + ") << (m_constant < 0 ? -m_constant : m_constant);
    }
    if (!m_priority.isRequired())
        out << " @" << m_priority.value;
    return out.str();
}

} // namespace layout
