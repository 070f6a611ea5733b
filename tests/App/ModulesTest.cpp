/*
 * Tests the script-facing native modules through apptest::ScriptFixture: each test starts a small
 * script whose NativeModules.Probe.report calls are collected by Reports and awaited with
 * waitForReports, then compares them with values computed here. Font lists are checked against
 * fontconfig's answers, read directly. The font picker needs a Router bean, which showRouter
 * registers on a visible window. Status bar height, window size and the screen switch are read
 * against windows the test creates. The fixture resets the Router beans, the application and the
 * main screen on construction and destruction, and drops its window before that final reset.
 */
#include "AppTestSupport.h"

#include "App/BeanContainer.h"
#include "App/Router.h"
#include "App/RouterNavigationController.h"
#include "App/VLMFontModule.h"
#include "App/VLMScreen.h"
#include "App/VLMUIModule.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Controllers/WindowScene.h"
#include "Platform/UI/Fonts/FontPickerViewController.h"
#include "Platform/UI/Graphics/Screen.h"

#include <fontconfig/fontconfig.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using apptest::Reports;
using ::testing::ElementsAre;

namespace {

// fontconfig's own answers, read here apart from the platform's font classes.
std::vector<std::string> fontconfigStrings(FcPattern* pattern, const char* object, bool allValues)
{
    // FC_FAMILYLANG is requested alongside the object so that the index of a font's English name
    // can be found.
    FcObjectSet* objects = FcObjectSetBuild(object, FC_FAMILYLANG, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    // A set sorts the names and drops duplicates, so the returned vector is sorted and contains
    // each name once.
    std::set<std::string> names;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* value = nullptr;
        // In single-name mode each font contributes one value, the one at the index where its
        // family language list says "en", or index 0 when there is none.
        if (!allValues) {
            // The English name when the font has one, else its first.
            int chosen = 0;
            FcChar8* lang = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILYLANG, n, &lang) == FcResultMatch; ++n) {
                if (std::string(reinterpret_cast<char*>(lang)) == "en") {
                    chosen = n;
                    break;
                }
            }
            if (FcPatternGetString(fonts->fonts[i], object, chosen, &value) == FcResultMatch)
                names.insert(reinterpret_cast<char*>(value));
            continue;
        }
        // In all-values mode every value the font has for the object is added.
        for (int n = 0; FcPatternGetString(fonts->fonts[i], object, n, &value) == FcResultMatch; ++n)
            names.insert(reinterpret_cast<char*>(value));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    return {names.begin(), names.end()};
}

std::vector<std::string> fontconfigFamilies(bool allNames)
{
    // An empty pattern matches every installed font.
    FcPattern* all = FcPatternCreate();
    auto families = fontconfigStrings(all, FC_FAMILY, allNames);
    FcPatternDestroy(all);
    return families;
}

std::vector<std::string> fontconfigPostscriptNames(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // All PostScript names of the fonts whose family is `family`.
    auto names = fontconfigStrings(pattern, FC_POSTSCRIPT_NAME, true);
    FcPatternDestroy(pattern);
    return names;
}

foundation::Value texts(const std::vector<std::string>& list)
{
    // Wraps the list as a script value so that it compares directly with a report.
    return foundation::Value(list);
}

class ModulesTest : public apptest::ScriptFixture {
protected:
    ModulesTest() { reset(); }
    ~ModulesTest() override
    {
        m_window.reset();
        reset();
    }
    static void reset()
    {
        BeanContainer::sharedInstance().removeAllBeans<Router>();
        ui::Application::shared().reset();
        ui::Screen::main().reset();
    }

    // A visible window whose navigation root is the Router bean, as at launch.
    std::shared_ptr<RouterNavigationController> showRouter()
    {
        m_window = ui::Window::make(ui::Screen::main().bounds());
        auto navigation = RouterNavigationController::make(ui::ViewController::make());
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        BeanContainer::sharedInstance().setBean<Router>(navigation);
        return navigation;
    }
    std::shared_ptr<VLMFontModule> fontModule() const
    {
        return std::dynamic_pointer_cast<VLMFontModule>(m_host->moduleForName("FontModule"));
    }
    static std::shared_ptr<ui::FontPickerViewController> presentedPicker(const std::shared_ptr<ui::ViewController>& on)
    {
        return std::dynamic_pointer_cast<ui::FontPickerViewController>(on->presentedViewController());
    }

