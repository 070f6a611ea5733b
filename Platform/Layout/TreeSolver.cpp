#include "Platform/Layout/TreeSolver.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Layout/ConstraintEngine.h"
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace layout {

namespace {

constexpr std::string_view kUnsatisfiableLine = "layout: cannot satisfy required constraint, leaving it out: ";

// Intrinsic-size constraint kinds.
enum Kind { userConstraint = 0, hugWidth = 1, resistWidth = 2, hugHeight = 3, resistHeight = 4 };
constexpr std::uint64_t kIntrinsicOrder = std::uint64_t(1) << 62;

// Whole numbers stay whole despite rounding in the tableau.
double snap(double value)
{
    const double whole = std::round(value);
    return std::abs(value - whole) < 1e-7 ? whole + 0.0 : value;
}

const ui::View* commonAncestor(const ui::View* a, const ui::View* b)
{
    std::vector<const ui::View*> chain;
    for (const ui::View* v = a; v; v = v->superview().get())
        chain.push_back(v);
    for (const ui::View* v = b; v; v = v->superview().get())
        if (std::find(chain.begin(), chain.end(), v) != chain.end())
            return v;
    return nullptr;
}

} // namespace

void TreeSolver::solve(ui::View& root, ConstraintEngine& engine)
{
    ++m_pass;
    collect(root, engine);
    buildWanted();
    apply();
    writeFrames();
    m_active.clear();
    m_wanted.clear();
    m_origins.clear();
}

void TreeSolver::collect(ui::View& root, ConstraintEngine& engine)
{
    m_root = &root;
    m_views.clear();
    m_inTree.clear();
    m_constrained.clear();
    std::vector<ui::View*> stack{&root};
    while (!stack.empty()) {
        ui::View* v = stack.back();
        stack.pop_back();
        m_views.push_back(v);
        m_inTree.insert(v);
        const auto& subviews = v->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            stack.push_back(it->get());
    }

    for (ui::View* v : m_views) {
        if (v == &root)
            continue; // the root keeps its frame
        const auto constraints = engine.constraintsOf(*v); // a copy: dropping edits the list
        for (const auto& c : constraints) {
            ui::View* second = nullptr;
            if (c->target() == ViewConstraint::Target::view) {
                auto other = c->secondView();
                if (!other) {
                    engine.uninstall(*c); // its view is gone
                    continue;
                }
                if (!m_inTree.contains(other.get()))
                    continue; // in another tree: waits until they meet
                second = other.get();
            } else if (c->target() == ViewConstraint::Target::superview) {
                second = v->superview().get();
            }
            m_active.push_back({c, v, second});
            m_constrained.insert(v);
        }
    }

    // Variables for the constrained views; a dead view's address reused gets fresh ones.
    for (auto it = m_variables.begin(); it != m_variables.end();)
        it = m_constrained.contains(it->first) ? std::next(it) : m_variables.erase(it);
    for (const ui::View* v : m_constrained) {
        auto it = m_variables.find(v);
        ui::View* view = const_cast<ui::View*>(v);
        if (it != m_variables.end() && it->second.view.lock().get() == v)
            continue;
        m_variables.insert_or_assign(v, ViewVariables{view->weakView(), Variable("left"), Variable("top"),
                                                      Variable("width"), Variable("height")});
    }
}

TreeSolver::Point2 TreeSolver::position(const ui::View& view)
{
    if (isVariable(view)) {
        const ViewVariables& vars = variablesOf(view);
        return {Expression(vars.left), Expression(vars.top)};
    }
    if (&view == m_root)
        return {Expression(view.bounds().origin.x), Expression(view.bounds().origin.y)};
    const Point2& o = origin(*view.superview());
    const ui::Point at = view.frame().origin;
    return {o.first + at.x, o.second + at.y};
}

const TreeSolver::Point2& TreeSolver::origin(const ui::View& view)
{
    if (auto it = m_origins.find(&view); it != m_origins.end())
        return it->second;
    Point2 p = position(view);
    const ui::Point shift = view.bounds().origin;
    p.first -= shift.x;
    p.second -= shift.y;
    return m_origins.emplace(&view, std::move(p)).first->second;
}

Expression TreeSolver::attribute(const ui::View& view, Attribute a)
{
    const bool variable = isVariable(view);
    auto width = [&]() -> Expression { return variable ? Expression(variablesOf(view).width) : Expression(view.frame().size.width); };
    auto height = [&]() -> Expression { return variable ? Expression(variablesOf(view).height) : Expression(view.frame().size.height); };
    switch (a) {
    case Attribute::width: return width();
    case Attribute::height: return height();
    default: break;
    }
    Point2 p = position(view);
    switch (a) {
    case Attribute::left: return std::move(p.first);
    case Attribute::right: return p.first + width();
    case Attribute::centerX: return p.first + width() * 0.5;
    case Attribute::top: return std::move(p.second);
    case Attribute::bottom: return p.second + height();
    case Attribute::centerY: return p.second + height() * 0.5;
    default: return {};
    }
}

Expression TreeSolver::wantedExpression(const ViewConstraint& c, const ui::View& first, const ui::View* second)
{
    Expression lhs = attribute(first, c.attribute());
    if (!second)
        return lhs - c.constant();
    Expression rhs = attribute(*second, c.secondAttribute());
    if (!isSize(c.attribute()) && c.multiplier() != 1.0) {
        // Scale positions in the coordinates of the two views' nearest common ancestor.
        const ui::View* container = commonAncestor(&first, second);
        const Point2& o = origin(container ? *container : *m_root);
        const Expression& shift = isHorizontalPosition(c.attribute()) ? o.first : o.second;
        lhs -= shift;
        rhs -= shift;
    }
    return lhs - rhs * c.multiplier() - c.constant();
}

void TreeSolver::buildWanted()
{
    for (const Active& active : m_active) {
        const ViewConstraint& c = *active.constraint;
        m_wanted.push_back({Key{&c, userConstraint}, active.constraint, active.first,
                            wantedExpression(c, *active.first, active.second).reduced(), c.relation(),
                            Strength::fromPriority(c.priority().value), c.order()});
    }
    std::uint64_t order = kIntrinsicOrder;
    for (ui::View* v : m_views) {
        if (!isVariable(*v))
            continue;
        const ui::Size size = v->intrinsicContentSize();
        const ViewVariables& vars = variablesOf(*v);
        auto wish = [&](int kind, const Variable& variable, double extent, Relation relation, double priority) {
            m_wanted.push_back({Key{v, kind}, nullptr, v, Expression(variable) - extent, relation,
                                Strength::fromPriority(priority), order++});
        };
        if (size.width >= 0) {
            wish(hugWidth, vars.width, size.width, Relation::lessOrEqual, v->contentHuggingPriority(ui::Axis::horizontal));
            wish(resistWidth, vars.width, size.width, Relation::greaterOrEqual,
                 v->contentCompressionResistancePriority(ui::Axis::horizontal));
        }
        if (size.height >= 0) {
            wish(hugHeight, vars.height, size.height, Relation::lessOrEqual, v->contentHuggingPriority(ui::Axis::vertical));
            wish(resistHeight, vars.height, size.height, Relation::greaterOrEqual,
                 v->contentCompressionResistancePriority(ui::Axis::vertical));
        }
    }
}

TreeSolver::Terms TreeSolver::termsOf(const Expression& expression)
{
    Terms terms;
    terms.reserve(expression.terms().size());
    for (const Term& term : expression.terms())
        terms.emplace_back(term.variable.id(), term.coefficient);
    return terms;
}

void TreeSolver::apply()
{
    bool changed = false;
    std::vector<const Wanted*> additions;
    std::vector<const Wanted*> retries;
    std::vector<std::pair<const Wanted*, Installed*>> constants;

    for (const Wanted& w : m_wanted) {
        auto it = m_installed.find(w.key);
        if (it != m_installed.end()) {
            Installed& installed = it->second;
            if (installed.relation == w.relation && installed.strength == w.strength && installed.terms == termsOf(w.expression)) {
                installed.pass = m_pass;
                installed.source = w.source;
                if (installed.constant != w.expression.constant())
                    constants.emplace_back(&w, &installed);
                else if (!installed.constraint)
                    retries.push_back(&w);
                continue;
            }
            if (installed.constraint)
                m_solver.removeConstraint(*installed.constraint);
            m_installed.erase(it);
            changed = true;
        }
        additions.push_back(&w);
    }
    for (auto it = m_installed.begin(); it != m_installed.end();) {
        if (it->second.pass == m_pass) {
            ++it;
            continue;
        }
        if (it->second.constraint)
            m_solver.removeConstraint(*it->second.constraint);
        it = m_installed.erase(it);
        changed = true;
    }

    for (auto [w, installed] : constants) {
        changed = true;
        if (!installed->constraint) {
            m_installed.erase(w->key);
            additions.push_back(w);
            continue;
        }
        try {
            m_solver.setConstant(*installed->constraint, w->expression.constant());
            installed->constant = w->expression.constant();
        } catch (const UnsatisfiableConstraint&) {
            m_solver.removeConstraint(*installed->constraint);
            installed->constraint.reset();
            installed->constant = w->expression.constant();
            logUnsatisfiable(*w);
        }
    }

    // A left-out constraint may fit once others have changed.
    if (changed)
        for (const Wanted* w : retries) {
            m_installed.erase(w->key);
            additions.push_back(w);
        }
    std::sort(additions.begin(), additions.end(), [](const Wanted* a, const Wanted* b) { return a->order < b->order; });
    for (const Wanted* w : additions)
        add(*w);
}

void TreeSolver::add(const Wanted& w)
{
    Installed installed{w.source, std::nullopt, w.relation, w.strength, termsOf(w.expression), w.expression.constant(), m_pass};
    Constraint constraint(w.expression, w.relation, w.strength);
    try {
        m_solver.addConstraint(constraint);
        installed.constraint = std::move(constraint);
    } catch (const UnsatisfiableConstraint&) {
        logUnsatisfiable(w);
    }
    m_installed.insert_or_assign(w.key, std::move(installed));
}

void TreeSolver::logUnsatisfiable(const Wanted& w) const
{
    std::string what;
    if (w.source) {
        what = w.source->description();
    } else {
        const bool width = w.key.kind == hugWidth || w.key.kind == resistWidth;
        const bool hug = w.key.kind == hugWidth || w.key.kind == hugHeight;
        what = w.view->description() + (width ? ".width" : ".height") + (hug ? " <= " : " >= ") +
               std::to_string(-w.expression.constant()) + (hug ? " (content hugging)" : " (compression resistance)");
    }
    foundation::Log::system(std::string(kUnsatisfiableLine) + what);
}

void TreeSolver::writeFrames()
{
    m_solver.updateVariables();
    for (ui::View* v : m_views) {
        if (!isVariable(*v))
            continue;
        const ViewVariables& vars = variablesOf(*v);
        const Point2& o = origin(*v->superview());
        const ui::Rect frame(snap(vars.left.value() - o.first.value()), snap(vars.top.value() - o.second.value()),
                             snap(vars.width.value()), snap(vars.height.value()));
        if (!(frame == v->frame()))
            v->setFrame(frame);
    }
}

} // namespace layout
