/*
 * Solves the layout of one view tree per pass. It lists the tree breadth first into slots and
 * turns each view constraint on a non-root view, and each intrinsic-size wish, into a linear form
 * over per-view variables. It then diffs these by key against what the solver already holds, so
 * only changed constraints are removed, re-added or given a new constant. Views without variables
 * enter as constants taken from their current frames. solve runs collect, buildWanted, apply and
 * writeFrames in that order; m_active and m_wanted last one pass, while m_installed, m_variables
 * and the solver persist across passes.
 */
#include "Platform/Layout/TreeSolver.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Layout/ConstraintEngine.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace layout {

namespace {

constexpr std::string_view kUnsatisfiableLine = "layout: cannot satisfy required constraint, leaving it out: ";

// Intrinsic-size constraint kinds.
enum Kind { userConstraint = 0, hugWidth = 1, resistWidth = 2, hugHeight = 3, resistHeight = 4 };
// Intrinsic wishes take orders counting up from 2^62, so when additions are sorted they follow
// every user constraint whose order is below that.
constexpr std::uint64_t kIntrinsicOrder = std::uint64_t(1) << 62;

constexpr std::string_view kRestartLine = "layout: solver failed, solving the tree afresh: ";
constexpr std::string_view kGiveUpLine = "layout: solver failed again, frames left as they were in the tree of ";

// NaN counts as equal to NaN, so a constant that stays NaN is not seen as a change on every pass.
bool sameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whole numbers stay whole despite rounding in the tableau.
double snap(double value)
{
    // Rounds to the nearest whole number only within 1e-7, so 11.99999998 becomes 12 while 12.0003
    // is kept; adding 0.0 turns a -0.0 result into +0.0.
    const double whole = std::round(value);
    return std::abs(value - whole) < 1e-7 ? whole + 0.0 : value;
}

} // namespace

// -- forms -----------------------------------------------------------------------------------

void TreeSolver::Form::add(const Variable* variable, double coefficient)
{
    // A variable already in the form has its coefficient summed, so x − x leaves a zero
    // coefficient that expression(), sameShape and add then skip.
    for (int i = 0; i < count; ++i)
        if (variables[i] == variable) {
            coefficients[i] += coefficient;
            return;
        }
    // The form has a fixed capacity; this throws std::logic_error rather than SolverError, so
    // solve's recovery does not catch it.
    if (count == capacity)
        throw std::logic_error("layout: too many variables in one constraint");
    variables[count] = variable;
    coefficients[count] = coefficient;
    ++count;
}

// Adds every term and the constant of other, each scaled by factor.
void TreeSolver::Form::add(const Form& other, double factor)
{
    for (int i = 0; i < other.count; ++i)
        add(other.variables[i], other.coefficients[i] * factor);
    constant += other.constant * factor;
}

bool TreeSolver::Form::isFinite() const
{
    if (!std::isfinite(constant))
        return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(coefficients[i]))
            return false;
    return true;
}

// Reads the variables' current values, so it is meaningful only after the solver has updated them.
double TreeSolver::Form::value() const
{
    double sum = constant;
    for (int i = 0; i < count; ++i)
        sum += coefficients[i] * variables[i]->value();
    return sum;
}

Expression TreeSolver::Form::expression() const
{
    std::vector<Term> terms;
    for (int i = 0; i < count; ++i)
        if (coefficients[i] != 0.0)
            terms.push_back({*variables[i], coefficients[i]});
    return {std::move(terms), constant};
}

// Compares relation, strength and the non-zero terms in their stored order, but not the constant,
// so a changed constant can go through setConstant instead of removal. Terms built in a different
// order count as a different shape.
bool TreeSolver::Installed::sameShape(const Wanted& w) const
{
    if (relation != w.relation || strength != w.strength)
        return false;
    int n = 0;
    for (int i = 0; i < w.form.count; ++i) {
        if (w.form.coefficients[i] == 0.0)
            continue;
        if (n >= terms.count || terms.items[n].first != w.form.variables[i]->id() ||
            terms.items[n].second != w.form.coefficients[i])
            return false;
        ++n;
    }
    return n == terms.count;
}

// -- one pass --------------------------------------------------------------------------------

