/*
 * Forwards every solver call to a heap-held SolverImpl, so the public header needs only a forward
 * declaration of it. Results and exceptions pass through unchanged.
 */
#include "Platform/Layout/Solver.h"

#include "Platform/Layout/SolverImpl.h"

namespace layout {

Solver::Solver() : m_impl(std::make_unique<SolverImpl>()) {}
// Defaulted here, where SolverImpl is a complete type, as unique_ptr's deleter requires.
Solver::~Solver() = default;
// A moved-from solver holds a null impl, so it may only be assigned to or destroyed.
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

void Solver::addConstraint(const Constraint& constraint) { m_impl->addConstraint(constraint); }
void Solver::removeConstraint(const Constraint& constraint) { m_impl->removeConstraint(constraint); }
bool Solver::hasConstraint(const Constraint& constraint) const { return m_impl->hasConstraint(constraint); }
void Solver::setConstant(const Constraint& constraint, double constant) { m_impl->setConstant(constraint, constant); }
double Solver::constantOf(const Constraint& constraint) const { return m_impl->constantOf(constraint); }
void Solver::addEditVariable(const Variable& variable, double strength) { m_impl->addEditVariable(variable, strength); }
void Solver::removeEditVariable(const Variable& variable) { m_impl->removeEditVariable(variable); }
bool Solver::hasEditVariable(const Variable& variable) const { return m_impl->hasEditVariable(variable); }
void Solver::suggestValue(const Variable& variable, double value) { m_impl->suggestValue(variable, value); }
void Solver::updateVariables() { m_impl->updateVariables(); }
// This calls SolverImpl::reset, not the unique_ptr's reset, so the impl stays allocated and only
// its state is cleared.
void Solver::reset() { m_impl->reset(); }
std::size_t Solver::constraintCount() const { return m_impl->constraintCount(); }
std::size_t Solver::rowCount() const { return m_impl->rowCount(); }

} // namespace layout
