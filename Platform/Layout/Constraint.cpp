/*
 * Builds immutable constraints after checking their numbers. Both constructors reject a strength
 * below Strength::smallest, and the main one also rejects non-finite coefficients or constants and
 * reduces the expression, so every stored Data has passed these checks. The comparison operators
 * turn lhs op rhs into (lhs - rhs) op 0.
 */
#include "Platform/Layout/Constraint.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace layout {

namespace {

// A weight at or below the solver's cutoff (or not a number) would put error symbols in the
// objective that nothing weighs, and non-finite numbers would spread through the tableau.
double checkedStrength(double strength)
{
    // The comparison is negated so that NaN fails too, because every comparison with NaN is false.
    if (!(strength >= Strength::smallest)) {
        std::ostringstream message; // shortest form: "1e-08", where std::to_string gives "0.000000"
        message << "layout: a strength of zero, below " << Strength::smallest << " or not a number: " << strength;
        throw std::invalid_argument(message.str());
    }
    return Strength::clip(strength);
}

const Expression& checkedExpression(const Expression& expression)
{
    // Checks the constant and the coefficient of every term; a single infinity or NaN anywhere
    // rejects the whole expression.
    bool finite = std::isfinite(expression.constant());
    for (const Term& term : expression.terms())
        finite = finite && std::isfinite(term.coefficient);
    if (!finite)
        throw std::invalid_argument("layout: a coefficient or constant that is not a finite number: " + expression.description());
    return expression;
}

} // namespace

Constraint::Constraint(const Expression& expression, Relation relation, double strength, std::string label)
    : m_data(std::make_shared<const Data>(Data{checkedExpression(expression).reduced(), relation, checkedStrength(strength), std::move(label)}))
{
}

// Reuses the other constraint's expression, which was already checked and reduced, so only the new
// strength is validated.
Constraint::Constraint(const Constraint& other, double strength)
    : m_data(std::make_shared<const Data>(Data{other.expression(), other.relation(), checkedStrength(strength), other.label()}))
{
}

std::string Constraint::description() const
{
    if (!label().empty())
        return label();
    // For x - 10 with lessOrEqual, this reads "... <= 0"; a constraint that is not required also
    // shows its strength.
    const char* op = relation() == Relation::equal ? " == 0" : relation() == Relation::lessOrEqual ? " <= 0" : " >= 0";
    return expression().description() + op + (isRequired() ? "" : " (weak " + std::to_string(strength()) + ")");
}

// x == 10 becomes the expression x - 10 related equal to zero, at the default required strength.
Constraint operator==(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::equal}; }
Constraint operator<=(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::lessOrEqual}; }
Constraint operator>=(const Expression& lhs, const Expression& rhs) { return {lhs - rhs, Relation::greaterOrEqual}; }

} // namespace layout
