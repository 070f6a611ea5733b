#pragma once

#include "Platform/Layout/Expression.h"
#include "Platform/Layout/Solver.h"
#include "Platform/Layout/ViewConstraint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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
        std::weak_ptr<ui::View> view;
        Variable left;
        Variable top;
        Variable width;
        Variable height;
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
    using Terms = std::vector<std::pair<const void*, double>>;
    struct Wanted {
        Key key;
        std::shared_ptr<ViewConstraint> source; // none for intrinsic sizes
        const ui::View* view{nullptr};
        Expression expression;
        Relation relation{Relation::equal};
        double strength{0.0};
        std::uint64_t order{0};
    };
    struct Installed {
        std::shared_ptr<ViewConstraint> source;
        std::optional<Constraint> constraint; // none while left out as unsatisfiable
        Relation relation{Relation::equal};
        double strength{0.0};
        Terms terms;
        double constant{0.0};
        std::uint64_t pass{0};
    };
    using Point2 = std::pair<Expression, Expression>;

    void collect(ui::View& root, ConstraintEngine& engine);
    void buildWanted();
    void apply();
    void writeFrames();
    void add(const Wanted& wanted);
    void logUnsatisfiable(const Wanted& wanted) const;

    bool isVariable(const ui::View& view) const { return m_constrained.contains(&view); }
    const ViewVariables& variablesOf(const ui::View& view) const { return m_variables.at(&view); }
    // Root coordinates of the view's frame origin, and of its own coordinate system's origin.
    Point2 position(const ui::View& view);
    const Point2& origin(const ui::View& view);
    Expression attribute(const ui::View& view, Attribute attribute);
    Expression wantedExpression(const ViewConstraint& constraint, const ui::View& first, const ui::View* second);

    static Terms termsOf(const Expression& expression);

    Solver m_solver;
    std::unordered_map<const ui::View*, ViewVariables> m_variables;
    std::unordered_map<Key, Installed, KeyHash> m_installed;
    std::uint64_t m_pass{0};

    // Scratch of one pass.
    struct Active {
        std::shared_ptr<ViewConstraint> constraint;
        ui::View* first{nullptr};
        ui::View* second{nullptr};
    };
    ui::View* m_root{nullptr};
    std::vector<ui::View*> m_views;
    std::unordered_set<const ui::View*> m_inTree;
    std::unordered_set<const ui::View*> m_constrained;
    std::vector<Active> m_active;
    std::vector<Wanted> m_wanted;
    std::unordered_map<const ui::View*, Point2> m_origins;
};

} // namespace layout
