/*
 * Builds constraints from a make block and hands them to the shared ConstraintEngine. Every make
 * or update call registers the engine's solve as the view layout hook.
 */
#include "Platform/Layout/Layout.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Layout/ConstraintEngine.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>

namespace layout {

namespace {

void installSolver()
{
    ui::View::setConstraintSolver([](ui::View& root) { ConstraintEngine::shared().solve(root); });
}

std::vector<std::shared_ptr<ViewConstraint>> buildBlock(ui::View& view, const MakeBlock& block)
{
    ConstraintMaker maker(view);
    // An empty block yields no constraints, so make() with one replaces the view's constraints
    // with nothing.
    if (block)
        block(maker);
    return maker.build();
}

} // namespace

std::vector<std::shared_ptr<ViewConstraint>> make(ui::View& view, const MakeBlock& block)
{
    DISPATCH_ASSERT_MAIN();
    // Building comes before anything is installed, so a line that throws leaves the installed
    // constraints as they were.
    auto made = buildBlock(view, block);
    installSolver();
    ConstraintEngine::shared().install(view, made, true);
    return made;
}

std::vector<std::shared_ptr<ViewConstraint>> update(ui::View& view, const MakeBlock& block)
{
    DISPATCH_ASSERT_MAIN();
    auto made = buildBlock(view, block);
    installSolver();
    ConstraintEngine& engine = ConstraintEngine::shared();
    const auto installed = engine.constraintsOf(view);
    std::vector<std::shared_ptr<ViewConstraint>> added;
    for (auto& c : made) {
        auto similar = std::find_if(installed.begin(), installed.end(), [&](const auto& i) { return i->isSimilarTo(*c); });
        if (similar != installed.end()) {
            (*similar)->setPriority(c->priority());
            (*similar)->setConstant(c->constant());
            // The returned list then holds the live installed constraint in place of the new line.
            // When two lines match the same installed constraint, both resolve to it and the later
            // line's values win.
            c = *similar;
        } else {
            added.push_back(c);
        }
    }
    // Only the unmatched lines are installed, and the existing constraints are not replaced.
    engine.install(view, added, false);
    return made;
}

void removeConstraints(ui::View& view) { ConstraintEngine::shared().uninstallAll(view); }

std::vector<std::shared_ptr<ViewConstraint>> constraintsOf(const ui::View& view)
{
    return ConstraintEngine::shared().constraintsOf(view);
}

void solve(ui::View& root) { ConstraintEngine::shared().solve(root); }

void resetSolver(const ui::View& root) { ConstraintEngine::shared().resetSolver(root); }

} // namespace layout
