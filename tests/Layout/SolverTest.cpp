/*
 * Tests the constraint solver directly on Variables. Required constraints must hold exactly,
 * weaker ones give way by strength, refused constraints throw and leave the solver unchanged, and
 * misuse throws typed errors. The larger tests compare one solver changed step by step with a
 * solver built afresh from the same constraints. Walk replays Steps (add, remove, change a
 * constant, edit, unedit, suggest) and after each step checks three things: every required
 * constraint holds, the weighted miss of the rest is no worse than the fresh solver's, and adds
 * and changes are refused exactly when the fresh solver refuses them. Hand-found cases and a
 * seeded random walk drive it.
 */
#include "Platform/Layout/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace layout;

namespace {

// Writes the solution into the variables before reading one. value() on its own reads whatever the
// last update left.
double solved(Solver& solver, const Variable& variable)
{
    solver.updateVariables();
    return variable.value();
}

} // namespace

TEST(Solver, RequiredConstraintsHoldExactly)
{
    Solver solver;
    // With left at 8 and right at 312, right = left + width forces width to 304.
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
        // A new solver for each case. parent is pinned as required, so only the strong wish and
        // the required cap decide width. The middle case puts 0.65 × parent exactly on 800.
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
        // The constraints are kept as values here, so the same strong one can be removed after
        // both are added.
        const Constraint strong = (x == 100) | Strength::strong;
        const Constraint weak = (x == 10) | Strength::weak;
        solver.addConstraint(strongFirst ? strong : weak);
        solver.addConstraint(strongFirst ? weak : strong);
        EXPECT_DOUBLE_EQ(solved(solver, x), 100) << strongFirst;
        // With the strong wish gone, the weak one is all that is left, so x moves to 10.
        solver.removeConstraint(strong);
        EXPECT_DOUBLE_EQ(solved(solver, x), 10) << strongFirst;
    }
}

TEST(Solver, InequalitiesBoundAWeakWish)
{
    Solver solver;
    Variable width("width");
    // The required lower bound beats the medium wish for 36.
    solver.addConstraint(width >= 200);
    solver.addConstraint((width == 36) | Strength::medium);
    EXPECT_DOUBLE_EQ(solved(solver, width), 200);
    // A required cap of 150 contradicts width >= 200. It is refused, and the solution stays at
    // 200.
    const Constraint cap = width <= 150;
    EXPECT_THROW(solver.addConstraint(cap), UnsatisfiableConstraint);
    EXPECT_DOUBLE_EQ(solved(solver, width), 200);
}

TEST(Solver, UnsatisfiableConstraintIsReportedAndTheSolverStaysUsable)
{
    Solver solver;
    Variable x("x"), y("y");
    // The weak wish for x = 0 presses x onto its bound, giving x 10 and y 15. Each case below asks
    // for less than that: x == 3, x <= 5, and y <= 12, which through y = x + 5 means x <= 7.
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
    // The error must carry the refused constraint and put its label in what(). The solver must not
    // keep the constraint, and the solution must not move.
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
    // The strong wish for x = 100 runs into y <= 40 through y = x + 5, so x stops at 35.
    solver.addConstraint((x == 100) | Strength::strong);
    EXPECT_DOUBLE_EQ(solved(solver, x), 35);
    EXPECT_DOUBLE_EQ(solved(solver, y), 40);
}

TEST(Solver, BookkeepingErrorsNameTheirSubject)
{
    Solver solver;
    Variable x("x");
    // Each misuse below throws its own error type, and UnknownConstraint carries the constraint it
    // was about.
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
    // suggestValue needs addEditVariable first, and an edit variable cannot have the required
    // strength.
    EXPECT_THROW(solver.suggestValue(x, 1), UnknownEditVariable);
    EXPECT_THROW(solver.addEditVariable(x, Strength::required), BadRequiredStrength);
    solver.addEditVariable(x, Strength::strong);
    EXPECT_THROW(solver.addEditVariable(x, Strength::strong), DuplicateEditVariable);
}

