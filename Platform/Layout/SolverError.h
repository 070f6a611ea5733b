#pragma once

#include "Platform/Layout/Constraint.h"
#include "Platform/Layout/Variable.h"

#include <stdexcept>
#include <string>

namespace layout {

// Every error of the solver names what it is about.
class SolverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConstraintError : public SolverError {
public:
    ConstraintError(const std::string& what, Constraint constraint)
        : SolverError(what + ": " + constraint.description()), m_constraint(std::move(constraint)) {}
    const Constraint& constraint() const { return m_constraint; }

private:
    Constraint m_constraint;
};

// A required constraint that cannot hold together with the required ones already added. The
// solver is left as it was before the call.
class UnsatisfiableConstraint : public ConstraintError {
public:
    explicit UnsatisfiableConstraint(Constraint constraint) : ConstraintError("unsatisfiable constraint", std::move(constraint)) {}
};

class DuplicateConstraint : public ConstraintError {
public:
    explicit DuplicateConstraint(Constraint constraint) : ConstraintError("duplicate constraint", std::move(constraint)) {}
};

class UnknownConstraint : public ConstraintError {
public:
    explicit UnknownConstraint(Constraint constraint) : ConstraintError("unknown constraint", std::move(constraint)) {}
};

class VariableError : public SolverError {
public:
    VariableError(const std::string& what, Variable variable)
        : SolverError(what + ": " + (variable.name().empty() ? std::string("unnamed variable") : variable.name())),
          m_variable(std::move(variable)) {}
    const Variable& variable() const { return m_variable; }

private:
    Variable m_variable;
};

class DuplicateEditVariable : public VariableError {
public:
    explicit DuplicateEditVariable(Variable variable) : VariableError("duplicate edit variable", std::move(variable)) {}
};

class UnknownEditVariable : public VariableError {
public:
    explicit UnknownEditVariable(Variable variable) : VariableError("unknown edit variable", std::move(variable)) {}
};

// Edit variables are suggestions; a required one would make every suggestion a hard fact.
class BadRequiredStrength : public VariableError {
public:
    explicit BadRequiredStrength(Variable variable) : VariableError("edit variable cannot be required", std::move(variable)) {}
};

} // namespace layout
