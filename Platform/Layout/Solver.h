#pragma once

#include "Platform/Layout/Constraint.h"
#include "Platform/Layout/SolverError.h"
#include "Platform/Layout/Variable.h"

#include <memory>

namespace layout {

class SolverImpl;

// An incremental simplex solver for linear equalities and inequalities (Cassowary): required
// constraints hold exactly, the others as closely as their strengths allow. Adding, removing
// and changing constraints keep the solution current; updateVariables() writes it into the
// variables. Not thread-safe; one thread at a time. A call that throws leaves the solver as it
// was before it (the same constraints, edits and constants).
class Solver {
public:
    Solver();
    ~Solver();
    Solver(Solver&&) noexcept;
    Solver& operator=(Solver&&) noexcept;

    // Throws DuplicateConstraint, or UnsatisfiableConstraint (the solver is unchanged).
    void addConstraint(const Constraint& constraint);
    // Throws UnknownConstraint.
    void removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const;

    // Gives an added constraint's expression a new constant (the constraint then reads
    // `terms + constant relation 0`) and re-solves from the current solution, which is much
    // cheaper than removing and adding it. Throws UnknownConstraint, or
    // UnsatisfiableConstraint when a required constraint cannot take the new constant (the
    // old constant then stays), std::invalid_argument for a constant that is not finite.
    void setConstant(const Constraint& constraint, double constant);
    // The constant the solver holds for the constraint (its own, or the last setConstant).
    double constantOf(const Constraint& constraint) const;

    // Edit variables: a non-required wish `variable == value` whose value changes cheaply.
    // Throws DuplicateEditVariable, BadRequiredStrength, or std::invalid_argument for a
    // strength below Strength::smallest.
    void addEditVariable(const Variable& variable, double strength);
    // Throws UnknownEditVariable.
    void removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const;
    // Throws UnknownEditVariable.
    void suggestValue(const Variable& variable, double value);

    // Writes the current solution into every variable the solver knows.
    void updateVariables();

    // Forgets every constraint and edit variable.
    void reset();

    std::size_t constraintCount() const;
    // Rows of the tableau (a measure of its size, for tests and tuning).
    std::size_t rowCount() const;

private:
    std::unique_ptr<SolverImpl> m_impl;
};

} // namespace layout
