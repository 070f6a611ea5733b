// Layout of a tree of 40 views with 160 constraints: solved from scratch, after one constant
// changes, and with nothing changed. Run with --benchmark_repetitions=10 for medians.

#include "Platform/Layout/Layout.h"
#include "Platform/Layout/Solver.h"
#include "Platform/UI/Views/View.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// root (fixed, 1200 × 800) → 3 columns → 12 rows each: 40 views. Columns share the root's
// width (a third each, side by side, full height); rows stack in their column with margins
// and a proportional height; four rows stretch at high priority under a required width cap.
struct Tree {
    // The root is the only view with an explicit frame; every other view's frame comes from
    // constraints.
    std::shared_ptr<ui::View> root = ui::View::make({0, 0, 1200, 800});
    std::vector<std::shared_ptr<ui::View>> views;
    // Kept so that BM_LayoutAfterOneConstantChanges can change this one constraint between
    // layouts.
    std::shared_ptr<layout::ViewConstraint> firstTop;
    // Sums the constraints returned by each make call, which is 4 per column (12 in all) plus 4 or
    // 5 per row (148 in all), giving 160.
    std::size_t constraintCount{0};

    Tree()
    {
        std::shared_ptr<ui::View> previousColumn;
        for (int c = 0; c < 3; ++c) {
            auto column = ui::View::make();
            root->addSubview(column);
            auto made = layout::make(column, [&](layout::ConstraintMaker& m) {
                if (previousColumn)
                    m.left().equalTo(layout::rightOf(previousColumn));
                else
                    m.left().equalTo(root);
                m.top().bottom().equalTo(root);
                // Each column is 1200 / 3 = 400 wide, so the columns sit at x = 0, 400 and 800.
                m.width().equalTo(root).dividedBy(3);
            });
            constraintCount += made.size();
            views.push_back(column);
            std::shared_ptr<ui::View> previous;
            for (int r = 0; r < 12; ++r) {
                auto row = ui::View::make();
                column->addSubview(row);
                made = layout::make(row, [&](layout::ConstraintMaker& m) {
                    if (previous)
                        m.top().equalTo(layout::bottomOf(previous)).offset(4);
                    else
                        m.top().equalTo(layout::topOf(column)).offset(8);
                    m.left().equalTo(layout::leftOf(column)).offset(8);
                    // There are four such rows: the 6th and 12th rows of the first two columns.
                    // Reaching the right margin would need 400 - 16 = 384, but the required cap of
                    // 300 wins over the high-priority edge, so these rows end 92 points short of
                    // it.
                    if (c < 2 && (r == 5 || r == 11)) {
                        m.right().equalTo(layout::rightOf(column)).offset(-8).priority(layout::Priority::high);
                        m.width().lessThanOrEqualTo(300);
                    } else {
                        m.right().equalTo(layout::rightOf(column)).offset(-8);
                    }
                    // Each row is 0.07 × 800 = 56 tall, and with 4-point gaps row r's top is 8 +
                    // 60r, so the last row spans 668 to 724 inside the 800-tall column.
                    m.height().equalTo(layout::heightOf(column)).multipliedBy(0.07);
                });
                if (c == 0 && r == 0)
                    firstTop = made[0];
                constraintCount += made.size();
                views.push_back(row);
                previous = row;
            }
            previousColumn = column;
        }
        // The first layout happens in the constructor, outside any timing, so every benchmark
        // starts from a solved tree.
        root->layoutIfNeeded();
    }
};

void checkShape(benchmark::State& state, const Tree& tree)
{
    // `views` holds 39 views, and adding the root makes 40; a different shape is reported as an
    // error so that results are never compared across different trees.
    if (tree.views.size() + 1 != 40 || tree.constraintCount != 160)
        state.SkipWithError("the tree is not 40 views with 160 constraints");
    state.counters["views"] = double(tree.views.size() + 1);
    state.counters["constraints"] = double(tree.constraintCount);
}

