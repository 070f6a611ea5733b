/*
 * Defines terms (a coefficient times a variable) and linear expressions (a sum of terms plus a
 * constant). Implicit conversions from a number, a variable or a term let the arithmetic operators
 * build expressions. Each binary operator takes its left operand by value and applies the matching
 * compound operator to that copy, so neither operand is changed.
 */
#pragma once

#include "Platform/Layout/Variable.h"

#include <string>
#include <vector>

namespace layout {

// coefficient × variable.
struct Term {
    Variable variable;
    // Defaults to 1, so a bare Term{variable} stands for the variable itself.
    double coefficient{1.0};

    double value() const { return coefficient * variable.value(); }
};

// Σ terms + constant.
class Expression {
public:
    Expression() = default;
    // These constructors are left implicit so that numbers, variables and terms can appear
    // wherever an Expression is expected.
    Expression(double constant) : m_constant(constant) {}
    Expression(Variable variable) : m_terms{Term{std::move(variable), 1.0}} {}
    Expression(Term term) : m_terms{std::move(term)} {}
    Expression(std::vector<Term> terms, double constant = 0.0) : m_terms(std::move(terms)), m_constant(constant) {}

    const std::vector<Term>& terms() const { return m_terms; }
    double constant() const { return m_constant; }
    void setConstant(double constant) { m_constant = constant; }

    // The value with the variables' current values.
    double value() const;
    // The same expression with one term per variable and no zero coefficients.
    Expression reduced() const;
    std::string description() const;

    Expression& operator+=(const Expression& other);
    Expression& operator-=(const Expression& other);
    Expression& operator*=(double factor);

private:
    std::vector<Term> m_terms;
    double m_constant{0.0};
};

inline Term operator*(Variable variable, double coefficient) { return {std::move(variable), coefficient}; }
inline Term operator*(double coefficient, Variable variable) { return {std::move(variable), coefficient}; }
inline Term operator-(Variable variable) { return {std::move(variable), -1.0}; }

// Worked example: 2 * x - y first makes Term{x,2}, then converts y to an Expression, and yields
// terms {x,2},{y,-1} with constant 0.
inline Expression operator+(Expression a, const Expression& b) { return a += b; }
inline Expression operator-(Expression a, const Expression& b) { return a -= b; }
inline Expression operator*(Expression a, double factor) { return a *= factor; }
inline Expression operator*(double factor, Expression a) { return a *= factor; }
// Division multiplies every coefficient and the constant by 1/divisor, so (4x + 2) / 2 gives 2x +
// 1.
inline Expression operator/(Expression a, double divisor) { return a *= 1.0 / divisor; }
inline Expression operator-(Expression a) { return a *= -1.0; }

// Spelled out for the variable and term forms so that `x + 10` and `2 * x - y` read as
// expressions without casts.
inline Expression operator+(Variable a, const Expression& b) { return Expression(std::move(a)) + b; }
inline Expression operator-(Variable a, const Expression& b) { return Expression(std::move(a)) - b; }
inline Expression operator+(Term a, const Expression& b) { return Expression(std::move(a)) + b; }
inline Expression operator-(Term a, const Expression& b) { return Expression(std::move(a)) - b; }

} // namespace layout
