/*
 * Creates a temporary bundle directory, writes one blank 10-pixel-high PNG per control icon, 10 to
 * 18 pixels wide in list order, and points the main bundle at it. The destructor clears the bundle
 * path and removes the directory. m_names maps each width back to its icon name, so iconOf can
 * tell which icon a button's first subview shows from the loaded image's pixel width.
 */
#pragma once

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Views/View.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>

namespace viewtest {

// A main bundle whose control icons tell apart by their width: icon i is 10 + i pixels wide.
// Installed for the life of the object.
class IconBundle {
public:
    IconBundle()
    {
        // Together with the process id, this gives each instance its own directory, within one
        // test process and across processes.
        static int counter = 0;
        m_root = std::filesystem::temp_directory_path() /
                 ("control-bar-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_root / "Resources" / "player");
        int width = 10;
        for (const char* name : iconNames) {
            // The names carry the "player/" prefix, so the files land in Resources/player/.
            ui::Image::make(width, 10)->writePNG((m_root / "Resources" / (std::string(name) + ".png")).string());
            m_names[width++] = name;
        }
        foundation::Bundle::setMainPath(m_root.string());
    }
    ~IconBundle()
    {
        foundation::Bundle::setMainPath(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    IconBundle(const IconBundle&) = delete;
    IconBundle& operator=(const IconBundle&) = delete;

    // The icon a button shows ("none" without one).
    std::string iconOf(ui::View& button) const
    {
        // "no icon view" for a button without subviews, "none" when the first subview is not an
        // ImageView or has no image, and "unknown" for a width not written here.
        if (button.subviews().empty())
            return "no icon view";
        auto icon = std::dynamic_pointer_cast<ui::ImageView>(button.subviews().front());
        if (!icon || !icon->image())
            return "none";
        auto it = m_names.find(icon->image()->pixelWidth());
        return it == m_names.end() ? "unknown" : it->second;
    }

    std::filesystem::path root() const { return m_root; }

private:
    static constexpr const char* iconNames[] = {
        "player/play",  "player/pause", "player/fullscreen", "player/fullscreen_exit", "player/caption",
        "player/volume", "player/brightness", "player/close", "player/checkmark",
    };

    std::filesystem::path m_root;
    std::map<int, std::string> m_names;
};

} // namespace viewtest
