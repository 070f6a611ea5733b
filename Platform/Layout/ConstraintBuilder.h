#pragma once

#include "Platform/Layout/Attribute.h"
#include "Platform/Layout/Priority.h"
#include "Platform/Layout/ViewConstraint.h"
#include "Platform/UI/Graphics/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
}

namespace layout {

// One line of a make block: one or more anchors of the view, one relation, its target and
// modifiers, in the order they read:
//     m.width().height().equalTo(44);
//     m.bottom().equalTo(bottomOf(bar)).multipliedBy(0.85);
//     m.width().equalTo(parent).multipliedBy(0.65).priority(Priority::high);
// A number as the target of a position is relative to the superview (left = 8 means 8 from
// the superview's left); of a size it is the size itself. A view as the target means its
// same anchor. The offset adds to the constant; the multiplier scales the target anchor (a
// size constant ignores it). Misuse (two relations, no relation, anchors that cannot be
// compared, numbers that are not finite) is reported by build() as std::invalid_argument.
class ConstraintBuilder {
public:
    explicit ConstraintBuilder(ui::View& view);

    // More anchors on this line.
    ConstraintBuilder& left() { return add(Attribute::left); }
    ConstraintBuilder& right() { return add(Attribute::right); }
    ConstraintBuilder& top() { return add(Attribute::top); }
    ConstraintBuilder& bottom() { return add(Attribute::bottom); }
    ConstraintBuilder& centerX() { return add(Attribute::centerX); }
    ConstraintBuilder& centerY() { return add(Attribute::centerY); }
    ConstraintBuilder& width() { return add(Attribute::width); }
    ConstraintBuilder& height() { return add(Attribute::height); }
    ConstraintBuilder& edges(); // top, left, bottom, right
    ConstraintBuilder& center(); // centre X and Y
    ConstraintBuilder& size(); // width and height

    ConstraintBuilder& equalTo(ui::View& view) { return relate(Relation::equal, view); }
    ConstraintBuilder& equalTo(const Anchor& anchor) { return relate(Relation::equal, anchor); }
    ConstraintBuilder& equalTo(double constant) { return relate(Relation::equal, constant); }
    ConstraintBuilder& equalTo(ui::Size size) { return relate(Relation::equal, size); }
    template <typename V>
    ConstraintBuilder& equalTo(const std::shared_ptr<V>& view) { return relateTo(Relation::equal, view.get()); }

    ConstraintBuilder& lessThanOrEqualTo(ui::View& view) { return relate(Relation::lessOrEqual, view); }
    ConstraintBuilder& lessThanOrEqualTo(const Anchor& anchor) { return relate(Relation::lessOrEqual, anchor); }
    ConstraintBuilder& lessThanOrEqualTo(double constant) { return relate(Relation::lessOrEqual, constant); }
    ConstraintBuilder& lessThanOrEqualTo(ui::Size size) { return relate(Relation::lessOrEqual, size); }
    template <typename V>
    ConstraintBuilder& lessThanOrEqualTo(const std::shared_ptr<V>& view) { return relateTo(Relation::lessOrEqual, view.get()); }

    ConstraintBuilder& greaterThanOrEqualTo(ui::View& view) { return relate(Relation::greaterOrEqual, view); }
    ConstraintBuilder& greaterThanOrEqualTo(const Anchor& anchor) { return relate(Relation::greaterOrEqual, anchor); }
    ConstraintBuilder& greaterThanOrEqualTo(double constant) { return relate(Relation::greaterOrEqual, constant); }
    ConstraintBuilder& greaterThanOrEqualTo(ui::Size size) { return relate(Relation::greaterOrEqual, size); }
    template <typename V>
    ConstraintBuilder& greaterThanOrEqualTo(const std::shared_ptr<V>& view) { return relateTo(Relation::greaterOrEqual, view.get()); }

    ConstraintBuilder& multipliedBy(double multiplier);
    ConstraintBuilder& dividedBy(double divisor);
    ConstraintBuilder& offset(double offset);
    ConstraintBuilder& priority(Priority priority);

    // One constraint per anchor of the line (not yet installed).
    std::vector<std::shared_ptr<ViewConstraint>> build() const;

private:
    enum class TargetKind { none, view, anchor, constant, size };

    ConstraintBuilder& add(Attribute attribute);
    ConstraintBuilder& relate(Relation relation, ui::View& view);
    ConstraintBuilder& relate(Relation relation, const Anchor& anchor);
    ConstraintBuilder& relate(Relation relation, double constant);
    ConstraintBuilder& relate(Relation relation, ui::Size size);
    ConstraintBuilder& relateTo(Relation relation, ui::View* view);
    bool beginRelation(Relation relation);
    void fail(const std::string& message);

    std::weak_ptr<ui::View> m_view;
    std::vector<Attribute> m_attributes;
    std::optional<Relation> m_relation;
    TargetKind m_kind{TargetKind::none};
    std::weak_ptr<ui::View> m_targetView;
    Attribute m_targetAttribute{Attribute::left};
    double m_targetConstant{0.0};
    ui::Size m_targetSize;
    double m_multiplier{1.0};
    double m_offset{0.0};
    Priority m_priority;
    std::string m_error;
};

} // namespace layout
