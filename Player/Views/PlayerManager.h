#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Host/ViewManager.h"
#include "Platform/UI/Graphics/Color.h"

#include <memory>
#include <optional>
#include <string_view>

class PlayerView;

// The view manager of the script component "PlayerView". Registered with the host at static
// initialisation; keeps no state. The factory and the prop setters run on the main thread,
// `stop` on the UI-manager queue.
class PlayerManager : public host::ViewManager {
public:
    static constexpr const char* kComponentName = "PlayerView";
    static constexpr const char* kNoViewLine = "Cannot find NativeView with tag #";
    static constexpr const char* kSourcesLine = "sources ";

    // A new PlayerView (with its engine) on a clear background.
    std::shared_ptr<ui::View> view() override;

    // Queues a UI block that stops the engine of the PlayerView with `tag`, or logs that there
    // is none. Returns once the block is queued.
    void stop(long tag);

    // The text as one unsigned 64-bit hexadecimal number (leading white space, sign and "0x"
    // accepted, the longest digit run read, too large saturates to all ones); its low 24 bits
    // as RRGGBB, opaque.
    static ui::Color colorFromHexText(std::string_view text);

    // The custom prop setters; a null value arrives as none.
    static void setBgcolor(const std::optional<foundation::Value>& value, PlayerView& view);
    static void setUrl(const std::optional<foundation::Value>& value, PlayerView& view);
    static void setTitle(const std::optional<foundation::Value>& value, PlayerView& view);
    static void setOption(const std::optional<foundation::Value>& value, PlayerView& view);
    static void setSource(const std::optional<foundation::Value>& value, PlayerView& view);
};
