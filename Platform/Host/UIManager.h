#pragma once

#include "Platform/Dispatch/Queue.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace ui {
class View;
}

namespace host {

// The host's views by tag, as UI blocks see them: every view the script has created and not
// yet removed (root views are not in it). Main thread only.
using ViewRegistry = std::unordered_map<long, std::shared_ptr<ui::View>>;

class UIManager;
using UIBlock = std::function<void(UIManager& uiManager, const ViewRegistry& viewRegistry)>;

// The host's UI manager: its serial queue runs the view managers' exported methods and the
// script's view operations, and hands UI blocks over to the main thread.
class UIManager {
public:
    virtual ~UIManager() = default;

    // The UI-manager queue (serial); the method queue of every view manager.
    virtual std::shared_ptr<dispatch::Queue> queue() const = 0;

    // On the UI-manager queue. Queues `block`; the blocks queued by one method call run on the
    // main thread, in order, after that call returns, with the registry of views by tag.
    virtual void addUIBlock(UIBlock block) = 0;

    // The view with `tag`, or null. Main thread only.
    virtual std::shared_ptr<ui::View> viewForTag(long tag) const = 0;
};

} // namespace host
