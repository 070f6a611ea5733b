#pragma once

#include <memory>
#include <string>

namespace layout {

// An unknown of a linear system. Copies share one variable: identity, not name, tells two
// variables apart. The solver writes the value in Solver::updateVariables().
class Variable {
public:
    Variable() : Variable(std::string{}) {}
    explicit Variable(std::string name) : m_data(std::make_shared<Data>(Data{std::move(name), 0.0})) {}

    const std::string& name() const { return m_data->name; }
    double value() const { return m_data->value; }
    void setValue(double value) { m_data->value = value; }

    // Stable for the life of the variable; used as the solver's key. (No operator==: `x == y`
    // makes a constraint.)
    const void* id() const { return m_data.get(); }

private:
    struct Data {
        std::string name;
        double value;
    };
    std::shared_ptr<Data> m_data;
};

} // namespace layout
