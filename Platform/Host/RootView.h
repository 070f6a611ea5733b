#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/UI/Views/View.h"

#include <memory>
#include <string>

namespace host {

class Host;

// The view that shows one application component of a host. It holds the host, so the host
// lives as long as the view. The script's top views are placed in it by their frames, or fill
// it. Main thread only.
class RootView : public ui::View {
public:
    // Runs the component `moduleName` registered by the bundle (AppRegistry.runApplication)
    // with `initialProperties`, as soon as the bundle has loaded.
    static std::shared_ptr<RootView> make(std::shared_ptr<Host> host, std::string moduleName,
                                          foundation::Dictionary initialProperties = foundation::Dictionary::object());
    ~RootView() override;

    const std::shared_ptr<Host>& host() const { return m_host; }
    const std::string& moduleName() const { return m_moduleName; }
    long rootTag() const { return m_rootTag; }

    void layoutSubviews() override;

protected:
    RootView(std::shared_ptr<Host> host, std::string moduleName, foundation::Dictionary initialProperties);
    void build() override;

private:
    std::shared_ptr<Host> m_host;
    std::string m_moduleName;
    foundation::Dictionary m_initialProperties;
    long m_rootTag{0};
};

} // namespace host
