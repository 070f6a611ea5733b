#include "Platform/Layout/SolverImpl.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Layout/SolverError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace layout {

namespace {

constexpr std::string_view kRebuildDropLine = "layout: solver rebuilt without a constraint it could not add again: ";

bool allDummies(const Row& row)
{
    return std::all_of(row.cells().begin(), row.cells().end(), [](const Row::Cell& cell) { return cell.first.isDummy(); });
}

} // namespace

// -- constraints -----------------------------------------------------------------------------

void SolverImpl::addConstraint(const Constraint& constraint)
{
    if (m_constraints.contains(constraint.id()))
        throw DuplicateConstraint(constraint);
    const double constant = constraint.expression().constant();
    Tag tag;
    try {
        tag = addToTableau(constraint, constant);
    } catch (const UnsatisfiableConstraint&) {
        throw; // the tableau is as it was
    } catch (const SolverError&) {
        rebuild(); // from the constraints before this one
        throw;
    }
    m_constraints.emplace(constraint.id(), ConstraintInfo{constraint, tag, constant, m_nextOrder++});
}

void SolverImpl::removeConstraint(const Constraint& constraint)
{
    auto it = m_constraints.find(constraint.id());
    if (it == m_constraints.end())
        throw UnknownConstraint(constraint);
    ConstraintInfo info = std::move(it->second);
    m_constraints.erase(it);
    try {
        removeFromTableau(info.tag, info.constraint.strength());
        release(info.constraint);
        optimize(m_objective);
    } catch (const SolverError&) {
        m_constraints.emplace(constraint.id(), std::move(info));
        rebuild(); // with the constraint still in
        throw;
    }
}

double SolverImpl::constantOf(const Constraint& constraint) const
{
    auto it = m_constraints.find(constraint.id());
    if (it == m_constraints.end())
        throw UnknownConstraint(constraint);
    return it->second.constant;
}

void SolverImpl::setConstant(const Constraint& constraint, double constant)
{
    auto it = m_constraints.find(constraint.id());
    if (it == m_constraints.end())
        throw UnknownConstraint(constraint);
    if (!std::isfinite(constant))
        throw std::invalid_argument("layout: a constant that is not a finite number: " + constraint.description());
    ConstraintInfo& info = it->second;
    const double delta = constant - info.constant;
    if (delta == 0.0)
        return;
    m_infeasible.clear();
    if (applyConstantDelta(info.tag, delta) && dualOptimize()) {
        info.constant = constant;
        return;
    }
    // The required constraints cannot take it: undo the substitution and restore feasibility
    // from where the dual simplex stopped. The old system was feasible, so this succeeds; the
    // rebuild is only a guard against numerical trouble.
    m_infeasible.clear();
    const bool consistent = applyConstantDelta(info.tag, -delta);
    collectInfeasibleRows();
    if (!consistent || !dualOptimize())
        rebuild();
    throw UnsatisfiableConstraint(constraint);
}

// -- edit variables --------------------------------------------------------------------------

void SolverImpl::addEditVariable(const Variable& variable, double strength)
{
    if (m_edits.contains(variable.id()))
        throw DuplicateEditVariable(variable);
    strength = Strength::clip(strength);
    if (strength >= Strength::required)
        throw BadRequiredStrength(variable);
    Constraint constraint(Expression(variable), Relation::equal, strength, "edit " + variable.name());
    addConstraint(constraint);
    m_edits.emplace(variable.id(), std::move(constraint));
}

void SolverImpl::removeEditVariable(const Variable& variable)
{
    auto it = m_edits.find(variable.id());
    if (it == m_edits.end())
        throw UnknownEditVariable(variable);
    const Constraint constraint = it->second;
    removeConstraint(constraint); // the edit stays if this throws
    m_edits.erase(variable.id());
}

void SolverImpl::suggestValue(const Variable& variable, double value)
{
    auto it = m_edits.find(variable.id());
    if (it == m_edits.end())
        throw UnknownEditVariable(variable);
    // The edit constraint reads `variable + constant == 0`.
    setConstant(it->second, -value);
}

