#include "Platform/Layout/Constraint.h"

namespace layout {

Constraint::Constraint(const Expression& expression, Relation relation, double strength, std::string label)
    : m_data(std::make_shared<const Data>(Data{expression.reduced(), relation, Strength::clip(strength), std::move(label)}))
{
}

Constraint::Constraint(const Constraint& other, double strength)
    : m_data(std::make_shared<const Data>(Data{other.expression(), other.relation(), Strength::clip(strength), other.label()}))
{
}

std::string Constraint::description() const
{
    if (!label().empty())
        return label();
    const char* op = relation() == Relation::equal ? " == 0" : relation() == Relation::lessOrEqual ? " <= 0" : " >= 0";
    return expression().description() + op + (isRequired() ? "" : " (weak " + std::to_string(strength()) + ")");
}

Constraint operator==(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::equal}; }
Constraint operator<=(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::lessOrEqual}; }
Constraint operator>=(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::greaterOrEqual}; }

} // namespace layout
