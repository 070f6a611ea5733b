#pragma once

#include "Platform/Layout/ViewConstraint.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ui {
class View;
}

namespace layout {

class TreeSolver;

// The registry of installed view constraints and the solver kept per tree. Main thread only.
class ConstraintEngine {
public:
    static ConstraintEngine& shared();

    // Installs constraints on view; replace uninstalls what was installed on it before.
    void install(ui::View& view, const std::vector<std::shared_ptr<ViewConstraint>>& constraints, bool replace);
    void uninstall(ViewConstraint& constraint);
    void uninstallAll(ui::View& view);
    // The constraints installed on view; empty for a view without any (or a dead one's
    // address reused).
    const std::vector<std::shared_ptr<ViewConstraint>>& constraintsOf(const ui::View& view) const;

    void solve(ui::View& root);
    void resetSolver(const ui::View& root);

private:
    ConstraintEngine();
    ~ConstraintEngine();

    struct Record {
        std::weak_ptr<ui::View> view;
        std::vector<std::shared_ptr<ViewConstraint>> constraints;
    };
    struct Tree {
        std::weak_ptr<ui::View> root;
        std::unique_ptr<TreeSolver> solver;
    };

    Record* recordOf(const ui::View& view);
    void sweep();

    std::unordered_map<const ui::View*, Record> m_records;
    std::unordered_map<const ui::View*, Tree> m_trees;
    std::uint64_t m_nextOrder{1};
    std::uint64_t m_changesSinceSweep{0};
};

} // namespace layout
