/*
 * Keeps the constraints installed on each view and, for each root, a TreeSolver that lays out that
 * tree. Both maps are keyed by raw address and hold the view weakly, so a lookup checks that the
 * weak reference still locks to that same view before trusting an entry. Entries of dead views are
 * dropped on lookup or by sweep, and each dropped constraint has its installed flag cleared.
 * Installing or uninstalling marks the view as needing layout. Mutating calls assert that they run
 * on the main thread.
 */
#include "Platform/Layout/ConstraintEngine.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Layout/TreeSolver.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>

namespace layout {

namespace {
// Installs between sweeps; solve also sweeps before adding a tree once this many trees are held.
constexpr std::uint64_t kSweepEvery = 64;
}

ConstraintEngine::ConstraintEngine() = default;
ConstraintEngine::~ConstraintEngine() = default;

ConstraintEngine& ConstraintEngine::shared()
{
    static ConstraintEngine* engine = new ConstraintEngine; // never destroyed: views may outlive statics
    return *engine;
}

ConstraintEngine::Record* ConstraintEngine::recordOf(const ui::View& view)
{
    auto it = m_records.find(&view);
    if (it == m_records.end())
        return nullptr;
    // A matching address alone is not enough; the weak pointer must lock to this very view.
    if (it->second.view.lock().get() != &view) {
        // A dead view's record at a reused address.
        for (auto& c : it->second.constraints)
            c->m_installed = false;
        m_records.erase(it);
        return nullptr;
    }
    return &it->second;
}

void ConstraintEngine::install(ui::View& view, const std::vector<std::shared_ptr<ViewConstraint>>& constraints, bool replace)
{
    DISPATCH_ASSERT_MAIN();
    // Counts installs, not views: the 64th install since the last sweep sweeps first.
    if (++m_changesSinceSweep >= kSweepEvery)
        sweep();
    Record* record = recordOf(view);
    if (!record)
        record = &m_records.insert_or_assign(&view, Record{view.weakView(), {}}).first->second;
    // The old constraints have their installed flag cleared before they are dropped, so they no
    // longer read as installed.
    if (replace) {
        for (auto& c : record->constraints)
            c->m_installed = false;
        record->constraints.clear();
    }
    for (const auto& c : constraints) {
        c->m_installed = true;
        // One increasing counter across all views records the order of installation.
        c->m_order = m_nextOrder++;
        record->constraints.push_back(c);
    }
    view.setNeedsLayout();
}

void ConstraintEngine::uninstall(ViewConstraint& constraint)
{
    DISPATCH_ASSERT_MAIN();
    if (!constraint.m_installed)
        return;
    constraint.m_installed = false;
    auto view = constraint.view();
    // The constraint is already marked uninstalled; the record of the dead view is left for sweep.
    if (!view)
        return; // its record goes with the next sweep
    if (Record* record = recordOf(*view)) {
        std::erase_if(record->constraints, [&](const auto& c) { return c.get() == &constraint; });
        // An empty record is removed so the map holds no views without constraints.
        if (record->constraints.empty())
            m_records.erase(view.get());
    }
    view->setNeedsLayout();
}

void ConstraintEngine::uninstallAll(ui::View& view)
{
    DISPATCH_ASSERT_MAIN();
    if (Record* record = recordOf(view)) {
        for (auto& c : record->constraints)
            c->m_installed = false;
        m_records.erase(&view);
        view.setNeedsLayout();
    }
}

const std::vector<std::shared_ptr<ViewConstraint>>& ConstraintEngine::constraintsOf(const ui::View& view) const
{
    static const std::vector<std::shared_ptr<ViewConstraint>> none;
    auto it = m_records.find(&view);
    // Unlike recordOf, this const lookup leaves a stale entry in place and answers with the empty
    // list.
    if (it == m_records.end() || it->second.view.lock().get() != &view)
        return none;
    return it->second.constraints;
}

void ConstraintEngine::solve(ui::View& root)
{
    DISPATCH_ASSERT_MAIN();
    auto it = m_trees.find(&root);
    // A missing or stale entry gets a fresh TreeSolver; an existing one is reused, so its state
    // carries across solves.
    if (it == m_trees.end() || it->second.root.lock().get() != &root) {
        if (m_trees.size() >= kSweepEvery)
            sweep();
        it = m_trees.insert_or_assign(&root, Tree{root.weakView(), std::make_unique<TreeSolver>()}).first;
    }
    it->second.solver->solve(root, *this);
}

void ConstraintEngine::resetSolver(const ui::View& root)
{
    DISPATCH_ASSERT_MAIN();
    // The next solve of this root starts with a new solver.
    m_trees.erase(&root);
}

void ConstraintEngine::sweep()
{
    m_changesSinceSweep = 0;
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->second.view.expired()) {
            for (auto& c : it->second.constraints)
                c->m_installed = false;
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
    // Trees whose root is gone or has become part of a larger tree.
    std::erase_if(m_trees, [](const auto& entry) {
        auto root = entry.second.root.lock();
        // A root whose view has expired or that now has a superview has its solver dropped.
        return !root || root->superview() != nullptr;
    });
}

} // namespace layout