// -- solution --------------------------------------------------------------------------------

void SolverImpl::updateVariables()
{
    for (auto& [id, info] : m_variables) {
        auto row = m_rows.find(info.symbol);
        const double value = row == m_rows.end() ? 0.0 : row->second.constant();
        info.variable.setValue(nearZero(value) ? 0.0 : value);
    }
}

void SolverImpl::reset()
{
    m_constraints.clear();
    m_variables.clear();
    m_edits.clear();
    m_rows.clear();
    m_infeasible.clear();
    m_objective = Row();
    m_artificial.reset();
    m_strengthScale = 0.0;
}

// -- tableau ---------------------------------------------------------------------------------

Symbol SolverImpl::acquire(const Variable& variable)
{
    auto it = m_variables.find(variable.id());
    if (it == m_variables.end()) {
        it = m_variables.emplace(variable.id(), VariableInfo{variable, newSymbol(Symbol::Type::external), 0}).first;
        m_fresh.push_back(it->second.symbol);
    }
    ++it->second.references;
    return it->second.symbol;
}

void SolverImpl::release(const Constraint& constraint)
{
    for (const Term& term : constraint.expression().terms()) {
        auto it = m_variables.find(term.variable.id());
        if (it == m_variables.end() || --it->second.references > 0)
            continue;
        // A basic variable that no constraint mentions any more only defines itself.
        m_rows.erase(it->second.symbol);
        m_variables.erase(it);
    }
}

Row SolverImpl::createRow(const Constraint& constraint, double constant, Tag& tag)
{
    Row row(constant);
    row.reserve(constraint.expression().terms().size() + 4);
    m_fresh.clear();
    for (const Term& term : constraint.expression().terms()) {
        const Symbol symbol = acquire(term.variable);
        auto basic = m_rows.find(symbol);
        if (basic != m_rows.end())
            row.insert(basic->second, term.coefficient);
        else
            row.insert(symbol, term.coefficient);
    }

    const bool required = constraint.isRequired();
    if (!required)
        m_strengthScale = std::max(m_strengthScale, constraint.strength());
    switch (constraint.relation()) {
    case Relation::lessOrEqual:
    case Relation::greaterOrEqual: {
        const double coefficient = constraint.relation() == Relation::lessOrEqual ? 1.0 : -1.0;
        tag.marker = newSymbol(Symbol::Type::slack);
        tag.markerCoefficient = coefficient;
        row.insert(tag.marker, coefficient);
        if (!required) {
            tag.other = newSymbol(Symbol::Type::error);
            tag.otherCoefficient = -coefficient;
            row.insert(tag.other, -coefficient);
            m_objective.insert(tag.other, constraint.strength());
        }
        break;
    }
    case Relation::equal:
        if (required) {
            tag.marker = newSymbol(Symbol::Type::dummy);
            tag.markerCoefficient = 1.0;
            row.insert(tag.marker, 1.0);
        } else {
            tag.marker = newSymbol(Symbol::Type::error);
            tag.other = newSymbol(Symbol::Type::error);
            tag.markerCoefficient = -1.0;
            tag.otherCoefficient = 1.0;
            row.insert(tag.marker, -1.0);
            row.insert(tag.other, 1.0);
            m_objective.insert(tag.marker, constraint.strength());
            m_objective.insert(tag.other, constraint.strength());
        }
        break;
    }
    if (row.constant() < 0.0)
        row.reverseSign();
    return row;
}

bool SolverImpl::isFresh(Symbol symbol) const
{
    return std::find(m_fresh.begin(), m_fresh.end(), symbol) != m_fresh.end();
}

