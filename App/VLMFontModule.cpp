/*
 * Implements the font module: registers its exports with the host and builds the font and family
 * lists. It shows the picker on the main thread through the Router bean. Picks become events only
 * while listeners are recorded, and a cancel dismisses the picker.
 */
#include "App/VLMFontModule.h"

#include "App/BeanContainer.h"
#include "App/Router.h"
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Registry.h"
#include "Platform/UI/Fonts/FontFamilies.h"
#include "Platform/UI/Fonts/FontManager.h"

namespace {

// Each entry binds an exported name to a member, and the kind (promise, sync, async) sets how the
// host calls it.
const host::ModuleRegistrar<VLMFontModule> registrar{
    VLMFontModule::kModuleName,
    {
        host::promise("fontListAsync:rejector:", &VLMFontModule::fontListAsync),
        host::promise("fontFamilyListAsync:rejector:", &VLMFontModule::fontFamilyListAsync),
        host::sync("fontFamilyList", &VLMFontModule::fontFamilyList),
        host::sync("fontList", &VLMFontModule::fontList),
        host::async("showFontPicker", &VLMFontModule::showFontPicker),
    }};

void appendFontNames(std::vector<std::string>& names, const std::vector<std::string>& families)
{
    for (const auto& family : families) {
        // Names are appended in family order, so each family's fonts stay together in the list.
        const auto fonts = ui::FontFamilies::fontNamesForFamilyName(family);
        names.insert(names.end(), fonts.begin(), fonts.end());
    }
}

} // namespace

std::vector<std::string> VLMFontModule::installedFontFamilyName()
{
    std::vector<std::string> names;
    const auto families = ui::FontFamilies::familyNames();
    names.insert(names.end(), families.begin(), families.end());
    return names;
}

std::vector<std::string> VLMFontModule::installedFontName()
{
    std::vector<std::string> names;
    appendFontNames(names, ui::FontFamilies::familyNames());
    appendFontNames(names, ui::FontManager::availableFontFamilyNames());
    return names;
}

void VLMFontModule::fontListAsync(host::Resolve resolve, host::Reject)
{
    // This export never rejects: the list is resolved as built, empty if nothing is found.
    resolve(installedFontName());
}

void VLMFontModule::fontFamilyListAsync(host::Resolve resolve, host::Reject)
{
    resolve(installedFontFamilyName());
}

std::vector<std::string> VLMFontModule::fontFamilyList()
{
    return installedFontFamilyName();
}

std::vector<std::string> VLMFontModule::fontList()
{
    return installedFontName();
}

void VLMFontModule::showFontPicker()
{
    // Hops to the main queue and holds the module through shared_from_this, so the module outlives
    // the hop.
    dispatch::mainQueue().async([self = shared_from_this()] { self->_showFontPicker(); });
}

void VLMFontModule::_showFontPicker()
{
    DISPATCH_ASSERT_MAIN();
    ui::FontPickerViewControllerConfiguration configuration;
    configuration.includeFaces = false;
    auto picker = ui::FontPickerViewController::make(configuration);
    // The module itself becomes the picker's delegate, cast to the delegate interface.
    picker->setDelegate(std::static_pointer_cast<ui::FontPickerViewControllerDelegate>(shared_from_this()));
    startObserving(); // the picker's picks are sent whether or not a script listens
    auto router = BeanContainer::sharedInstance().getBean<Router>();
    // Without a Router bean, the picker is built but never shown, and the only trace is the log
    // line.
    if (!router) {
        foundation::Log::system(kNoRouter);
        return;
    }
    router->presentViewController(std::move(picker), true, {});
}

void VLMFontModule::fontPickerViewControllerDidPickFont(ui::FontPickerViewController& picker)
{
    // Picks are dropped while no listener is recorded.
    if (!m_hasListeners)
        return;
    const auto& descriptor = picker.selectedFontDescriptor();
    // With no descriptor, or no PostScript name, the event is sent without a body.
    if (descriptor && descriptor->postscriptName())
        sendEvent(kSelectFontChange, *descriptor->postscriptName());
    else
        sendEvent(kSelectFontChange);
}

void VLMFontModule::fontPickerViewControllerDidCancel(ui::FontPickerViewController& picker)
{
    // The picker dismisses itself on cancel; a pick leaves it on screen.
    picker.dismissViewControllerAnimated(true, {});
}