    std::shared_ptr<ui::Window> m_window;
};

} // namespace

TEST_F(ModulesTest, FontListsAreFontconfigsFamiliesAndTheirFontsOfBothPasses)
{
    const auto families = fontconfigFamilies(false);
    ASSERT_FALSE(families.empty());
    std::vector<std::string> fonts;
    // Built in the order fontList is expected to return: the PostScript names for the single-name
    // family list first, then those for the list of all family names.
    for (const bool allNames : {false, true}) {
        for (const auto& family : fontconfigFamilies(allNames)) {
            const auto names = fontconfigPostscriptNames(family);
            fonts.insert(fonts.end(), names.begin(), names.end());
        }
    }

    start(R"(
      AppRegistry.registerComponent('Test', () => () => {
        const m = NativeModules.FontModule;
        NativeModules.Probe.report(m.fontFamilyList());
        NativeModules.Probe.report(m.fontList());
        m.fontFamilyListAsync().then(list => NativeModules.Probe.report(list), e => NativeModules.Probe.report('rejected'));
        m.fontListAsync().then(list => NativeModules.Probe.report(list), e => NativeModules.Probe.report('rejected'));
      });
    )");
    ASSERT_TRUE(waitForReports(4));
    const auto reports = Reports::shared().all();
    // The synchronous and promise-based calls must give the same two lists.
    EXPECT_EQ(reports[0], texts(families));
    EXPECT_EQ(reports[1], texts(fonts)) << "every name of a family both lists know comes twice";
    EXPECT_EQ(reports[2], texts(families));
    EXPECT_EQ(reports[3], texts(fonts));
    EXPECT_GT(fonts.size(), families.size());
}

TEST_F(ModulesTest, PicksReachTheScriptListenerAsBareTextsUntilCancel)
{
    auto navigation = showRouter();
    start(R"(
      AppRegistry.registerComponent('Test', () => () => {
        new NativeEventEmitter(NativeModules.FontModule).addListener('onSelectFontChange',
          name => NativeModules.Probe.report([typeof name, name]));
        NativeModules.FontModule.showFontPicker();
        NativeModules.Probe.report('shown');
      });
    )");
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return presentedPicker(navigation) != nullptr; }, 5.0));
    auto picker = presentedPicker(navigation);
    // The picker is configured to offer families only, without faces.
    EXPECT_FALSE(picker->configuration().includeFaces) << "families only";

    ASSERT_TRUE(picker->pick("DejaVu Sans"));
    ASSERT_TRUE(picker->pick("DejaVu Serif"));
    ASSERT_TRUE(waitForReports(3));
    EXPECT_THAT(Reports::shared().all(),
                ElementsAre("shown", foundation::Value::array({"string", "DejaVuSans"}),
                            foundation::Value::array({"string", "DejaVuSerif"})));
    EXPECT_EQ(presentedPicker(navigation), picker) << "a pick does not dismiss the picker";

    picker->cancel();
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !navigation->presentedViewController(); }, 5.0));
    // Runs the loop for a further 0.1 s so that an event sent late would still be counted.
    dispatch::RunLoop::main().runFor(0.1);
    EXPECT_EQ(Reports::shared().all().size(), 3u) << "cancelling sends nothing";
}

TEST_F(ModulesTest, ListenerHooksAndOpeningThePickerSetHasListeners)
{
    auto navigation = showRouter();
    start(R"(
      AppRegistry.registerComponent('Test', () => () => {
        const subscription = new NativeEventEmitter(NativeModules.FontModule).addListener('onSelectFontChange', n => {});
        NativeModules.Probe.report('added');
        globalThis.removeListener = () => { subscription.remove(); NativeModules.Probe.report('removed'); };
      });
    )");
    ASSERT_TRUE(waitForReports(1));
    auto module = fontModule();
    ASSERT_NE(module, nullptr);
    // Adding a script listener sets the flag; removing it, below, clears it again.
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return module->hasListeners(); }, 5.0));

    m_host->evaluateScript("removeListener();", "remove.js");
    ASSERT_TRUE(waitForReports(2));
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !module->hasListeners(); }, 5.0));

    m_host->evaluateScript("NativeModules.FontModule.showFontPicker();", "open.js");
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return presentedPicker(navigation) != nullptr; }, 5.0));
    EXPECT_TRUE(module->hasListeners()) << "opening the picker sets it although no script listens";
}