void BM_LayoutFromScratch(benchmark::State& state)
{
    Tree tree;
    checkShape(state, tree);
    for (auto _ : state) {
        // This loop differs from BM_LayoutWithNothingChanged only by this call, so the gap between
        // the two measures what the reset costs the next layout.
        layout::resetSolver(*tree.root);
        tree.root->setNeedsLayout();
        tree.root->layoutIfNeeded();
        benchmark::DoNotOptimize(tree.views.back()->frame());
    }
}
BENCHMARK(BM_LayoutFromScratch)->Unit(benchmark::kMicrosecond);

void BM_LayoutAfterOneConstantChanges(benchmark::State& state)
{
    Tree tree;
    checkShape(state, tree);
    // The first row's top offset: every row of the first column moves.
    bool flip = false;
    for (auto _ : state) {
        // Alternating 20 and 8 makes every iteration a real change, moving each row of the first
        // column by 12 points.
        tree.firstTop->setConstant(flip ? 8 : 20);
        flip = !flip;
        // Unlike the other two benchmarks, no setNeedsLayout precedes this call.
        tree.root->layoutIfNeeded();
        benchmark::DoNotOptimize(tree.views.back()->frame());
    }
}
BENCHMARK(BM_LayoutAfterOneConstantChanges)->Unit(benchmark::kMicrosecond);

void BM_LayoutWithNothingChanged(benchmark::State& state)
{
    Tree tree;
    checkShape(state, tree);
    for (auto _ : state) {
        // The layout is requested with no constraint changed, so this measures a pass with nothing
        // new to solve.
        tree.root->setNeedsLayout();
        tree.root->layoutIfNeeded();
        benchmark::DoNotOptimize(tree.views.back()->frame());
    }
}
BENCHMARK(BM_LayoutWithNothingChanged)->Unit(benchmark::kMicrosecond);

// The same system straight on the solver, without views: what the tableau itself costs.
void BM_SolverCoreFromScratch(benchmark::State& state)
{
    using namespace layout;
    struct Box {
        Variable left, top, width, height;
    };
    const double rootWidth = 1200, rootHeight = 800;
    // The rows are indexed c × 12 + r, so row r of column c is found by the same arithmetic the
    // Tree loop uses.
    std::vector<Box> columns(3), rows(36);
    std::vector<Constraint> constraints;
    for (int c = 0; c < 3; ++c) {
        Box& col = columns[c];
        constraints.push_back(c == 0 ? col.left == 0 : col.left == columns[c - 1].left + columns[c - 1].width);
        constraints.push_back(col.top == 0);
        constraints.push_back(col.top + col.height == rootHeight);
        // The root's fixed 1200 is folded into a constant of 400 in place of a width relation.
        constraints.push_back(col.width == rootWidth / 3);
        for (int r = 0; r < 12; ++r) {
            Box& row = rows[c * 12 + r];
            constraints.push_back(r == 0 ? row.top == col.top + 8 : row.top == rows[c * 12 + r - 1].top + rows[c * 12 + r - 1].height + 4);
            constraints.push_back(row.left == col.left + 8);
            if (c < 2 && (r == 5 || r == 11)) {
                // Strength 750 makes this edge weaker than the required cap of 300 below, as with
                // the view version's high priority.
                constraints.push_back((row.left + row.width == col.left + col.width - 8) | Strength::fromPriority(750));
                constraints.push_back(row.width <= 300);
            } else {
                constraints.push_back(row.left + row.width == col.left + col.width - 8);
            }
            constraints.push_back(row.height == col.height * 0.07);
        }
    }
    // This should read 160, the same count that checkShape demands of the tree.
    state.counters["constraints"] = double(constraints.size());
    for (auto _ : state) {
        // A fresh solver on each iteration means the timing includes adding all the constraints as
        // well as solving them.
        Solver solver;
        for (const Constraint& c : constraints)
            solver.addConstraint(c);
        // The solved values are written into the variables here, before value() reads them.
        solver.updateVariables();
        benchmark::DoNotOptimize(rows.back().top.value());
    }
}
BENCHMARK(BM_SolverCoreFromScratch)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