void TreeSolver::solve(ui::View& root, ConstraintEngine& engine)
{
    // The pass number stamps each installed entry still wanted; apply removes entries left
    // unstamped.
    ++m_pass;
    collect(root, engine);
    buildWanted();
    try {
        apply();
    } catch (const SolverError& error) {
        // Numerical trouble: start this tree over rather than fail the layout pass.
        foundation::Log::system(std::string(kRestartLine) + error.what());
        m_solver.reset();
        m_installed.clear();
        try {
            apply();
        } catch (const SolverError& again) {
            foundation::Log::system(std::string(kGiveUpLine) + root.description() + ": " + again.what());
            m_solver.reset();
            m_installed.clear();
            m_active.clear();
            m_wanted.clear();
            return; // frames stay as they are
        }
    }
    writeFrames();
    m_active.clear();
    m_wanted.clear();
}

// Binary search over m_index, which is sorted by view address; -1 means the view is not in this
// tree.
int TreeSolver::slotOf(const ui::View* view) const
{
    auto it = std::lower_bound(m_index.begin(), m_index.end(), view,
                               [](const std::pair<const ui::View*, int>& entry, const ui::View* v) { return entry.first < v; });
    return it != m_index.end() && it->first == view ? it->second : -1;
}

void TreeSolver::collect(ui::View& root, ConstraintEngine& engine)
{
    m_slots.clear();
    m_index.clear();
    auto slot = [](ui::View* view, int parent) {
        Slot s;
        s.view = view;
        s.parent = parent;
        return s;
    };
    m_slots.push_back(slot(&root, -1));
    // m_slots grows while it is walked, and each child lands after its parent, so a parent's slot
    // index is always smaller than its children's.
    for (std::size_t i = 0; i < m_slots.size(); ++i) { // breadth first: parents before children
        for (const auto& sub : m_slots[i].view->subviews())
            m_slots.push_back(slot(sub.get(), int(i)));
    }
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        m_index.emplace_back(m_slots[i].view, int(i));
    std::sort(m_index.begin(), m_index.end());

    m_dropped.clear();
    // Starts at 1, so constraints on the root are never collected and the root never gets
    // variables.
    for (std::size_t i = 1; i < m_slots.size(); ++i) { // the root keeps its frame
        ui::View* v = m_slots[i].view;
        for (const auto& c : engine.constraintsOf(*v)) {
            // second stays -1 for any target other than a view or the superview; wantedForm then
            // compares the first attribute with the constant alone.
            int second = -1;
            if (c->target() == ViewConstraint::Target::view) {
                auto other = c->secondView();
                if (!other) {
                    m_dropped.push_back(c.get()); // its view is gone
                    continue;
                }
                second = slotOf(other.get());
                if (second < 0)
                    continue; // in another tree: waits until they meet
            } else if (c->target() == ViewConstraint::Target::superview) {
                second = m_slots[i].parent;
            }
            m_active.push_back({c.get(), int(i), second});
        }
    }
    // Uninstalls only after the walk; afterwards every active entry whose constraint reports not
    // installed is dropped, not just the dropped ones.
    for (ViewConstraint* c : m_dropped)
        engine.uninstall(*c);
    if (!m_dropped.empty())
        std::erase_if(m_active, [&](const Active& a) { return !a.constraint->isInstalled(); });

    // Variables for the constrained views; a dead view's address reused gets fresh ones.
    for (const Active& a : m_active)
        m_slots[a.first].constrained = true;
    // Keeps a view's variables only while it is in the tree and constrained, and while its weak
    // reference still resolves to the same address, so a new view at a freed address does not
    // inherit old values.
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        const int slot = slotOf(it->first);
        const bool keep = slot >= 0 && m_slots[slot].constrained && it->second.view.lock().get() == it->first;
        it = keep ? std::next(it) : m_variables.erase(it);
    }
    for (Slot& slot : m_slots) {
        if (!slot.constrained)
            continue;
        auto it = m_variables.find(slot.view);
        if (it == m_variables.end())
            it = m_variables.emplace(slot.view, ViewVariables{slot.view->weakView()}).first;
        slot.variables = &it->second;
    }
}

// A view with variables gives its left or top variable. The root without them gives its bounds
// origin, and other views give the parent's origin plus their frame origin, so all positions share
// the root's bounds coordinates.
TreeSolver::Form TreeSolver::position(int slot, bool horizontal)
{
    const Slot& s = m_slots[slot];
    if (s.variables)
        return Form(horizontal ? s.variables->left : s.variables->top);
    if (s.parent < 0)
        return Form(horizontal ? s.view->bounds().origin.x : s.view->bounds().origin.y);
    const Slot& o = origin(s.parent);
    const ui::Point at = m_slots[slot].view->frame().origin;
    Form p = horizontal ? o.originX : o.originY;
    p.constant += horizontal ? at.x : at.y;
    return p;
}