TEST_F(ModulesTest, WithoutARouterThePickerIsNotShownAndThatIsLogged)
{
    start("AppRegistry.registerComponent('Test', () => () => NativeModules.FontModule.showFontPicker());");
    // Without a Router bean the module logs kNoRouter instead of presenting the picker.
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return m_log.contains(VLMFontModule::kNoRouter); }, 5.0));
}

TEST_F(ModulesTest, StatusBarHeightFollowsTheWindowAndTheStatusBar)
{
    start(R"(
      AppRegistry.registerComponent('Test', () => () => {
        globalThis.height = () => NativeModules.Probe.report(NativeModules.UIModule.statusBarHeight());
        height();
      });
    )");
    ASSERT_TRUE(waitForReports(1));
    // Before this window exists the script reads 0; the window's status bar manager then supplies
    // 54.
    m_window = ui::Window::make(ui::Screen::main().bounds());
    m_window->windowScene()->statusBarManager()->setStatusBarHeight(54);
    m_host->evaluateScript("height();", "visible.js");
    ASSERT_TRUE(waitForReports(2));
    // Hiding makes the script read 0 while the 54 stays set, and showing makes it read 54 again.
    VLMUIModule::hideStatusBar();
    m_host->evaluateScript("height();", "hidden.js");
    ASSERT_TRUE(waitForReports(3));
    VLMUIModule::showStatusBar();
    m_host->evaluateScript("height();", "shown.js");
    ASSERT_TRUE(waitForReports(4));
    EXPECT_THAT(Reports::shared().all(), ElementsAre(0.0, 54.0, 0.0, 54.0)) << "no window, shown, hidden, shown";
}

TEST_F(ModulesTest, StatusBarHeightInATightLoopWhileTheMainThreadWaitsForTheScript)
{
    m_window = ui::Window::make(ui::Screen::main().bounds());
    m_window->windowScene()->statusBarManager()->setStatusBarHeight(54);
    start(R"(
      AppRegistry.registerComponent('Test', () => () => {
        NativeModules.Probe.report(NativeModules.UIModule.statusBarHeight());
        const start = Date.now();
        let outcome = 'still 54 after 8 s';
        while (Date.now() - start < 8000) {
          if (NativeModules.UIModule.statusBarHeight() === 0) { outcome = 'saw 0'; break; }
        }
        NativeModules.Probe.report(outcome);
      });
    )");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(Reports::shared().all()[0], 54.0);
    // Hidden while the script is inside its loop; the script must see 0 without the main thread
    // running anything.
    VLMUIModule::hideStatusBar();
    // The main thread is busy waiting for the script thread and runs nothing meanwhile.
    ASSERT_TRUE(Reports::shared().waitBlocking(2, 10.0)) << "the script thread is stuck";
    EXPECT_EQ(Reports::shared().all()[1], "saw 0");
}

TEST_F(ModulesTest, WindowSizeAndTheScreenSwitch)
{
    // With no window the size is zero.
    EXPECT_EQ(VLMUIModule::windowSize(), ui::Size{}) << "no window";
    m_window = ui::Window::make({0, 0, 320, 568});
    EXPECT_EQ(VLMUIModule::windowSize(), (ui::Size{320, 568}));

    auto& application = ui::Application::shared();
    // Two calls to keep the screen on are undone by one call to switch it off.
    VLMScreen::keepScreenOn();
    VLMScreen::keepScreenOn();
    EXPECT_TRUE(application.isIdleTimerDisabled());
    VLMScreen::keepScreenOff();
    EXPECT_FALSE(application.isIdleTimerDisabled()) << "one switch, not counted per caller";
    VLMScreen::keepScreenOff();
    EXPECT_FALSE(application.isIdleTimerDisabled());
}