TEST(Solver, ConstraintsThatWouldCorruptTheTableauAreRefusedWhenMade)
{
    // Each maker must throw std::invalid_argument when the constraint is built, before any solver
    // sees it.
    Variable x("x");
    const double nan = std::nan("");
    const std::vector<std::pair<const char*, std::function<Constraint()>>> cases{
        {"strength 0", [&] { return (x == 1) | 0.0; }},
        {"strength below the cutoff", [&] { return (x == 1) | 1e-9; }},
        {"negative strength", [&] { return (x >= 1) | -5.0; }},
        {"strength not a number", [&] { return Constraint(x - 1, Relation::equal, nan); }},
        {"constant not a number", [&] { return x == nan; }},
        {"infinite coefficient", [&] { return Expression(Term{x, HUGE_VAL}) <= 3; }},
    };
    for (const auto& [name, make] : cases)
        EXPECT_THROW(make(), std::invalid_argument) << name;
    // Strength::smallest is accepted, unlike 1e-9.
    EXPECT_NO_THROW((x == 1) | Strength::smallest);
    // The message must name the refused strength.
    try {
        (x == 1) | 1e-9;
        ADD_FAILURE() << "a strength below the cutoff was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "layout: a strength of zero, below 1e-08 or not a number: 1e-09");
    }

    Solver solver;
    // A zero edit strength is refused and leaves no edit variable behind.
    EXPECT_THROW(solver.addEditVariable(x, 0.0), std::invalid_argument);
    EXPECT_FALSE(solver.hasEditVariable(x));
    const Constraint c = x == 4;
    solver.addConstraint(c);
    // A NaN constant is refused. The stored constant stays -4, because x == 4 is kept as x - 4 in
    // relation to 0.
    EXPECT_THROW(solver.setConstant(c, nan), std::invalid_argument);
    EXPECT_EQ(solver.constantOf(c), -4);
    // A poisoned tableau would refuse this.
    solver.addConstraint(x + Variable("y") == 10);
    // x stays at 4, and the new variable takes the remaining 6.
    EXPECT_DOUBLE_EQ(solved(solver, x), 4);
}

