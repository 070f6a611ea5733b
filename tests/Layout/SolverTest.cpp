#include "Platform/Layout/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace layout;

namespace {

double solved(Solver& solver, const Variable& variable)
{
    solver.updateVariables();
    return variable.value();
}

} // namespace

TEST(Solver, RequiredConstraintsHoldExactly)
{
    Solver solver;
    Variable left("left"), width("width"), right("right");
    solver.addConstraint(left == 8);
    solver.addConstraint(right == left + width);
    solver.addConstraint(right == 320 - 8);
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(left.value(), 8);
    EXPECT_DOUBLE_EQ(width.value(), 304);
    EXPECT_DOUBLE_EQ(right.value(), 312);
}

TEST(Solver, WeakerConstraintsGiveWayToStrongerOnes)
{
    struct Case {
        const char* name;
        double parent;
        double expected;
    };
    // width = 0.65 × parent (strong), width <= 800 (required): min(0.65 × parent, 800).
    for (const Case& c : {Case{"below the cap", 1000, 650}, Case{"at the cap", 800 / 0.65, 800}, Case{"above the cap", 2000, 800}}) {
        Solver solver;
        Variable parent("parent"), width("width");
        solver.addConstraint(parent == c.parent);
        solver.addConstraint((width == 0.65 * parent) | Strength::strong);
        solver.addConstraint(width <= 800);
        EXPECT_NEAR(solved(solver, width), c.expected, 1e-9) << c.name;
    }

    // Between two non-required wishes the stronger one wins, whatever the order of adding.
    for (bool strongFirst : {true, false}) {
        Solver solver;
        Variable x("x");
        const Constraint strong = (x == 100) | Strength::strong;
        const Constraint weak = (x == 10) | Strength::weak;
        solver.addConstraint(strongFirst ? strong : weak);
        solver.addConstraint(strongFirst ? weak : strong);
        EXPECT_DOUBLE_EQ(solved(solver, x), 100) << strongFirst;
        solver.removeConstraint(strong);
        EXPECT_DOUBLE_EQ(solved(solver, x), 10) << strongFirst;
    }
}

TEST(Solver, InequalitiesBoundAWeakWish)
{
    Solver solver;
    Variable width("width");
    solver.addConstraint(width >= 200);
    solver.addConstraint((width == 36) | Strength::medium);
    EXPECT_DOUBLE_EQ(solved(solver, width), 200);
    const Constraint cap = width <= 150;
    EXPECT_THROW(solver.addConstraint(cap), UnsatisfiableConstraint);
    EXPECT_DOUBLE_EQ(solved(solver, width), 200);
}

TEST(Solver, UnsatisfiableConstraintIsReportedAndTheSolverStaysUsable)
{
    Solver solver;
    Variable x("x"), y("y");
    solver.addConstraint(x >= 10);
    solver.addConstraint(y == x + 5);
    solver.addConstraint((x == 0) | Strength::weak);

    struct Case {
        const char* name;
        Constraint constraint;
    };
    const std::vector<Case> cases{
        {"equality", Constraint(x - 3, Relation::equal, Strength::required, "x == 3")},
        {"inequality", Constraint(x - 5, Relation::lessOrEqual, Strength::required, "x <= 5")},
        {"through another variable", Constraint(y - 12, Relation::lessOrEqual, Strength::required, "y <= 12")},
    };
    for (const Case& c : cases) {
        try {
            solver.addConstraint(c.constraint);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const UnsatisfiableConstraint& error) {
            EXPECT_EQ(error.constraint(), c.constraint) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.constraint.label()), std::string::npos) << c.name;
        }
        EXPECT_FALSE(solver.hasConstraint(c.constraint)) << c.name;
        EXPECT_DOUBLE_EQ(solved(solver, x), 10) << c.name;
        EXPECT_DOUBLE_EQ(solved(solver, y), 15) << c.name;
    }
    // Later constraints still solve exactly.
    solver.addConstraint(y <= 40);
    solver.addConstraint((x == 100) | Strength::strong);
    EXPECT_DOUBLE_EQ(solved(solver, x), 35);
    EXPECT_DOUBLE_EQ(solved(solver, y), 40);
}

TEST(Solver, BookkeepingErrorsNameTheirSubject)
{
    Solver solver;
    Variable x("x");
    const Constraint c = x == 1;
    solver.addConstraint(c);
    EXPECT_THROW(solver.addConstraint(c), DuplicateConstraint);
    solver.removeConstraint(c);
    try {
        solver.removeConstraint(c);
        ADD_FAILURE();
    } catch (const UnknownConstraint& error) {
        EXPECT_EQ(error.constraint(), c);
    }
    EXPECT_THROW(solver.setConstant(c, 3), UnknownConstraint);
    EXPECT_THROW(solver.suggestValue(x, 1), UnknownEditVariable);
    EXPECT_THROW(solver.addEditVariable(x, Strength::required), BadRequiredStrength);
    solver.addEditVariable(x, Strength::strong);
    EXPECT_THROW(solver.addEditVariable(x, Strength::strong), DuplicateEditVariable);
}

TEST(Solver, RemovingConstraintsFreesTheirRows)
{
    Solver solver;
    Variable a("a"), b("b");
    const std::size_t empty = solver.rowCount();
    std::vector<Constraint> constraints{a >= 0, b == a + 10, (a == 50) | Strength::weak, b <= 100};
    for (int round = 0; round < 3; ++round) {
        for (const Constraint& c : constraints)
            solver.addConstraint(c);
        EXPECT_DOUBLE_EQ(solved(solver, b), 60);
        for (const Constraint& c : constraints)
            solver.removeConstraint(c);
        EXPECT_EQ(solver.rowCount(), empty) << round;
    }
}

