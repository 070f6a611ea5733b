/*
 * Collects one line of a make block (anchors of a view, then one relation with its target, then
 * modifiers) and turns it into ViewConstraints. Each misuse goes through fail, which keeps only
 * the first message, and the builder keeps accepting calls so the chain never breaks; build throws
 * that message as std::invalid_argument before making anything. Build makes one constraint per
 * anchor added, copies the line's relation, priority and multiplier into each, and derives the
 * target and constant from the target kind. Anchors must come before the relation.
 */
#include "Platform/Layout/ConstraintBuilder.h"

#include "Platform/UI/Views/View.h"

#include <cmath>
#include <stdexcept>

namespace layout {

// Every constraint built from this line shares this weak reference.
ConstraintBuilder::ConstraintBuilder(ui::View& view) : m_view(view.weakView()) {}

ConstraintBuilder& ConstraintBuilder::edges()
{
    // Build will make four constraints, one per edge, all with the same target and offset.
    for (Attribute a : {Attribute::top, Attribute::left, Attribute::bottom, Attribute::right})
        add(a);
    return *this;
}

ConstraintBuilder& ConstraintBuilder::center()
{
    add(Attribute::centerX);
    return add(Attribute::centerY);
}

ConstraintBuilder& ConstraintBuilder::size()
{
    add(Attribute::width);
    return add(Attribute::height);
}

ConstraintBuilder& ConstraintBuilder::add(Attribute attribute)
{
    // Once a relation is set, further anchors are refused, because the target was chosen for the
    // anchors already on the line.
    if (m_relation)
        fail("anchor " + std::string(attributeName(attribute)) + " added after the relation");
    else
        m_attributes.push_back(attribute);
    return *this;
}

bool ConstraintBuilder::beginRelation(Relation relation)
{
    // Only the first relation counts; a second one is recorded as an error and its target is
    // ignored.
    if (m_relation) {
        fail("a second relation on one line");
        return false;
    }
    m_relation = relation;
    return true;
}

ConstraintBuilder& ConstraintBuilder::relate(Relation relation, ui::View& view)
{
    if (beginRelation(relation)) {
        m_kind = TargetKind::view;
        m_targetView = view.weakView();
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::relateTo(Relation relation, ui::View* view)
{
    // The relation is still begun, so a null target counts as the line's relation; the null-view
    // message is kept unless an earlier error was recorded.
    if (!view) {
        beginRelation(relation);
        fail("relation to a null view");
        return *this;
    }
    return relate(relation, *view);
}

ConstraintBuilder& ConstraintBuilder::relate(Relation relation, const Anchor& anchor)
{
    if (beginRelation(relation)) {
        m_kind = TargetKind::anchor;
        m_targetView = anchor.view;
        m_targetAttribute = anchor.attribute;
        // The target is still stored; build throws the recorded error before it is used.
        if (anchor.view.expired())
            fail("relation to the anchor of a view that is gone");
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::relate(Relation relation, double constant)
{
    // The error is recorded, but the relation and constant are still set; build throws before
    // using them.
    if (!std::isfinite(constant))
        fail("a constant that is not a finite number");
    if (beginRelation(relation)) {
        m_kind = TargetKind::constant;
        m_targetConstant = constant;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::relate(Relation relation, ui::Size size)
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height))
        fail("a size that is not finite");
    if (beginRelation(relation)) {
        m_kind = TargetKind::size;
        m_targetSize = size;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::multipliedBy(double multiplier)
{
    if (!std::isfinite(multiplier))
        fail("a multiplier that is not a finite number");
    m_multiplier = multiplier;
    return *this;
}

ConstraintBuilder& ConstraintBuilder::dividedBy(double divisor)
{
    // A zero or non-finite divisor leaves the multiplier unchanged; dividedBy(4) sets it to 0.25.
    if (divisor == 0.0 || !std::isfinite(divisor))
        fail("division by zero or by a number that is not finite");
    else
        m_multiplier = 1.0 / divisor;
    return *this;
}

ConstraintBuilder& ConstraintBuilder::offset(double offset)
{
    if (!std::isfinite(offset))
        fail("an offset that is not a finite number");
    m_offset = offset;
    return *this;
}

ConstraintBuilder& ConstraintBuilder::priority(Priority priority)
{
    // The test is negated so that a NaN priority also fails.
    if (!(priority.value > 0.0))
        fail("priority must be above 0");
    else
        m_priority = priority;
    return *this;
}

void ConstraintBuilder::fail(const std::string& message)
{
    // The first error wins; later messages are dropped.
    if (m_error.empty())
        m_error = message;
}

std::vector<std::shared_ptr<ViewConstraint>> ConstraintBuilder::build() const
{
    auto error = [](const std::string& message) { return std::invalid_argument("layout: " + message); };
    // Checks run in this order: a recorded error, then no anchors, then no relation.
    if (!m_error.empty())
        throw error(m_error);
    if (m_attributes.empty())
        throw error("a line without anchors");
    if (!m_relation)
        throw error("a line without a relation");

    std::vector<std::shared_ptr<ViewConstraint>> made;
    for (Attribute attribute : m_attributes) {
        std::shared_ptr<ViewConstraint> c(new ViewConstraint);
        c->m_view = m_view;
        c->m_attribute = attribute;
        c->m_relation = *m_relation;
        c->m_priority = m_priority;
        c->m_multiplier = m_multiplier;
        switch (m_kind) {
        case TargetKind::none:
            break;
        case TargetKind::view:
        case TargetKind::anchor: {
            // A view target ties each anchor to the same anchor of that view. An anchor target
            // uses its one attribute for every anchor: left().right().equalTo(leftOf(v)) ties both
            // to v's left.
            const Attribute second = m_kind == TargetKind::view ? attribute : m_targetAttribute;
            // Checked per anchor, so a line can throw partway through, and none of the constraints
            // made so far are returned.
            if (!canRelate(attribute, second))
                throw error(std::string(attributeName(attribute)) + " cannot be related to " + std::string(attributeName(second)));
            c->m_target = ViewConstraint::Target::view;
            c->m_secondView = m_targetView;
            c->m_secondAttribute = second;
            c->m_constant = m_offset;
            break;
        }
        case TargetKind::constant:
            // width equalTo(44).offset(4) gives constant 48 with no second item and a multiplier
            // reset to 1; left equalTo(8) relates to the superview's left with constant 8.
            if (isSize(attribute)) {
                c->m_target = ViewConstraint::Target::none;
                c->m_multiplier = 1.0;
            } else {
                c->m_target = ViewConstraint::Target::superview;
                c->m_secondAttribute = attribute;
            }
            c->m_constant = m_targetConstant + m_offset;
            break;
        case TargetKind::size:
            // Only width and height can take a size; any position anchor throws.
            if (!isSize(attribute))
                throw error(std::string(attributeName(attribute)) + " cannot equal a size");
            c->m_target = ViewConstraint::Target::none;
            c->m_multiplier = 1.0;
            // size().equalTo({100, 50}).offset(2) gives width 102 and height 52.
            c->m_constant = (attribute == Attribute::width ? m_targetSize.width : m_targetSize.height) + m_offset;
            break;
        }
        made.push_back(std::move(c));
    }
    return made;
}

} // namespace layout
