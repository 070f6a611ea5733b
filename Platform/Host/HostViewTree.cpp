/*
 * Each view's record in m_views holds its parent tag, its ordered child tags and an optional
 * frame, while m_registry maps tags to script views only. Root views enter through registerRoot as
 * records with no script view, and that missing view is how the code here tells roots apart: they
 * cannot be updated, removed or adopted as children. applyViewOperations dispatches each operation
 * of a batch, then lays out every root, giving each child its own frame or its parent's bounds, on
 * down the tree. Registering and unregistering a root post the script's run and unmount hooks.
 */
#include "Platform/Host/HostImpl.h"

// The main thread's side of the host: the views by tag, the root views, and the view operations
// that the script's batches apply (create, props, children, removal). Everything here runs on
// the main thread.

#include "Platform/Foundation/Log.h"
#include "Platform/Host/Invalidating.h"
#include "Platform/Host/RootView.h"
#include "Platform/Host/ScriptValue.h"
#include "Platform/Host/ViewManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {
namespace {

// A script value converted by a prop's type label; the error names what failed.
std::optional<foundation::Value> convertByLabel(const std::string& label, const foundation::Value& value, std::string& error)
{
    if (value.is_null())
        return value;
    bool fits = false;
    foundation::Value converted = value;
    // Example: 3 or an unsigned 3 fits as uinteger, and -3 does not.
    if (label == uintegerType) {
        fits = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
        if (fits)
            converted = value.get<std::uint64_t>();
    } else if (label == integerType) {
        // An unsigned value fits only up to the int64 maximum.
        fits = value.is_number_integer()
               && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
        if (fits)
            converted = value.get<std::int64_t>();
    } else if (label == doubleType) {
        // Integers are accepted here too and stored as doubles.
        fits = value.is_number();
        if (fits)
            converted = value.get<double>();
    } else if (label == boolType) {
        fits = value.is_boolean();
    } else if (label == stringType) {
        fits = value.is_string();
    } else if (label == dictionaryType) {
        fits = value.is_object();
    } else if (label == arrayType) {
        fits = value.is_array();
    } else {
        error = "unknown type label " + label;
        return std::nullopt;
    }
    if (!fits) {
        error = "JSON value " + foundation::describe(value) + " cannot be converted to " + label;
        return std::nullopt;
    }
    return converted;
}

// All four keys must be present and finite. {"x":0,"y":0,"width":100} or a NaN width gives none.
std::optional<ui::Rect> parseFrame(const foundation::Value& value)
{
    const auto number = [](const foundation::Value& v, double& out) {
        if (!v.is_number())
            return false;
        out = v.get<double>();
        return std::isfinite(out);
    };
    double x = 0, y = 0, width = 0, height = 0;
    if (value.is_object() && value.contains("x") && value.contains("y") && value.contains("width") && value.contains("height")
        && number(value["x"], x) && number(value["y"], y) && number(value["width"], width) && number(value["height"], height))
        return ui::Rect(x, y, width, height);
    return std::nullopt;
}

std::string viewName(long tag, const std::string& component) { return component + " with tag #" + std::to_string(tag); }

} // namespace

// Returns null only when the root view has gone.
ui::View* HostImpl::ViewRecord::get() const
{
    if (view)
        return view.get();
    // A root view is alive while its record is: it removes the record when it goes.
    auto root = rootView.lock();
    return root.get();
}

long HostImpl::registerRoot(const std::shared_ptr<RootView>& root, const std::string& moduleName,
                            const foundation::Dictionary& initialProperties)
{
    DISPATCH_ASSERT_MAIN();
    // Root tags run 1, 11, 21, and so on. The record holds only a weak root view, so the root is
    // not in m_registry and viewForTag never returns it.
    const long tag = m_nextRootTag;
    m_nextRootTag += 10;
    ViewRecord record;
    record.rootView = root;
    m_views[tag] = std::move(record);
    postScript([this, moduleName, tag, initialProperties] { callHook(m_runHook, {moduleName, tag, initialProperties}); });
    return tag;
}

void HostImpl::unregisterRoot(long rootTag)
{
    DISPATCH_ASSERT_MAIN();
    auto found = m_views.find(rootTag);
    if (found == m_views.end())
        return;
    // A copy, because removeView detaches each child from this very list.
    const std::vector<long> children = found->second.children;
    for (long child : children)
        removeView(child);
    m_views.erase(rootTag);
    postScript([this, rootTag] { callHook(m_unmountHook, {rootTag}); });
}

void HostImpl::layoutRoot(long rootTag)
{
    DISPATCH_ASSERT_MAIN();
    auto found = m_views.find(rootTag);
    if (found != m_views.end())
        layoutChildren(found->second);
}