TEST(Solver, EditVariablesFollowSuggestionsWithinRequiredBounds)
{
    Solver solver;
    Variable width("width"), half("half");
    solver.addConstraint(half == width / 2);
    solver.addConstraint(width <= 500);
    solver.addConstraint(width >= 100);
    solver.addEditVariable(width, Strength::strong);
    for (auto [suggested, expected] : std::vector<std::pair<double, double>>{{300, 300}, {50, 100}, {800, 500}, {250, 250}}) {
        solver.suggestValue(width, suggested);
        solver.updateVariables();
        EXPECT_DOUBLE_EQ(width.value(), expected) << suggested;
        EXPECT_DOUBLE_EQ(half.value(), expected / 2) << suggested;
    }
    solver.removeEditVariable(width);
    EXPECT_FALSE(solver.hasEditVariable(width));
}

// Constants changed in place must give what a solver built afresh with the new constants
// gives, for every kind of constraint.
TEST(Solver, ChangedConstantsSolveLikeAFreshSolver)
{
    struct Case {
        std::vector<int> terms; // variable indices, coefficient +1 for the first, -1 for the rest
        Relation relation;
        double strength;
        double constant;
    };
    // A row of five boxes: x[i] are left edges, w[i] widths (variables 5..9).
    std::vector<Case> cases{
        {{0}, Relation::equal, Strength::required, -10},            // x0 = 10
        {{5}, Relation::greaterOrEqual, Strength::required, -20},   // w0 >= 20
        {{6}, Relation::equal, Strength::medium, -80},              // w1 ~ 80
        {{7}, Relation::lessOrEqual, Strength::required, -60},      // w2 <= 60
        {{8}, Relation::equal, Strength::weak, -30},                // w3 ~ 30
        {{9}, Relation::greaterOrEqual, Strength::strong, -40},     // w4 >= 40, strongly
        {{1, 0, 5}, Relation::equal, Strength::required, -8},       // x1 = x0 + w0 + 8
        {{2, 1, 6}, Relation::greaterOrEqual, Strength::required, -8},
        {{3, 2, 7}, Relation::equal, Strength::required, -8},
        {{4, 3, 8}, Relation::equal, Strength::strong, -8},
        {{4}, Relation::lessOrEqual, Strength::required, -400},     // x4 <= 400
        {{9, 4}, Relation::equal, Strength::medium, -200},          // w4 ~ 200 - x4
        {{5}, Relation::equal, Strength::weak, -25},                // w0 ~ 25
        {{7}, Relation::equal, Strength::medium, -90},              // w2 ~ 90 (capped)
        {{6}, Relation::lessOrEqual, Strength::strong, -300},
        {{6}, Relation::greaterOrEqual, Strength::required, 0},     // w1 >= 0
        {{7}, Relation::greaterOrEqual, Strength::required, 0},     // w2 >= 0
        {{3}, Relation::lessOrEqual, Strength::required, -300},     // x3 <= 300, at least 54
    };
    std::vector<Variable> vars;
    for (int i = 0; i < 10; ++i)
        vars.emplace_back("v" + std::to_string(i));
    auto makeConstraint = [&](const Case& entry) {
        Expression e(entry.constant);
        for (std::size_t i = 0; i < entry.terms.size(); ++i)
            e += Expression(Term{vars[entry.terms[i]], i == 0 ? 1.0 : -1.0});
        return Constraint(e, entry.relation, entry.strength);
    };

    Solver incremental;
    std::vector<Constraint> installed;
    for (const Case& entry : cases) {
        installed.push_back(makeConstraint(entry));
        incremental.addConstraint(installed.back());
    }

    // The weighted miss of the non-required constraints; -1 when a required one is broken.
    auto cost = [&](const std::vector<double>& values) {
        double sum = 0;
        for (const Case& entry : cases) {
            double e = entry.constant;
            for (std::size_t i = 0; i < entry.terms.size(); ++i)
                e += (i == 0 ? 1.0 : -1.0) * values[entry.terms[i]];
            const double miss = entry.relation == Relation::equal         ? std::abs(e)
                                : entry.relation == Relation::lessOrEqual ? std::max(e, 0.0)
                                                                         : std::max(-e, 0.0);
            if (entry.strength >= Strength::required && miss > 1e-6)
                return -1.0;
            if (entry.strength < Strength::required)
                sum += entry.strength * miss;
        }
        return sum;
    };

    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int rejected = 0;
    for (int step = 0; step < 200; ++step) {
        const std::size_t index = next() % cases.size();
        const double constant = -double(next() % 500);
        bool accepted = true;
        try {
            incremental.setConstant(installed[index], constant);
        } catch (const UnsatisfiableConstraint& error) {
            EXPECT_EQ(error.constraint(), installed[index]);
            EXPECT_TRUE(installed[index].isRequired());
            accepted = false;
            ++rejected;
        }
        if (accepted)
            cases[index].constant = constant;
        EXPECT_DOUBLE_EQ(incremental.constantOf(installed[index]), cases[index].constant);

        incremental.updateVariables();
        std::vector<double> got;
        for (const Variable& v : vars)
            got.push_back(v.value());

        // Where several solutions are optimal either may come out; compare the objective.
        Solver fresh;
        for (const Case& entry : cases)
            fresh.addConstraint(makeConstraint(entry));
        fresh.updateVariables();
        std::vector<double> want;
        for (const Variable& v : vars)
            want.push_back(v.value());
        const double costGot = cost(got);
        ASSERT_GE(costGot, 0) << "step " << step << ": a required constraint is broken";
        ASSERT_NEAR(costGot, cost(want), 1e-6 * std::max(1.0, costGot)) << "step " << step;
    }
    EXPECT_GT(rejected, 0); // the walk also tried constants the required set cannot take
}