Symbol SolverImpl::chooseSubject(const Row& row, const Tag& tag) const
{
    // A variable no other row mentions first: solving for it needs no substitution.
    for (const auto& [symbol, coefficient] : row.cells())
        if (symbol.isExternal() && isFresh(symbol))
            return symbol;
    for (const auto& [symbol, coefficient] : row.cells())
        if (symbol.isExternal())
            return symbol;
    if (tag.marker.isPivotable() && row.coefficientFor(tag.marker) < 0.0)
        return tag.marker;
    if (tag.other.isPivotable() && row.coefficientFor(tag.other) < 0.0)
        return tag.other;
    return {};
}

SolverImpl::Tag SolverImpl::addToTableau(const Constraint& constraint, double constant)
{
    Tag tag;
    Row row = createRow(constraint, constant, tag);
    Symbol subject = chooseSubject(row, tag);
    if (!subject.isValid() && allDummies(row)) {
        if (!nearZero(row.constant())) {
            release(constraint);
            throw UnsatisfiableConstraint(constraint);
        }
        subject = tag.marker;
    }
    if (subject.isValid()) {
        row.solveFor(subject);
        if (!isFresh(subject))
            substitute(subject, row);
        m_rows.insert_or_assign(subject, std::move(row));
    } else if (!addWithArtificialVariable(row)) {
        release(constraint);
        optimize(m_objective);
        throw UnsatisfiableConstraint(constraint);
    }
    optimize(m_objective);
    return tag;
}

bool SolverImpl::addWithArtificialVariable(const Row& row)
{
    const Symbol artificial = newSymbol(Symbol::Type::slack);
    m_rows.insert_or_assign(artificial, row);
    m_artificial = row;
    optimize(*m_artificial);
    const bool success = nearZero(m_artificial->constant());
    m_artificial.reset();

    if (!success) {
        // Take the row out again without imposing it: make the artificial symbol basic (by
        // the ratio test, which keeps the tableau feasible) and drop its row.
        if (!m_rows.contains(artificial))
            eliminate(artificial);
        m_rows.erase(artificial);
        return false;
    }

    // Success: artificial == 0 holds, so the row may be imposed as it stands.
    auto it = m_rows.find(artificial);
    if (it != m_rows.end()) {
        Row basic = std::move(it->second);
        m_rows.erase(it);
        Symbol entering;
        for (const auto& [symbol, coefficient] : basic.cells())
            if (symbol.isPivotable() || (symbol.isExternal() && !entering.isValid())) {
                entering = symbol;
                if (symbol.isPivotable())
                    break;
            }
        // A row of dummies only says the constraint follows from the required equalities; it
        // stays as a row of one of them, so that removing another does not lose it.
        if (!entering.isValid() && !basic.cells().empty())
            entering = basic.cells().front().first;
        if (entering.isValid()) {
            basic.solveFor(artificial, entering);
            substitute(entering, basic);
            m_rows.insert_or_assign(entering, std::move(basic));
        }
    }
    for (auto& [symbol, r] : m_rows)
        r.remove(artificial);
    m_objective.remove(artificial);
    return true;
}

void SolverImpl::removeMarkerEffects(Symbol marker, double strength)
{
    auto it = m_rows.find(marker);
    if (it != m_rows.end())
        m_objective.insert(it->second, -strength);
    else
        m_objective.insert(marker, -strength);
}

void SolverImpl::removeFromTableau(const Tag& tag, double strength)
{
    if (tag.marker.type == Symbol::Type::error)
        removeMarkerEffects(tag.marker, strength);
    if (tag.other.type == Symbol::Type::error)
        removeMarkerEffects(tag.other, strength);
    if (!m_rows.contains(tag.marker))
        eliminate(tag.marker);
    m_rows.erase(tag.marker);
    // The partner error symbol is free now; a row that only defines it can go.
    if (tag.other.isValid())
        m_rows.erase(tag.other);
}

void SolverImpl::eliminate(Symbol symbol)
{
    auto leaving = markerLeavingRow(symbol);
    if (leaving == m_rows.end())
        return; // the symbol is in no row
    const Symbol basic = leaving->first;
    Row row = std::move(leaving->second);
    m_rows.erase(leaving);
    row.solveFor(basic, symbol);
    substitute(symbol, row);
}