// The parent's bounds are read once. A child without a frame gets those bounds, and its own
// children are laid out against its bounds in turn. Missing tags and root records are skipped.
void HostImpl::layoutChildren(const ViewRecord& record)
{
    ui::View* parent = record.get();
    if (!parent)
        return;
    const ui::Rect bounds = parent->bounds();
    for (long tag : record.children) {
        auto found = m_views.find(tag);
        if (found == m_views.end() || !found->second.view)
            continue;
        found->second.view->setFrame(found->second.frame.value_or(bounds));
        layoutChildren(found->second);
    }
}

std::shared_ptr<ui::View> HostImpl::viewForTag(long tag) const
{
    auto found = m_registry.find(tag);
    return found == m_registry.end() ? nullptr : found->second;
}

// A missing op becomes an empty string, which is logged as unknown. A tag that is missing or not
// an integer becomes 0.
void HostImpl::applyViewOperations(const foundation::Value& operations)
{
    DISPATCH_ASSERT_MAIN();
    for (const auto& operation : operations) {
        const std::string op = operation.value("op", "");
        const long tag = operation["tag"].is_number_integer() ? operation["tag"].get<long>() : 0;
        if (op == "create")
            createView(tag, operation["component"].is_string() ? operation["component"].get<std::string>() : "", operation["value"]);
        else if (op == "update") {
            auto found = m_views.find(tag);
            if (found == m_views.end() || !found->second.view)
                foundation::Log::hostError("Cannot update: no view with tag #" + std::to_string(tag));
            else
                applyProps(tag, found->second, operation["value"]);
        } else if (op == "children")
            setChildren(tag, operation["value"]);
        else if (op == "remove")
            removeView(tag);
        else
            foundation::Log::hostError("Unknown view operation " + foundation::describe(operation["op"]));
    }
    // Layout runs once per batch, for each root record.
    for (const auto& [tag, record] : m_views)
        if (!record.view)
            layoutChildren(record);
}

void HostImpl::createView(long tag, const std::string& component, const foundation::Value& props)
{
    auto manager = m_components.find(component);
    if (manager == m_components.end()) {
        foundation::Log::hostError("No view manager for the component " + component);
        return;
    }
    // Root tags count too, so a script view can never replace a root record.
    if (m_views.count(tag)) {
        foundation::Log::hostError("A view with tag #" + std::to_string(tag) + " exists already");
        return;
    }
    std::shared_ptr<ui::View> view;
    try {
        view = static_cast<ViewManager&>(*manager->second->instance).view();
    } catch (const std::exception& error) {
        foundation::Log::hostError("View manager of " + component + " failed: " + error.what());
    } catch (...) {
        foundation::Log::hostError("View manager of " + component + " failed: " + script::unknownExceptionText);
    }
    if (!view) {
        foundation::Log::hostError("View manager of " + component + " made no view for tag #" + std::to_string(tag));
        return;
    }
    view->setTag(tag);
    ViewRecord record;
    record.view = view;
    record.manager = manager->second;
    // The record is stored and registered before the props are applied, and a prop failure leaves
    // the view in place.
    auto& stored = m_views[tag] = std::move(record);
    m_registry[tag] = view;
    applyProps(tag, stored, props);
}

void HostImpl::applyProps(long tag, ViewRecord& record, const foundation::Value& props)
{
    if (!props.is_object()) {
        foundation::Log::hostError("Props of " + viewName(tag, *record.manager->moduleClass.componentName) + " are not a dictionary");
        return;
    }
    // Each prop is applied on its own, so one bad prop does not stop the rest.
    for (const auto& [name, value] : props.items())
        applyProp(tag, record, name, value);
}

void HostImpl::applyProp(long tag, ViewRecord& record, const std::string& name, const foundation::Value& value)
{
    const std::string& component = *record.manager->moduleClass.componentName;
    // The host keeps the frame itself instead of passing it to the manager. Null clears it, so the
    // next layout uses the parent's bounds; a valid frame is stored and applied at once; an
    // invalid one is logged and the old frame kept.
    if (name == "frame") {
        if (value.is_null()) {
            record.frame.reset();
        } else if (auto frame = parseFrame(value)) {
            record.frame = frame;
            record.view->setFrame(*frame);
        } else {
            foundation::Log::hostError("Invalid frame of " + viewName(tag, component) + ": " + foundation::describe(value));
        }
        return;
    }
    const auto& props = record.manager->moduleClass.props;
    auto prop = std::find_if(props.begin(), props.end(), [&](const Prop& p) { return p.name == name; });
    if (prop == props.end()) {
        foundation::Log::hostError("Unknown prop '" + name + "' of " + viewName(tag, component));
        return;
    }
    const std::string failure = "Error setting prop '" + name + "' of " + viewName(tag, component) + ": ";
    try {
        // A custom prop gets nullopt for null.
        if (prop->custom) {
            if (prop->setCustom)
                prop->setCustom(*record.view, value.is_null() ? std::nullopt : std::optional<foundation::Value>(value));
        } else if (prop->typeLabel == directEventType) {
            if (!value.is_null() && !value.is_boolean()) {
                foundation::Log::hostError(failure + "JSON value " + foundation::describe(value) + " cannot be converted to " + directEventType);
                return;
            }
            DirectEventBlock sender;
            if (value.is_boolean() && value.get<bool>())
                sender = [gate = m_gate, tag, name](const foundation::Dictionary& body) {
                    gate->with([&](HostImpl& impl) { impl.dispatchViewEvent(tag, name, body); });
                };
            if (prop->setEvent)
                prop->setEvent(*record.view, std::move(sender));
        } else {
            std::string error;
            auto converted = convertByLabel(prop->typeLabel, value, error);
            if (!converted) {
                foundation::Log::hostError(failure + error);
                return;
            }
            if (prop->set)
                prop->set(*record.view, *converted);
        }
    } catch (const std::exception& error) {
        foundation::Log::hostError(failure + error.what());
    } catch (...) {
        foundation::Log::hostError(failure + script::unknownExceptionText);
    }
}