const TreeSolver::Slot& TreeSolver::origin(int slot)
{
    // Memoised per slot. The origin is the view's position minus its bounds origin: with frame y
    // 20 and bounds y 5 it is parent origin + 15, and for the root it is 0. It holds variables
    // when the view has them.
    if (!m_slots[slot].originKnown) {
        Form x = position(slot, true);
        Form y = position(slot, false);
        Slot& s = m_slots[slot];
        const ui::Point shift = s.view->bounds().origin;
        x.constant -= shift.x;
        y.constant -= shift.y;
        s.originX = x;
        s.originY = y;
        s.originKnown = true;
    }
    return m_slots[slot];
}

// right and bottom add the full size to the position, and the centres add half, so centerX is left
// + 0.5·width; views without variables use their frame size as a constant.
TreeSolver::Form TreeSolver::attribute(int slot, Attribute a)
{
    const Slot& s = m_slots[slot];
    const ViewVariables* vars = s.variables;
    auto width = [&]() -> Form { return vars ? Form(vars->width) : Form(s.view->frame().size.width); };
    auto height = [&]() -> Form { return vars ? Form(vars->height) : Form(s.view->frame().size.height); };
    if (a == Attribute::width)
        return width();
    if (a == Attribute::height)
        return height();
    Form f = position(slot, isHorizontalPosition(a));
    switch (a) {
    case Attribute::right: f.add(width(), 1.0); break;
    case Attribute::centerX: f.add(width(), 0.5); break;
    case Attribute::bottom: f.add(height(), 1.0); break;
    case Attribute::centerY: f.add(height(), 0.5); break;
    default: break;
    }
    return f;
}

// Walks both ancestor chains, which costs depth² steps; within one tree the root always matches,
// and 0 is the fallback.
int TreeSolver::commonAncestor(int a, int b) const
{
    for (int x = a; x >= 0; x = m_slots[x].parent)
        for (int y = b; y >= 0; y = m_slots[y].parent)
            if (x == y)
                return x;
    return 0;
}

// Builds first − m·second − c, which the solver relates to 0.
TreeSolver::Form TreeSolver::wantedForm(const ViewConstraint& c, int first, int second)
{
    Form form = attribute(first, c.attribute());
    if (second < 0) {
        form.constant -= c.constant();
        return form;
    }
    const Form rhs = attribute(second, c.secondAttribute());
    form.add(rhs, -c.multiplier());
    form.constant -= c.constant();
    // Rewriting (first − o) = m(second − o) + c gives first − m·second − c + (m − 1)·o; with m = 2
    // and o = 100 this means first = 2·second − 100 + c. Sizes need no shift.
    if (!isSize(c.attribute()) && c.multiplier() != 1.0) {
        // Positions scale in the coordinates of the two views' nearest common ancestor:
        // (first - o) = m × (second - o) + c.
        const Slot& o = origin(commonAncestor(first, second));
        form.add(isHorizontalPosition(c.attribute()) ? o.originX : o.originY, c.multiplier() - 1.0);
    }
    return form;
}

void TreeSolver::buildWanted()
{
    for (const Active& a : m_active) {
        const ViewConstraint& c = *a.constraint;
        // User constraints are keyed by the constraint's address with kind 0.
        m_wanted.push_back({Key{&c, userConstraint}, a.constraint, m_slots[a.first].view, wantedForm(c, a.first, a.second),
                            c.relation(), Strength::fromPriority(c.priority().value), c.order()});
    }
    std::uint64_t order = kIntrinsicOrder;
    for (const Slot& s : m_slots) {
        if (!s.variables)
            continue;
        const ui::View* v = s.view;
        const ui::Size size = v->intrinsicContentSize();
        // Each wish is variable − extent relation 0: hugging keeps the size at or below the
        // intrinsic size, resistance keeps it at or above it. Keyed by view and kind, a view gets
        // up to four wishes.
        auto wish = [&](int kind, const Variable& variable, double extent, Relation relation, double priority) {
            Form form(variable);
            form.constant = -extent;
            m_wanted.push_back({Key{v, kind}, nullptr, v, form, relation, Strength::fromPriority(priority), order++});
        };
        // A negative intrinsic extent means no wish on that axis.
        if (size.width >= 0) {
            wish(hugWidth, s.variables->width, size.width, Relation::lessOrEqual, v->contentHuggingPriority(ui::Axis::horizontal));
            wish(resistWidth, s.variables->width, size.width, Relation::greaterOrEqual,
                 v->contentCompressionResistancePriority(ui::Axis::horizontal));
        }
        if (size.height >= 0) {
            wish(hugHeight, s.variables->height, size.height, Relation::lessOrEqual, v->contentHuggingPriority(ui::Axis::vertical));
            wish(resistHeight, s.variables->height, size.height, Relation::greaterOrEqual,
                 v->contentCompressionResistancePriority(ui::Axis::vertical));
        }
    }
}