void SolverImpl::substitute(Symbol symbol, const Row& row)
{
    for (auto& [basic, r] : m_rows)
        if (r.substitute(symbol, row) && basic.isRestricted() && r.constant() < 0.0)
            m_infeasible.push_back(basic);
    m_objective.substitute(symbol, row);
    if (m_artificial)
        m_artificial->substitute(symbol, row);
}

void SolverImpl::pivot(Rows::iterator leaving, Symbol entering)
{
    const Symbol basic = leaving->first;
    Row row = std::move(leaving->second);
    m_rows.erase(leaving);
    row.solveFor(basic, entering);
    substitute(entering, row);
    m_rows.insert_or_assign(entering, std::move(row));
}

void SolverImpl::optimize(Row& objective)
{
    // The objective's coefficients are strengths times row coefficients, so their rounding
    // grows with the strengths; the artificial objective is at the rows' own scale.
    const double scale = &objective == &m_objective ? m_strengthScale : 1.0;
    const double residue = kResidue * scale;
    for (;;) {
        Symbol entering;
        double coefficient = 0.0;
        for (const auto& [symbol, c] : objective.cells())
            if (!symbol.isDummy() && c < -residue) {
                entering = symbol;
                coefficient = c;
                break;
            }
        if (!entering.isValid())
            return;
        auto leaving = leavingRow(entering);
        if (leaving != m_rows.end()) {
            pivot(leaving, entering);
            continue;
        }
        // Nothing bounds the symbol, so the objective would fall without end; it cannot (its
        // errors are never negative and its weights positive), so the coefficient is rounding.
        // One too large for rounding means a broken tableau.
        if (coefficient < -kBroken * std::max(scale, 1.0))
            throw SolverError("the objective is unbounded");
        objective.remove(entering);
    }
}

bool SolverImpl::dualOptimize()
{
    while (!m_infeasible.empty()) {
        const Symbol leaving = m_infeasible.back();
        m_infeasible.pop_back();
        auto it = m_rows.find(leaving);
        if (it == m_rows.end() || it->second.constant() >= 0.0)
            continue;
        const Symbol entering = dualEnteringSymbol(it->second);
        if (!entering.isValid()) {
            if (nearZero(it->second.constant()))
                continue;
            m_infeasible.clear();
            return false;
        }
        pivot(it, entering);
    }
    return true;
}

SolverImpl::Rows::iterator SolverImpl::leavingRow(Symbol entering)
{
    double best = std::numeric_limits<double>::max();
    auto found = m_rows.end();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->first.isExternal())
            continue;
        const double coefficient = it->second.coefficientFor(entering);
        if (coefficient < 0.0) {
            const double ratio = -it->second.constant() / coefficient;
            if (ratio < best) {
                best = ratio;
                found = it;
            }
        }
    }
    return found;
}

SolverImpl::Rows::iterator SolverImpl::markerLeavingRow(Symbol marker)
{
    const double max = std::numeric_limits<double>::max();
    double r1 = max;
    double r2 = max;
    auto first = m_rows.end();
    auto second = m_rows.end();
    auto third = m_rows.end();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const double coefficient = it->second.coefficientFor(marker);
        if (coefficient == 0.0)
            continue;
        // A row of dummies (a required equality that follows from others) holds the marker:
        // pivoting through it moves no constant, and the row's own constraint stays enforced.
        // Through any other row, that row would be left with a constant nothing enforces.
        if (it->first.isDummy())
            return it;
        if (it->first.isExternal()) {
            third = it;
        } else if (coefficient < 0.0) {
            const double ratio = -it->second.constant() / coefficient;
            if (ratio < r1) {
                r1 = ratio;
                first = it;
            }
        } else {
            const double ratio = it->second.constant() / coefficient;
            if (ratio < r2) {
                r2 = ratio;
                second = it;
            }
        }
    }
    if (first != m_rows.end())
        return first;
    if (second != m_rows.end())
        return second;
    return third;
}