TEST(Solver, RemovingConstraintsFreesTheirRows)
{
    Solver solver;
    Variable a("a"), b("b");
    // The row count of an empty solver, which each round must return to.
    const std::size_t empty = solver.rowCount();
    // The weak wish gives a = 50, within a >= 0, so b = 60, within b <= 100.
    std::vector<Constraint> constraints{a >= 0, b == a + 10, (a == 50) | Strength::weak, b <= 100};
    for (int round = 0; round < 3; ++round) {
        for (const Constraint& c : constraints)
            solver.addConstraint(c);
        EXPECT_DOUBLE_EQ(solved(solver, b), 60);
        for (const Constraint& c : constraints)
            solver.removeConstraint(c);
        // Removing every constraint must free every row it made, or the count would grow from
        // round to round.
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
    // A strong edit on width. Suggestions beyond the required bounds are clamped: 50 gives 100 and
    // 800 gives 500. half follows at width / 2.
    solver.addEditVariable(width, Strength::strong);
    for (auto [suggested, expected] : std::vector<std::pair<double, double>>{{300, 300}, {50, 100}, {800, 500}, {250, 250}}) {
        solver.suggestValue(width, suggested);
        solver.updateVariables();
        EXPECT_DOUBLE_EQ(width.value(), expected) << suggested;
        EXPECT_DOUBLE_EQ(half.value(), expected / 2) << suggested;
    }
    // Removing the edit must also clear it from hasEditVariable.
    solver.removeEditVariable(width);
    EXPECT_FALSE(solver.hasEditVariable(width));
}

// Constants changed in place must give what a solver built afresh with the new constants
// gives, for every kind of constraint.
TEST(Solver, ChangedConstantsSolveLikeAFreshSolver)
{
    // A constraint as data: its terms plus constant, in relation to 0. It is kept as data so it
    // can be rebuilt for a fresh solver after a constant changes.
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
    // Ten variables: v0..v4 are the left edges x0..x4, and v5..v9 are the widths w0..w4.
    std::vector<Variable> vars;
    for (int i = 0; i < 10; ++i)
        vars.emplace_back("v" + std::to_string(i));
    // Builds constant + v[first] - v[rest]. For example, {1, 0, 5} with -8 is x1 - x0 - w0 - 8 =
    // 0.
    auto makeConstraint = [&](const Case& entry) {
        Expression e(entry.constant);
        for (std::size_t i = 0; i < entry.terms.size(); ++i)
            e += Expression(Term{vars[entry.terms[i]], i == 0 ? 1.0 : -1.0});
        return Constraint(e, entry.relation, entry.strength);
    };

    // Holds every case at once. Constants are then changed in place on this solver only.
    Solver incremental;
    std::vector<Constraint> installed;
    for (const Case& entry : cases) {
        installed.push_back(makeConstraint(entry));
        incremental.addConstraint(installed.back());
    }

    // The weighted miss of the non-required constraints; -1 when a required one is broken.
    auto cost = [&](const std::vector<double>& values) {
        // Sums strength × miss over the non-required cases. A miss is |e| for equal, max(e, 0) for
        // <= and max(-e, 0) for >=.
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

    // A fixed-seed linear congruential generator, so every run takes the same 200 steps.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int rejected = 0;
    for (int step = 0; step < 200; ++step) {
        const std::size_t index = next() % cases.size();
        // New constants run from 0 down to -499, a range that makes some required cases
        // unsatisfiable.
        const double constant = -double(next() % 500);
        bool accepted = true;
        try {
            // A refused change must name its constraint, and that constraint must be required. The
            // case then keeps its old constant.
            incremental.setConstant(installed[index], constant);
        } catch (const UnsatisfiableConstraint& error) {
            EXPECT_EQ(error.constraint(), installed[index]);
            EXPECT_TRUE(installed[index].isRequired());
            accepted = false;
            ++rejected;
        }
        if (accepted)
            cases[index].constant = constant;
        // Whether the change was taken or refused, the solver must report the constant the case
        // now holds.
        EXPECT_DOUBLE_EQ(incremental.constantOf(installed[index]), cases[index].constant);

        // got is copied out before the fresh solver runs, because both solvers write to the same
        // Variables.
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
        // Required cases are checked on the incremental solution alone. The others are compared by
        // objective, within a relative 1e-6.
        ASSERT_GE(costGot, 0) << "step " << step << ": a required constraint is broken";
        ASSERT_NEAR(costGot, cost(want), 1e-6 * std::max(1.0, costGot)) << "step " << step;
    }
    EXPECT_GT(rejected, 0); // the walk also tried constants the required set cannot take
}

// -- a walk checked against a solver built afresh ---------------------------------------------

namespace {

// A constraint as data, so that a fresh solver can be given the same one:
// Σ coefficient × v[index] + constant  relation  0.
struct Shape {
    // Pairs of a variable index and its coefficient.
    std::vector<std::pair<int, double>> terms;
    double constant{0.0};
    Relation relation{Relation::equal};
    // Required unless the shape says otherwise.
    double strength{Strength::required};
};

// One action on a Walk. Only the fields named for its kind are read.
struct Step {
    enum Kind { add, remove, change, edit, unedit, suggest };
    Kind kind{add};
    Shape shape;        // add
    int target{-1};   // remove, change: the number of the add (from 0); edit, unedit, suggest: the variable
    double value{0};  // change: the new constant; edit: the strength; suggest: the value
};

// Builders for the common kinds. Change and unedit steps are written out in full where they are
// used.
Step add(Shape shape) { return {Step::add, std::move(shape)}; }
Step remove(int added) { return {Step::remove, {}, added}; }
Step edit(int variable, double strength) { return {Step::edit, {}, variable, strength}; }
Step suggest(int variable, double value) { return {Step::suggest, {}, variable, value}; }

// Runs steps on one incremental solver. After each, the solution must keep every required
// constraint in force, miss the others by no more (weighted) than a solver built from scratch
// from the same constraints, and a step must fail exactly when that solver cannot take it.
class Walk {
public:
    // Makes variables v0..v(n-1). Every shape refers to them by index.
    explicit Walk(int variables)
    {
        for (int i = 0; i < variables; ++i)
            m_vars.emplace_back("v" + std::to_string(i));
    }

    int variableCount() const { return int(m_vars.size()); }
    int addCount() const { return int(m_added.size()); }
    // The adds still in force (numbers, in the order of adding).
    std::vector<int> inForce() const
    {
        // The numbers of adds still in force, in the order they were added.
        std::vector<int> numbers;
        for (int i = 0; i < addCount(); ++i)
            if (m_added[i].inForce)
                numbers.push_back(i);
        return numbers;
    }
    // The numbered add's shape as last accepted, including any changed constant.
    const Shape& shape(int added) const { return m_added[added].shape; }
    bool hasEdit(int variable) const { return m_edits.contains(variable); }

    // False when the solver refused the step.
    bool run(const Step& step, const std::string& where)
    {
        // expected stays unset for remove, edit, unedit and suggest, because those steps get no
        // fresh verdict.
        bool accepted = true;
        std::optional<bool> expected; // whether a fresh solver takes it; unset: no verdict needed
        try {
            switch (step.kind) {
            case Step::add: {
                // Asked before the incremental add. The fresh solver holds what is in force plus
                // the edits.
                expected = freshTakes(step.shape, -1, where);
                Constraint c = make(step.shape);
                // Recorded before adding and out of force. A refused add still takes a number, so
                // later targets stay aligned with the order of adds.
                m_added.push_back({step.shape, c, false});
                m_solver.addConstraint(c);
                // Reached only if addConstraint did not throw.
                m_added.back().inForce = true;
                break;
            }
            case Step::remove:
                m_solver.removeConstraint(m_added[step.target].constraint);
                m_added[step.target].inForce = false;
                break;
            case Step::change: {
                // The fresh verdict is for the constraint with its new constant. The old version
                // is left out by its number.
                Shape changed = m_added[step.target].shape;
                changed.constant = step.value;
                expected = freshTakes(changed, step.target, where);
                m_solver.setConstant(m_added[step.target].constraint, step.value);
                // The recorded constant changes only after the solver has taken it.
                m_added[step.target].shape.constant = step.value;
                break;
            }
            case Step::edit:
                // The suggested value is recorded as 0 until a suggest step. build gives a fresh
                // solver an equality to it at the edit's strength.
                m_solver.addEditVariable(m_vars[step.target], step.value);
                m_edits[step.target] = {step.value, 0.0};
                break;
            case Step::unedit:
                m_solver.removeEditVariable(m_vars[step.target]);
                m_edits.erase(step.target);
                break;
            case Step::suggest:
                m_solver.suggestValue(m_vars[step.target], step.value);
                m_edits[step.target].second = step.value;
                break;
            }
        } catch (const UnsatisfiableConstraint&) {
            // A refusal returns false. Any other SolverError fails the test and also returns
            // false.
            accepted = false;
        } catch (const SolverError& error) {
            ADD_FAILURE() << where << ": " << error.what();
            accepted = false;
        }
        // Compared only for adds and changes, and only when the fresh solver itself built without
        // error.
        if (expected) {
            EXPECT_EQ(accepted, *expected) << where << ": accepted by one solver only";
        }
        // Checked after every step, whether or not the step was taken.
        check(where);
        return accepted;
    }

private:
    // One add: its shape, the Constraint given to the solver, and whether it is still in force.
    struct Added {
        Shape shape;
        Constraint constraint;
        bool inForce{false};
    };

    // Builds constant + Σ coefficient × variable. Each call gives a new Constraint, so a fresh
    // solver never shares one with m_solver.
    Constraint make(const Shape& shape) const
    {
        Expression e(shape.constant);
        for (auto [index, coefficient] : shape.terms)
            e += Expression(Term{m_vars[index], coefficient});
        return Constraint(e, shape.relation, shape.strength);
    }

    // A solver given, from scratch, what is in force; `except` left out.
    void build(Solver& fresh, int except) const
    {
        // Adds what is in force, in the order of adding, then one equality per edit variable at
        // its strength, wishing for the last suggested value.
        for (int i : inForce())
            if (i != except)
                fresh.addConstraint(make(m_added[i].shape));
        for (auto [variable, wish] : m_edits)
            fresh.addConstraint((m_vars[variable] == wish.second) | wish.first);
    }

    // Unset when the fresh solver itself fails.
    std::optional<bool> freshTakes(const Shape& shape, int except, const std::string& where) const
    {
        // The outer try treats a failure while rebuilding as a test failure. The inner try treats
        // only a refusal of the new constraint as a verdict.
        try {
            Solver fresh;
            build(fresh, except);
            try {
                fresh.addConstraint(make(shape));
                return true;
            } catch (const UnsatisfiableConstraint&) {
                return false;
            }
        } catch (const SolverError& error) {
            ADD_FAILURE() << where << ": a fresh solver failed: " << error.what();
            return std::nullopt;
        }
    }

    // Reads each variable's current value in index order.
    std::vector<double> values() const
    {
        std::vector<double> out;
        for (const Variable& v : m_vars)
            out.push_back(v.value());
        return out;
    }

    // How far the shape is from holding: |e| for equality, the excess over 0 for <=, and the
    // shortfall below 0 for >=.
    static double miss(const Shape& shape, const std::vector<double>& values)
    {
        double e = shape.constant;
        for (auto [index, coefficient] : shape.terms)
            e += coefficient * values[index];
        return shape.relation == Relation::equal ? std::abs(e) : shape.relation == Relation::lessOrEqual ? std::max(e, 0.0) : std::max(-e, 0.0);
    }

    // The weighted miss of the non-required constraints and edits.
    double cost(const std::vector<double>& values) const
    {
        // Required adds are skipped. Each edit adds strength × its distance from the suggested
        // value.
        double sum = 0;
        for (int i : inForce())
            if (m_added[i].shape.strength < Strength::required)
                sum += m_added[i].shape.strength * miss(m_added[i].shape, values);
        for (auto [variable, wish] : m_edits)
            sum += wish.first * std::abs(values[variable] - wish.second);
        return sum;
    }

    void check(const std::string& where)
    {
        // The incremental solution comes first and is copied into got before the fresh solver
        // writes to the same Variables.
        m_solver.updateVariables();
        const std::vector<double> got = values();
        for (int i : inForce()) {
            // Every required add in force must hold within 1e-6.
            if (m_added[i].shape.strength >= Strength::required) {
                ASSERT_LE(miss(m_added[i].shape, got), 1e-6) << where << ": required add " << i << " is broken";
            }
        }
        Solver fresh;
        try {
            // If the fresh solver cannot take what the incremental one holds, the check fails and
            // leaves check.
            build(fresh, -1);
        } catch (const SolverError& error) {
            FAIL() << where << ": a fresh solver failed: " << error.what();
        }
        fresh.updateVariables();
        // fresh wrote its solution into the shared Variables, so values() now reads that solution.
        const double want = cost(values());
        // Rounding in the values weighs with the strengths.
        double scale = 1.0;
        // The largest non-required strength, or 1 if that is larger. A rounding error of 1e-9 in a
        // value can cost up to that strength.
        for (int i : inForce())
            if (m_added[i].shape.strength < Strength::required)
                scale = std::max(scale, m_added[i].shape.strength);
        for (auto [variable, wish] : m_edits)
            scale = std::max(scale, wish.first);
        // got may be as good as fresh or better. Only being worse beyond the tolerance fails.
        ASSERT_LE(cost(got), want + 1e-6 * want + 1e-9 * scale) << where << ": worse than a fresh solver";
    }

    std::vector<Variable> m_vars;
    Solver m_solver;
    std::vector<Added> m_added;
    std::map<int, std::pair<double, double>> m_edits; // variable → strength, suggested value
};

// eq, le and ge build shapes of each relation, required unless a strength is given.
Shape eq(std::vector<std::pair<int, double>> terms, double constant, double strength = Strength::required)
{
    return {std::move(terms), constant, Relation::equal, strength};
}
Shape le(std::vector<std::pair<int, double>> terms, double constant, double strength = Strength::required)
{
    return {std::move(terms), constant, Relation::lessOrEqual, strength};
}
Shape ge(std::vector<std::pair<int, double>> terms, double constant, double strength = Strength::required)
{
    return {std::move(terms), constant, Relation::greaterOrEqual, strength};
}

} // namespace

TEST(Solver, FoundCasesSolveLikeAFreshSolver)
{
    using S = Strength;
    struct Case {
        const char* name;
        int variables;
        std::vector<Step> steps;
    };
    // Variables are referred to by index. For example, add(eq({{0, 1}}, -1740)) is v0 - 1740 = 0,
    // that is v0 = 1740.
    const std::vector<Case> cases{
        // Removing one of two equal required equalities kept the other's dummy row with a constant
        // nothing enforced: x fell to 0.
        {"duplicate equality removed", 1, {add(eq({{0, 1}}, -1740)), add(eq({{0, 1}}, -1740)), add(ge({{0, 1}}, 0, S::weak)), remove(0)}},
        {"duplicate equality removed, weak first", 1, {add(ge({{0, 1}}, 0, S::weak)), add(eq({{0, 1}}, -1740)), add(eq({{0, 1}}, -1740)), remove(1)}},
        {"duplicate removed under an edit", 1, {add(eq({{0, 1}}, -1740)), add(eq({{0, 1}}, -1740)), edit(0, S::strong), suggest(0, 5), remove(0)}},
        {"second copy removed", 1, {add(eq({{0, 1}}, -1740)), add(eq({{0, 1}}, -1740)), add(ge({{0, 1}}, 0, S::weak)), remove(1)}},
        {"implied equality", 2, {add(eq({{1, 1}}, -1)), add(ge({{0, 1}}, 0)), add(eq({{0, 1}}, -2)), add(eq({{0, 1}, {1, -1}}, -1)), remove(2)}},
        // Rounding residue of -3.3e-8 on a slack in the objective read as an unbounded objective.
        {"residue in the objective", 8, // v7: an unrelated variable
         {add(eq({{3, 1}, {6, 2}}, 0)), add(le({{0, 3}, {4, 1}}, 0, S::medium)), add(le({{1, 1}, {3, -3}, {5, -1}}, 0)),
          add(le({{1, 3}}, 19, S::strong)), add(ge({{4, 3}}, 0, S::strong)), add(eq({{4, 1}, {2, -1}, {1, -3}}, 0, S::weak)),
          add(ge({{0, 1}}, 0, S::weak)), add(ge({{2, 1}}, 0)), add(ge({{5, 1}}, 0)), add(eq({{2, 3}, {6, -1}}, 21)),
          add(eq({{7, 1}}, -5)), remove(9)}},
        // Rounding of 3e-12 of the largest strength on a symbol that no row bounds, when a
        // required constant changes.
        {"residue on an unbounded symbol", 5,
         {add(le({{3, 0.07}}, -9)), add(le({{2, 1.5}, {4, 1.5}, {1, -1.0 / 7}}, 26, Strength::fromPriority(709))),
          add(le({{2, 1}}, 7)), add(le({{3, 1.0 / 3}, {4, 0.07}}, -9)),
          add(ge({{4, 1}, {0, 0.07}, {1, -1}}, 23, Strength::fromPriority(658))), add(eq({{0, -3}}, 3, Strength::fromPriority(944))),
          {Step::change, {}, 0, 12}}},
    };
    // Each case runs on its own Walk, and run checks every step against a fresh solver.
    for (const Case& c : cases) {
        Walk walk(c.variables);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            walk.run(c.steps[i], std::string(c.name) + ", step " + std::to_string(i));
    }
}

TEST(Solver, RandomWalkSolvesLikeAFreshSolver)
{
    // A fixed seed, so the walk is the same on each run.
    std::uint32_t seed = 20261215;
    // Drops the low 8 bits, which have short periods in a power-of-two linear congruential
    // generator.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    auto pick = [&](std::size_t n) { return std::size_t(next() % n); };
    // The non-required strengths to choose from. Edits take one of these too.
    const double strengths[] = {Strength::strong, Strength::medium, Strength::weak, Strength::fromPriority(250)};
    // Required two times in five, otherwise one of the four others.
    auto strength = [&] { return pick(5) < 2 ? Strength::required : strengths[pick(4)]; };

    // Counters checked at the end, to show the walk met refusals, duplicates and implied
    // equalities often enough.
    int refused = 0, duplicates = 0, implied = 0;
    for (int round = 0; round < 12; ++round) {
        // Six variables per round, on a new Walk.
        Walk walk(6);
        auto randomSpec = [&] {
            Shape shape;
            // One to three terms on distinct variables. A repeated variable is skipped, so fewer
            // terms can come out.
            const std::size_t terms = 1 + pick(3);
            for (std::size_t i = 0; i < terms; ++i) {
                const int variable = int(pick(6));
                if (std::none_of(shape.terms.begin(), shape.terms.end(), [&](const auto& t) { return t.first == variable; }))
                    shape.terms.emplace_back(variable, double(int(pick(6)) - 3 + (pick(2) == 0 ? 0 : 1))); // -3..3
            }
            // Zero coefficients are dropped. If none remain, one term with coefficient 1 is used.
            std::erase_if(shape.terms, [](const auto& t) { return t.second == 0; });
            if (shape.terms.empty())
                shape.terms.emplace_back(int(pick(6)), 1.0);
            // A constant from -30 to 30.
            shape.constant = double(int(pick(61)) - 30);
            // One of the three relations, by enum value 0 to 2.
            shape.relation = Relation(pick(3));
            shape.strength = strength();
            return shape;
        };
        for (int i = 0; i < 250; ++i) {
            // The adds in force now. equalities collects the required equalities among them.
            const std::vector<int> live = walk.inForce();
            std::vector<int> equalities; // required ones, for implied equalities
            for (int n : live)
                if (walk.shape(n).relation == Relation::equal && walk.shape(n).strength >= Strength::required)
                    equalities.push_back(n);
            Step step;
            // Above 16 in force, roll is 40..99. That rules out new adds and duplicates, and most
            // steps remove or change, so the set shrinks.
            const std::size_t roll = live.size() > 16 ? 40 + pick(60) : pick(100);
            // Adds when nothing is in force, since every other branch needs a live target.
            if (roll < 30 || live.empty()) {
                step = add(randomSpec());
            } else if (roll < 38) {
                // The same shape as one in force, made into a new Constraint with equal terms.
                step = add(walk.shape(live[pick(live.size())])); // a duplicate
                ++duplicates;
            } else if (roll < 45 && !equalities.empty()) {
                // A combination of required equalities: implied by them.
                const Shape& a = walk.shape(equalities[pick(equalities.size())]);
                const Shape& b = walk.shape(equalities[pick(equalities.size())]);
                // k runs from -2 to 2. The sum a + k × b holds wherever a and b both hold, and k =
                // 0 gives a duplicate of a.
                const double k = double(int(pick(5)) - 2);
                Shape sum = a;
                for (auto [variable, coefficient] : b.terms) {
                    auto it = std::find_if(sum.terms.begin(), sum.terms.end(), [&](const auto& t) { return t.first == variable; });
                    if (it == sum.terms.end())
                        sum.terms.emplace_back(variable, k * coefficient);
                    else
                        it->second += k * coefficient;
                }
                std::erase_if(sum.terms, [](const auto& t) { return t.second == 0; });
                sum.constant += k * b.constant;
                // If every term cancelled, a itself is added instead.
                if (sum.terms.empty())
                    sum = a;
                step = add(sum);
                ++implied;
            } else if (roll < 65) {
                step = remove(live[pick(live.size())]);
            } else if (roll < 80) {
                // A new constant from -30 to 30 for an add in force.
                step = {Step::change, {}, live[pick(live.size())], double(int(pick(61)) - 30)};
            } else {
                // Edits a variable that has no edit. Otherwise, roll 80..85 ends the edit and
                // 86..99 suggests a value from -50 to 50.
                const int variable = int(pick(6));
                if (!walk.hasEdit(variable))
                    step = edit(variable, strengths[pick(4)]);
                else if (roll < 86)
                    step = {Step::unedit, {}, variable};
                else
                    step = suggest(variable, double(int(pick(101)) - 50));
            }
            // A refused step is expected at times and counted, not failed.
            if (!walk.run(step, "round " + std::to_string(round) + ", step " + std::to_string(i)))
                ++refused;
            // An ASSERT inside check only leaves check, so this stops the walk at the first fatal
            // failure.
            if (HasFatalFailure())
                return;
        }
    }
    // The walk reached what it is for.
    EXPECT_GT(refused, 20);
    // Duplicates are counted when made, whether or not the solver took them.
    EXPECT_GT(duplicates, 100);
    EXPECT_GT(implied, 50);
}