void TreeSolver::apply()
{
    bool changed = false;
    std::vector<const Wanted*> additions;
    std::vector<const Wanted*> retries;
    std::vector<std::pair<const Wanted*, Installed*>> constants;
    m_installed.reserve(m_wanted.size());

    // Three-way diff. The same shape and constant only restamps, and a left-out entry waits in
    // retries. The same shape with a new constant goes to constants. Any other shape is removed
    // and added again.
    for (const Wanted& w : m_wanted) {
        auto it = m_installed.find(w.key);
        if (it != m_installed.end()) {
            Installed& installed = it->second;
            if (installed.sameShape(w)) {
                installed.pass = m_pass;
                if (!sameValue(installed.constant, w.form.constant))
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

    // A left-out entry or a non-finite constant is added from scratch, where add logs it as left
    // out. When setConstant is refused, the constraint is removed but the new constant is
    // recorded, so the next pass with the same value treats it as a retry.
    for (auto [w, installed] : constants) {
        changed = true;
        if (!installed->constraint || !std::isfinite(w->form.constant)) {
            if (installed->constraint)
                m_solver.removeConstraint(*installed->constraint);
            m_installed.erase(w->key);
            additions.push_back(w);
            continue;
        }
        try {
            m_solver.setConstant(*installed->constraint, w->form.constant);
            installed->constant = w->form.constant;
        } catch (const UnsatisfiableConstraint&) {
            m_solver.removeConstraint(*installed->constraint);
            installed->constraint.reset();
            installed->constant = w->form.constant;
            logUnsatisfiable(*w);
        }
    }

    // A left-out constraint may fit once others have changed.
    if (changed)
        for (const Wanted* w : retries) {
            m_installed.erase(w->key);
            additions.push_back(w);
        }
    // Additions enter in order of creation, user constraints before intrinsic wishes.
    std::sort(additions.begin(), additions.end(), [](const Wanted* a, const Wanted* b) { return a->order < b->order; });
    for (const Wanted* w : additions)
        add(*w);
}

// Records the shape even when the constraint is left out, marked by an empty constraint, so an
// unchanged wish is not re-added on the next pass.
void TreeSolver::add(const Wanted& w)
{
    Installed installed;
    // Holding the source through shared_from_this keeps it alive for as long as the entry is
    // installed.
    installed.source = w.source ? w.source->shared_from_this() : nullptr;
    installed.relation = w.relation;
    installed.strength = w.strength;
    for (int i = 0; i < w.form.count; ++i)
        if (w.form.coefficients[i] != 0.0)
            installed.terms.items[installed.terms.count++] = {w.form.variables[i]->id(), w.form.coefficients[i]};
    installed.constant = w.form.constant;
    installed.pass = m_pass;
    if (!w.form.isFinite()) { // a frame or size that is not a number: left out, like a conflict
        logUnsatisfiable(w);
        m_installed.insert_or_assign(w.key, std::move(installed));
        return;
    }
    Constraint constraint(w.form.expression(), w.relation, w.strength);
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
        // Intrinsic wishes have no source, so the text is rebuilt from the key: the extent is the
        // negated constant, for example "….width <= 120 (content hugging)".
        const bool width = w.key.kind == hugWidth || w.key.kind == resistWidth;
        const bool hug = w.key.kind == hugWidth || w.key.kind == hugHeight;
        what = w.view->description() + (width ? ".width" : ".height") + (hug ? " <= " : " >= ") +
               std::to_string(-w.form.constant) + (hug ? " (content hugging)" : " (compression resistance)");
    }
    foundation::Log::system(std::string(kUnsatisfiableLine) + what);
}

void TreeSolver::writeFrames()
{
    // Only views with variables are written, and the root never has any, so s.parent is always a
    // valid slot here. The frame is the position minus the parent's origin, expressed in the
    // parent's bounds coordinates.
    m_solver.updateVariables();
    for (const Slot& s : m_slots) {
        if (!s.variables)
            continue;
        const Slot& o = origin(s.parent);
        const ViewVariables& vars = *s.variables;
        const ui::Rect frame(snap(vars.left.value() - o.originX.value()), snap(vars.top.value() - o.originY.value()),
                             snap(vars.width.value()), snap(vars.height.value()));
        // setFrame is called only when the snapped frame differs from the current one.
        if (!(frame == s.view->frame()))
            s.view->setFrame(frame);
    }
}

} // namespace layout
