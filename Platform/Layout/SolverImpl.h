#pragma once

#include "Platform/Layout/Constraint.h"
#include "Platform/Layout/Row.h"
#include "Platform/Layout/RowMap.h"
#include "Platform/Layout/Symbol.h"
#include "Platform/Layout/Variable.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace layout {

// The tableau behind Solver. A constraint `expression relation 0` becomes the row
// `expression + k·marker [+ k'·other] = 0`: a slack (inequality) or dummy (required equality)
// marker, and error symbols weighted in the objective for non-required ones. Required rows are
// exact; the objective, minimised by the primal simplex, measures how far the others miss.
// Changing a constant is a substitution of the marker (or its partner) that leaves every row
// valid; the dual simplex then restores feasibility from the current optimum.
class SolverImpl {
public:
    void addConstraint(const Constraint& constraint);
    void removeConstraint(const Constraint& constraint);
    bool hasConstraint(const Constraint& constraint) const { return m_constraints.contains(constraint.id()); }
    void setConstant(const Constraint& constraint, double constant);
    double constantOf(const Constraint& constraint) const;

    void addEditVariable(const Variable& variable, double strength);
    void removeEditVariable(const Variable& variable);
    bool hasEditVariable(const Variable& variable) const { return m_edits.contains(variable.id()); }
    void suggestValue(const Variable& variable, double value);

    void updateVariables();
    void reset();

    std::size_t constraintCount() const { return m_constraints.size(); }
    std::size_t rowCount() const { return m_rows.size(); }

private:
    using Rows = RowMap;

    // Objective coefficients below kResidue × the largest strength count as zero: rounding.
    // Rounding on a symbol no row bounds is dropped up to kBroken × that strength.
    static constexpr double kResidue = 1.0e-12;
    static constexpr double kBroken = 1.0e-6;

    // The symbols a constraint put in the tableau, with their coefficients in its own row.
    struct Tag {
        Symbol marker;
        Symbol other;
        double markerCoefficient{0.0};
        double otherCoefficient{0.0};
    };
    struct ConstraintInfo {
        Constraint constraint;
        Tag tag;
        double constant{0.0};
        std::uint64_t order{0};
    };
    struct VariableInfo {
        Variable variable;
        Symbol symbol;
        int references{0};
    };

    Symbol newSymbol(Symbol::Type type) { return {m_nextId++, type}; }
    Symbol acquire(const Variable& variable);
    void release(const Constraint& constraint);

    // Adds the constraint with the given constant; throws UnsatisfiableConstraint.
    Tag addToTableau(const Constraint& constraint, double constant);
    void removeFromTableau(const Tag& tag, double strength);
    Row createRow(const Constraint& constraint, double constant, Tag& tag);
    Symbol chooseSubject(const Row& row, const Tag& tag) const;
    bool isFresh(Symbol symbol) const;
    bool addWithArtificialVariable(const Row& row);
    void removeMarkerEffects(Symbol marker, double strength);
    // Brings symbol into the basis through the row the ratio test picks, and drops that row.
    void eliminate(Symbol symbol);

    void substitute(Symbol symbol, const Row& row);
    void pivot(Rows::iterator leaving, Symbol entering);
    void optimize(Row& objective);
    bool dualOptimize();
    Rows::iterator leavingRow(Symbol entering);
    Rows::iterator markerLeavingRow(Symbol marker);
    Symbol dualEnteringSymbol(const Row& row) const;

    // False when the new constant contradicts the required equalities.
    bool applyConstantDelta(const Tag& tag, double delta);
    void collectInfeasibleRows();
    // Builds the tableau again from the constraints, in the order they were added.
    void rebuild();

    std::unordered_map<const void*, ConstraintInfo> m_constraints;
    std::unordered_map<const void*, VariableInfo> m_variables;
    std::unordered_map<const void*, Constraint> m_edits;
    Rows m_rows;
    std::vector<Symbol> m_infeasible;
    std::vector<Symbol> m_fresh; // variables first seen by the row being made: in no other row
    Row m_objective;
    std::optional<Row> m_artificial;
    // The largest strength of a non-required constraint since the tableau was last built.
    double m_strengthScale{0.0};
    std::uint64_t m_nextId{1};
    std::uint64_t m_nextOrder{0};
};

} // namespace layout
