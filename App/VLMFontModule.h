#pragma once

#include "Platform/Host/EventEmitter.h"
#include "Platform/Host/Method.h"
#include "Platform/UI/Fonts/FontPickerViewController.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The script module "FontModule": the installed fonts and font families, and the system font
// picker, presented on the Router bean, whose picks reach the scripts as "onSelectFontChange"
// with the PostScript name as a bare text.
//
// Threads: the sync exports run on the script thread, the promise and async exports on the
// module's queue (the host makes one); the picker and its delegate calls on the main thread.
class VLMFontModule : public host::EventEmitter,
                      public ui::FontPickerViewControllerDelegate,
                      public std::enable_shared_from_this<VLMFontModule> {
public:
    static constexpr const char* kModuleName = "FontModule";
    static constexpr const char* kSelectFontChange = "onSelectFontChange";
    static constexpr const char* kNoRouter = "No Router to present the font picker on";

    // The family names, in the system's order.
    static std::vector<std::string> installedFontFamilyName();
    // The font names of each family of the system's list, then of each family of the text
    // engine's list: a family both know gives its names twice.
    static std::vector<std::string> installedFontName();

    // Exports.
    void fontListAsync(host::Resolve resolve, host::Reject reject);
    void fontFamilyListAsync(host::Resolve resolve, host::Reject reject);
    std::vector<std::string> fontFamilyList();
    std::vector<std::string> fontList();
    void showFontPicker();

    std::vector<std::string> supportedEvents() const override { return {kSelectFontChange}; }
    void startObserving() override { m_hasListeners = true; }
    void stopObserving() override { m_hasListeners = false; }
    bool hasListeners() const { return m_hasListeners; }

    void fontPickerViewControllerDidPickFont(ui::FontPickerViewController& picker) override;
    void fontPickerViewControllerDidCancel(ui::FontPickerViewController& picker) override;

private:
    // Main thread: a new families-only picker, presented on the Router bean.
    void _showFontPicker();

    std::atomic<bool> m_hasListeners{false};
};
