#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace layout {

// An unknown of a linear system. Copies share one variable: identity, not name, tells two
// variables apart. The solver writes the value in Solver::updateVariables().
class Variable {
public:
    Variable() : Variable(std::string{}) {}
    explicit Variable(std::string name) : m_data(std::make_shared<Data>(Data{std::move(name), 0.0})) {}

    // N variables made in one allocation (they live as long as any of them does).
    template <std::size_t N>
    static std::array<Variable, N> group(const std::array<const char*, N>& names)
    {
        auto block = std::make_shared<std::array<Data, N>>();
        std::array<Variable, N> variables;
        for (std::size_t i = 0; i < N; ++i) {
            (*block)[i].name = names[i];
            variables[i].m_data = std::shared_ptr<Data>(block, &(*block)[i]);
        }
        return variables;
    }

    const std::string& name() const { return m_data->name; }
    double value() const { return m_data->value; }
    void setValue(double value) { m_data->value = value; }

    // Stable for the life of the variable; used as the solver's key. (No operator==: `x == y`
    // makes a constraint.)
    const void* id() const { return m_data.get(); }

private:
    struct Data {
        std::string name;
        double value{0.0};
    };
    std::shared_ptr<Data> m_data;
};

} // namespace layout
