#pragma once

#include "Platform/Layout/Symbol.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace layout {

// One row of the tableau: `basic = constant + Σ coefficient × symbol`, or, before a subject
// has been chosen, `0 = constant + Σ ...`. Cells are kept sorted by symbol and never hold a
// coefficient near zero.
class Row {
public:
    using Cell = std::pair<Symbol, double>;

    Row() = default;
    explicit Row(double constant) : m_constant(constant) {}

    double constant() const { return m_constant; }
    void reserve(std::size_t cells) { m_cells.reserve(cells); }
    const std::vector<Cell>& cells() const { return m_cells; }

    // Adds to the constant; returns the new constant.
    double add(double value) { return m_constant += value; }
    // Adds coefficient × symbol (merging with a cell already there).
    void insert(Symbol symbol, double coefficient = 1.0);
    // Adds coefficient × row.
    void insert(const Row& row, double coefficient = 1.0);
    void remove(Symbol symbol);
    void reverseSign();

    // For a row `0 = ...` holding symbol: rewrites it as `symbol = ...`.
    void solveFor(Symbol symbol);
    // For a row `lhs = ...` holding rhs: rewrites it as `rhs = ...` (lhs moves to the right).
    void solveFor(Symbol lhs, Symbol rhs);

    double coefficientFor(Symbol symbol) const;
    // Replaces symbol by the right-hand side of row (`symbol = row`). Returns whether the
    // symbol was there.
    bool substitute(Symbol symbol, const Row& row);

    // False only when the symbol is surely not in the row (a 64-bit filter of its symbols).
    bool mayContain(Symbol symbol) const { return (m_filter & bit(symbol)) != 0; }

private:
    static std::uint64_t bit(Symbol symbol) { return std::uint64_t(1) << (symbol.id & 63); }
    std::vector<Cell>::iterator find(Symbol symbol);
    std::vector<Cell>::const_iterator find(Symbol symbol) const;

    std::vector<Cell> m_cells;
    double m_constant{0.0};
    std::uint64_t m_filter{0}; // a superset of the cells' bits
};

inline bool nearZero(double value)
{
    constexpr double epsilon = 1.0e-8;
    return value < 0.0 ? -value < epsilon : value < epsilon;
}

} // namespace layout
