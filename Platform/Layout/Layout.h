#pragma once

#include "Platform/Layout/Attribute.h"
#include "Platform/Layout/ConstraintMaker.h"
#include "Platform/Layout/Priority.h"
#include "Platform/Layout/ViewConstraint.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class View;
}

// The view constraint library. Main thread only.
//
//     layout::make(*icon, [&](layout::ConstraintMaker& m) {
//         m.center().equalTo(*button);
//         m.width().equalTo(layout::widthOf(*button)).multipliedBy(0.5);
//         m.height().equalTo(layout::heightOf(*button)).multipliedBy(0.5);
//     });
//
// Constraints are solved per tree in its layout pass (View::layoutIfNeeded): each constrained
// view's frame is written relative to its superview, a constrained view's intrinsic content
// size is held at its hugging (at most) and compression resistance (at least) priorities, and
// views without constraints of their own keep their frames (the root always does). A required
// constraint that cannot hold with the others is left out and named in the system log.
namespace layout {

using MakeBlock = std::function<void(ConstraintMaker&)>;

// Installs the block's constraints on view, replacing every constraint that earlier make()
// calls installed on it (those made for other views stay, also when they refer to this view).
// Returns the new constraints in the order written. Throws std::invalid_argument for a
// malformed line (nothing is changed then).
std::vector<std::shared_ptr<ViewConstraint>> make(ui::View& view, const MakeBlock& block);

// Like make(), but keeps the view's constraints: a line similar to an installed constraint
// (same anchors, relation, target and multiplier) gives it the new constant and priority; any
// other line is added.
std::vector<std::shared_ptr<ViewConstraint>> update(ui::View& view, const MakeBlock& block);

// Uninstalls what make() and update() installed on view.
void removeConstraints(ui::View& view);

// The constraints installed on view, in the order made.
std::vector<std::shared_ptr<ViewConstraint>> constraintsOf(const ui::View& view);

template <typename V>
std::vector<std::shared_ptr<ViewConstraint>> make(const std::shared_ptr<V>& view, const MakeBlock& block) { return make(*view, block); }
template <typename V>
std::vector<std::shared_ptr<ViewConstraint>> update(const std::shared_ptr<V>& view, const MakeBlock& block) { return update(*view, block); }

// The layout-pass hook (installed with View::setConstraintSolver by the first make): brings
// the tree's frames in line with its constraints. Cheap when little has changed: the solver
// of each tree is kept and only what changed is re-solved.
void solve(ui::View& root);
// Forgets the solver kept for root's tree; the next pass solves it from scratch.
void resetSolver(const ui::View& root);

} // namespace layout
