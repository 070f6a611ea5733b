#pragma once

#include "Platform/Layout/Expression.h"
#include "Platform/Layout/Strength.h"

#include <memory>
#include <string>

namespace layout {

enum class Relation { lessOrEqual, equal, greaterOrEqual };

// `expression relation 0` at a strength. Immutable; copies share one constraint and identity
// tells constraints apart. The label names the constraint in errors and descriptions.
// Construction throws std::invalid_argument for a coefficient or constant that is not finite,
// and for a strength below Strength::smallest (strengths above required count as required).
class Constraint {
public:
    Constraint(const Expression& expression, Relation relation, double strength = Strength::required,
               std::string label = {});
    // The same relation at another strength (a new constraint).
    Constraint(const Constraint& other, double strength);

    const Expression& expression() const { return m_data->expression; }
    Relation relation() const { return m_data->relation; }
    double strength() const { return m_data->strength; }
    bool isRequired() const { return m_data->strength >= Strength::required; }
    const std::string& label() const { return m_data->label; }

    // The label when there is one, else the relation written out.
    std::string description() const;

    const void* id() const { return m_data.get(); }
    friend bool operator==(const Constraint& a, const Constraint& b) { return a.m_data == b.m_data; }

private:
    struct Data {
        Expression expression;
        Relation relation;
        double strength;
        std::string label;
    };
    std::shared_ptr<const Data> m_data;
};

Constraint operator==(const Expression& lhs, const Expression& rhs);
Constraint operator<=(const Expression& lhs, const Expression& rhs);
Constraint operator>=(const Expression& lhs, const Expression& rhs);
// `x == 10 | Strength::weak`
inline Constraint operator|(const Constraint& constraint, double strength) { return {constraint, strength}; }

} // namespace layout
