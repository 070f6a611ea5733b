#pragma once

#include "Platform/Layout/Expression.h"
#include "Platform/Layout/Solver.h"
#include "Platform/Layout/ViewConstraint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {
class View;
}

namespace layout {

class ConstraintEngine;

// Solves one tree of views. Every view with constraints of its own gets four variables (left,
// top, width, height in the root's coordinates); other views are constants at their frames,
// placed relative to their nearest constrained ancestor. Each pass rebuilds the wanted set of
// solver constraints and changes only what differs from the last pass: new and reshaped ones
// are added, vanished ones removed, and ones whose constant alone moved (a new offset, a
// resized root, a new intrinsic size) are changed in place.
class TreeSolver {
public:
    void solve(ui::View& root, ConstraintEngine& engine);

    std::size_t solverConstraintCount() const { return m_solver.constraintCount(); }

private:
    struct ViewVariables {
        explicit ViewVariables(std::weak_ptr<ui::View> v) : ViewVariables(std::move(v), Variable::group<4>({"left", "top", "width", "height"})) {}

        std::weak_ptr<ui::View> view;
        Variable left;
        Variable top;
        Variable width;
        Variable height;

    private:
        ViewVariables(std::weak_ptr<ui::View> v, std::array<Variable, 4> vars)
            : view(std::move(v)), left(vars[0]), top(vars[1]), width(vars[2]), height(vars[3]) {}
    };

    // Σ coefficient × variable + constant over a few variables, kept inline: a pass builds a
    // few hundred of these without touching the heap.
    struct Form {
        static constexpr int capacity = 8;
        // Only the first `count` entries are meaningful; left unfilled on purpose, since
        // forms are made by the hundred on every pass.
        std::array<const Variable*, capacity> variables;
        std::array<double, capacity> coefficients;
        int count{0};
        double constant{0.0};

        Form() = default;
        Form(double c) : constant(c) {}
        Form(const Variable& variable) : count(1)
        {
            variables[0] = &variable;
            coefficients[0] = 1.0;
        }
        void add(const Variable* variable, double coefficient);
        void add(const Form& other, double factor);
        double value() const;
        bool isFinite() const;
        Expression expression() const;
    };

    // A view constraint (kind 0) or one intrinsic-size constraint of a view (kinds 1..4).
    struct Key {
        const void* owner{nullptr};
        int kind{0};
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<const void*>()(key.owner) * 31 + std::size_t(key.kind);
        }
    };
    // The variables (by id) and coefficients of an installed constraint, inline.
    struct Terms {
        std::array<std::pair<const void*, double>, Form::capacity> items{};
        int count{0};
    };
    struct Wanted {
        Key key;
        ViewConstraint* source{nullptr}; // none for intrinsic sizes
        const ui::View* view{nullptr};
        Form form;
        Relation relation{Relation::equal};
        double strength{0.0};
        std::uint64_t order{0};
    };
    struct Installed {
        std::shared_ptr<ViewConstraint> source; // kept alive while its solver constraint is
        std::optional<Constraint> constraint;   // none while left out as unsatisfiable
        Relation relation{Relation::equal};
        double strength{0.0};
        Terms terms;
        double constant{0.0};
        std::uint64_t pass{0};

        bool sameShape(const Wanted& wanted) const;
    };
    // Per view of the tree, for one pass.
    struct Slot {
        ui::View* view{nullptr};
        int parent{-1};
        bool constrained{false};
        const ViewVariables* variables{nullptr}; // constrained views only
        bool originKnown{false};
        Form originX;
        Form originY;
    };
    struct Active {
        ViewConstraint* constraint{nullptr};
        int first{-1};
        int second{-1}; // -1: a constant
    };

    void collect(ui::View& root, ConstraintEngine& engine);
    void buildWanted();
    void apply();
    void writeFrames();
    void add(const Wanted& wanted);
    void logUnsatisfiable(const Wanted& wanted) const;

    int slotOf(const ui::View* view) const;
    // Root coordinates of a view's frame origin, and of its own coordinate system's origin.
    Form position(int slot, bool horizontal);
    const Slot& origin(int slot);
    Form attribute(int slot, Attribute attribute);
    Form wantedForm(const ViewConstraint& constraint, int first, int second);
    int commonAncestor(int a, int b) const;

    Solver m_solver;
    std::unordered_map<const ui::View*, ViewVariables> m_variables;
    std::unordered_map<Key, Installed, KeyHash> m_installed;
    std::uint64_t m_pass{0};

    // Scratch of one pass (capacity kept between passes).
    std::vector<Slot> m_slots;
    std::vector<std::pair<const ui::View*, int>> m_index; // sorted by view
    std::vector<Active> m_active;
    std::vector<Wanted> m_wanted;
    std::vector<ViewConstraint*> m_dropped;
};

} // namespace layout