// The parent may be a root or a script view, while each child has to be an existing script view.
// Bad children are logged and skipped, and the others are kept.
void HostImpl::setChildren(long tag, const foundation::Value& children)
{
    auto found = m_views.find(tag);
    ui::View* parentView = found == m_views.end() ? nullptr : found->second.get();
    if (!parentView || !children.is_array()) {
        foundation::Log::hostError("Cannot set children: no view with tag #" + std::to_string(tag));
        return;
    }
    std::vector<long> list;
    for (const auto& child : children) {
        const long childTag = child.is_number_integer() ? child.get<long>() : 0;
        auto c = m_views.find(childTag);
        if (c == m_views.end() || !c->second.view) {
            foundation::Log::hostError("Cannot add child #" + std::to_string(childTag) + " to #" + std::to_string(tag) + ": no such view");
            continue;
        }
        // A view cannot go into itself or below itself.
        bool cycle = false;
        // The walk goes up from the parent through the parent links. Example: with 2 inside 1,
        // setChildren(2, [1]) visits 2 and then 1, which matches the child, so it is refused.
        for (long up = tag; up && !cycle; up = m_views.count(up) ? m_views[up].parent : 0)
            cycle = up == childTag;
        if (cycle || std::find(list.begin(), list.end(), childTag) != list.end()) {
            foundation::Log::hostError("Cannot add child #" + std::to_string(childTag) + " to #" + std::to_string(tag) + ": it would hold itself");
            continue;
        }
        list.push_back(childTag);
    }
    ViewRecord& parent = m_views[tag];
    // An old child left out of the new list is unparented only if it still points at this parent.
    for (long old : parent.children) {
        if (std::find(list.begin(), list.end(), old) != list.end())
            continue;
        auto c = m_views.find(old);
        if (c != m_views.end() && c->second.parent == tag) {
            c->second.parent = 0;
            c->second.view->removeFromSuperview();
        }
    }
    // A child held by another parent leaves that parent's list first. Every child, old or new, is
    // added again in list order.
    for (long childTag : list) {
        ViewRecord& child = m_views[childTag];
        if (child.parent && child.parent != tag)
            detach(childTag);
        child.parent = tag;
        parentView->addSubview(child.view);
    }
    parent.children = std::move(list);
}

// The parent's children list loses the tag, and the view leaves its superview; the record stays in
// m_views.
void HostImpl::detach(long tag)
{
    ViewRecord& record = m_views[tag];
    auto parent = m_views.find(record.parent);
    if (parent != m_views.end()) {
        auto& siblings = parent->second.children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), tag), siblings.end());
    }
    record.parent = 0;
    if (record.view)
        record.view->removeFromSuperview();
}

// Root records have no view and are refused. Only the top view is detached; its descendants are
// found through the children lists and erased without detaching.
void HostImpl::removeView(long tag)
{
    auto found = m_views.find(tag);
    if (found == m_views.end() || !found->second.view) {
        foundation::Log::hostError("Cannot remove: no view with tag #" + std::to_string(tag));
        return;
    }
    detach(tag);
    // The view and everything below it leave the registry, then are told.
    std::vector<std::shared_ptr<ui::View>> removed;
    std::vector<long> pending{tag};
    while (!pending.empty()) {
        const long next = pending.back();
        pending.pop_back();
        auto record = m_views.find(next);
        if (record == m_views.end())
            continue;
        pending.insert(pending.end(), record->second.children.begin(), record->second.children.end());
        removed.push_back(record->second.view);
        m_registry.erase(next);
        m_views.erase(record);
    }
    // Invalidation comes after all the erasures, so each view is told only once the whole subtree
    // is out of m_views and the registry.
    for (const auto& view : removed)
        if (auto* invalidating = dynamic_cast<Invalidating*>(view.get()))
            invalidating->invalidate();
}

} // namespace host