Symbol SolverImpl::dualEnteringSymbol(const Row& row) const
{
    Symbol entering;
    double best = std::numeric_limits<double>::max();
    for (const auto& [symbol, coefficient] : row.cells()) {
        if (coefficient > 0.0 && !symbol.isDummy()) {
            const double ratio = m_objective.coefficientFor(symbol) / coefficient;
            if (ratio < best) {
                best = ratio;
                entering = symbol;
            }
        }
    }
    return entering;
}

// -- constants -------------------------------------------------------------------------------

bool SolverImpl::applyConstantDelta(const Tag& tag, double delta)
{
    // The constraint's row is `E + c + k·marker + k'·other = 0`. With c + delta it still holds
    // when marker is replaced by marker + delta/k (or other by other + delta/k'), so each row
    // changes by a multiple of delta only.
    bool consistent = true;
    auto check = [&](Symbol basic, const Row& row) {
        if (basic.isDummy()) {
            if (!nearZero(row.constant()))
                consistent = false;
        } else if (basic.isRestricted() && row.constant() < 0.0) {
            m_infeasible.push_back(basic);
        }
    };

    if (auto it = m_rows.find(tag.marker); it != m_rows.end()) {
        it->second.add(-delta / tag.markerCoefficient);
        check(it->first, it->second);
        return consistent;
    }
    if (tag.other.isValid()) {
        if (auto it = m_rows.find(tag.other); it != m_rows.end()) {
            it->second.add(-delta / tag.otherCoefficient);
            check(it->first, it->second);
            return consistent;
        }
    }
    bool present = false;
    for (auto& [basic, row] : m_rows) {
        const double coefficient = row.coefficientFor(tag.marker);
        if (coefficient == 0.0)
            continue;
        present = true;
        row.add(coefficient * delta / tag.markerCoefficient);
        check(basic, row);
    }
    m_objective.add(m_objective.coefficientFor(tag.marker) * delta / tag.markerCoefficient);
    // A required equality whose dummy is nowhere follows from the others: it cannot move.
    if (!present && tag.marker.isDummy() && !nearZero(delta))
        return false;
    return consistent;
}

void SolverImpl::collectInfeasibleRows()
{
    for (const auto& [basic, row] : m_rows)
        if (basic.isRestricted() && !basic.isDummy() && row.constant() < 0.0)
            m_infeasible.push_back(basic);
}

void SolverImpl::rebuild()
{
    std::vector<ConstraintInfo> infos;
    infos.reserve(m_constraints.size());
    for (auto& [id, info] : m_constraints)
        infos.push_back(std::move(info));
    std::sort(infos.begin(), infos.end(), [](const ConstraintInfo& a, const ConstraintInfo& b) { return a.order < b.order; });
    // Held before only within rounding: leave such a constraint out rather than fail the whole
    // set. Any other failure may have left part of it behind, so that starts over without it.
    for (bool complete = false; !complete;) {
        complete = true;
        m_constraints.clear();
        m_variables.clear();
        m_rows.clear();
        m_infeasible.clear();
        m_objective = Row();
        m_artificial.reset();
        m_strengthScale = 0.0;
        for (std::size_t i = 0; i < infos.size();) {
            ConstraintInfo& info = infos[i];
            try {
                info.tag = addToTableau(info.constraint, info.constant);
                m_constraints.emplace(info.constraint.id(), info);
                ++i;
            } catch (const SolverError& error) {
                foundation::Log::system(std::string(kRebuildDropLine) + info.constraint.description() + " (" + error.what() + ")");
                complete = dynamic_cast<const UnsatisfiableConstraint*>(&error) != nullptr;
                infos.erase(infos.begin() + std::ptrdiff_t(i));
                if (!complete)
                    break;
            }
        }
    }
    for (auto it = m_edits.begin(); it != m_edits.end();)
        it = m_constraints.contains(it->second.id()) ? std::next(it) : m_edits.erase(it);
}

} // namespace layout
