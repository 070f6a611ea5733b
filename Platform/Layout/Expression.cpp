/*
 * Evaluates, merges, prints and combines linear expressions. Combining only appends terms, so one
 * variable may sit in several terms until reduced() merges them into the position where that
 * variable first appeared.
 */
#include "Platform/Layout/Expression.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_map>

namespace layout {

double Expression::value() const
{
    double sum = m_constant;
    for (const Term& term : m_terms)
        sum += term.value();
    return sum;
}

Expression Expression::reduced() const
{
    std::vector<Term> terms;
    terms.reserve(m_terms.size());
    constexpr std::size_t small = 16; // a linear search beats hashing for the usual few terms
    std::unordered_map<const void*, std::size_t> index;
    for (const Term& term : m_terms) {
        // The size test is on the input, so a single strategy serves the whole call; both keep
        // terms in first-appearance order.
        if (m_terms.size() <= small) {
            auto same = std::find_if(terms.begin(), terms.end(), [&](const Term& t) { return t.variable.id() == term.variable.id(); });
            if (same == terms.end())
                terms.push_back(term);
            else
                same->coefficient += term.coefficient;
            continue;
        }
        auto [it, added] = index.try_emplace(term.variable.id(), terms.size());
        if (added)
            terms.push_back(term);
        else
            terms[it->second].coefficient += term.coefficient;
    }
    // Only exact zeros are dropped: for x + 2x - 3x + y the x terms sum to 0 and the result is y.
    // The constant is passed through untouched.
    std::erase_if(terms, [](const Term& term) { return term.coefficient == 0.0; });
    return {std::move(terms), m_constant};
}

std::string Expression::description() const
{
    std::ostringstream out;
    bool first = true;
    // Terms print as stored, not merged: {x,-2},{y,1} with constant -5 gives "-2 * x + y - 5". An
    // unnamed variable prints as v.
    for (const Term& term : m_terms) {
        if (!first)
            out << (term.coefficient < 0 ? " - " : " + ");
        else if (term.coefficient < 0)
            out << "-";
        const double magnitude = std::abs(term.coefficient);
        if (magnitude != 1.0)
            out << magnitude << " * ";
        out << (term.variable.name().empty() ? "v" : term.variable.name());
        first = false;
    }
    // With no terms the constant always prints, even when it is 0; after terms, a zero constant is
    // left out.
    if (first)
        out << m_constant;
    else if (m_constant != 0.0)
        out << (m_constant < 0 ? " - " : " + ") << std::abs(m_constant);
    return out.str();
}

Expression& Expression::operator+=(const Expression& other)
{
    // Duplicate variables are kept as separate terms here.
    m_terms.insert(m_terms.end(), other.m_terms.begin(), other.m_terms.end());
    m_constant += other.m_constant;
    return *this;
}

Expression& Expression::operator-=(const Expression& other)
{
    // Each of other's terms is negated on the way in, so a - b holds b's terms with flipped
    // coefficients.
    for (const Term& term : other.m_terms)
        m_terms.push_back({term.variable, -term.coefficient});
    m_constant -= other.m_constant;
    return *this;
}

Expression& Expression::operator*=(double factor)
{
    for (Term& term : m_terms)
        term.coefficient *= factor;
    m_constant *= factor;
    return *this;
}

} // namespace layout
