/*
 * Implements the sorted-cell operations of a tableau row: lookup, accumulating a single symbol or
 * a whole row, sign flips, re-solving for a chosen symbol, and substitution. Each lookup checks
 * the 64-bit filter before it binary-searches. Any change that would leave a coefficient near zero
 * drops that cell instead.
 */
#include "Platform/Layout/Row.h"

#include <algorithm>

namespace layout {

std::vector<Row::Cell>::iterator Row::find(Symbol symbol)
{
    if (!mayContain(symbol))
        return m_cells.end();
    // This returns the first cell not below symbol, so callers must still check that the cell is
    // the symbol itself.
    return std::lower_bound(m_cells.begin(), m_cells.end(), symbol,
                            [](const Cell& cell, Symbol s) { return cell.first < s; });
}

std::vector<Row::Cell>::const_iterator Row::find(Symbol symbol) const
{
    if (!mayContain(symbol))
        return m_cells.end();
    return std::lower_bound(m_cells.begin(), m_cells.end(), symbol,
                            [](const Cell& cell, Symbol s) { return cell.first < s; });
}

void Row::insert(Symbol symbol, double coefficient)
{
    auto it = find(symbol);
    if (it != m_cells.end() && it->first == symbol) {
        it->second += coefficient;
        if (nearZero(it->second))
            m_cells.erase(it);
    } else if (!nearZero(coefficient)) {
        if (!mayContain(symbol)) // find() did not search
            it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol,
                                  [](const Cell& cell, Symbol s) { return cell.first < s; });
        m_cells.insert(it, {symbol, coefficient});
        // Filter bits are only ever set, here and in the merge, never cleared on removal, so the
        // filter stays a superset of the cells.
        m_filter |= bit(symbol);
    }
}

void Row::insert(const Row& row, double coefficient)
{
    m_constant += row.m_constant * coefficient;
    // Merge two sorted lists in one pass, into a buffer that is swapped in (so that steady
    // work reuses capacity instead of allocating).
    thread_local std::vector<Cell> merged;
    merged.clear();
    auto a = m_cells.begin();
    auto b = row.m_cells.begin();
    while (a != m_cells.end() || b != row.m_cells.end()) {
        // Cells found only in this row are copied as they are, since they are already nonzero.
        // Merging {a:1, c:2} with 1 × {b:3, c:-2} gives {a:1, b:3}, because c cancels out.
        if (b == row.m_cells.end() || (a != m_cells.end() && a->first < b->first)) {
            merged.push_back(*a++);
        } else if (a == m_cells.end() || b->first < a->first) {
            const double value = b->second * coefficient;
            if (!nearZero(value))
                merged.emplace_back(b->first, value);
            ++b;
        } else {
            const double value = a->second + b->second * coefficient;
            if (!nearZero(value))
                merged.emplace_back(a->first, value);
            ++a;
            ++b;
        }
    }
    // After the swap the buffer holds the old cells, which the next call clears.
    m_cells.swap(merged);
    m_filter |= row.m_filter;
}

void Row::remove(Symbol symbol)
{
    auto it = find(symbol);
    if (it != m_cells.end() && it->first == symbol)
        m_cells.erase(it);
}

void Row::reverseSign()
{
    m_constant = -m_constant;
    for (Cell& cell : m_cells)
        cell.second = -cell.second;
}

void Row::solveFor(Symbol symbol)
{
    auto it = find(symbol);
    // The symbol must be in the row. From 0 = 6 + 2s - 4x, the factor -0.5 gives s = -3 + 2x.
    const double factor = -1.0 / it->second;
    m_cells.erase(it);
    m_constant *= factor;
    for (Cell& cell : m_cells)
        cell.second *= factor;
}

void Row::solveFor(Symbol lhs, Symbol rhs)
{
    // lhs = ... is the same as 0 = ... - lhs, so lhs joins the row with coefficient -1 before the
    // row is solved for rhs.
    insert(lhs, -1.0);
    solveFor(rhs);
}

double Row::coefficientFor(Symbol symbol) const
{
    auto it = find(symbol);
    return it != m_cells.end() && it->first == symbol ? it->second : 0.0;
}

bool Row::substitute(Symbol symbol, const Row& row)
{
    auto it = find(symbol);
    if (it == m_cells.end() || !(it->first == symbol))
        return false;
    // This adds coefficient times the whole row, its constant included: x + 3s with s = 2 + y
    // becomes 6 + x + 3y.
    const double coefficient = it->second;
    m_cells.erase(it);
    insert(row, coefficient);
    return true;
}

} // namespace layout
