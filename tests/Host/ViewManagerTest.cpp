/*
 * Runs the host's view-manager path end to end: a script started by the fixture creates views
 * through UIManager, and the tests check how each registered prop is converted and applied to
 * TestView, how events flow back into the script, which threads manager methods and UI blocks run
 * on, and when views are invalidated or laid out. TestViewManager and its registrar declare the
 * TestView props, one custom setter and the async method poke. ReportModule lets scripts push
 * values into the shared journal, which the tests read under its mutex. ViewManagerTest builds
 * each scenario from script text and reads the resulting native views under the fixture's root.
 */
#include "HostTestSupport.h"

#include <gmock/gmock.h>

using hosttest::journal;
using hosttest::TestView;
using hosttest::threadKind;
using ::testing::HasSubstr;

namespace {

// Registered below under "TestView", so each UIManager.createView('TestView', ...) in a script
// calls view() to get the native object.
class TestViewManager : public host::ViewManager {
public:
    std::shared_ptr<ui::View> view() override
    {
        // View creation must happen on the main run loop, since views are touched there.
        EXPECT_TRUE(dispatch::RunLoop::isMainThread());
        return TestView::make();
    }
    // Looks the tag up in a UI block, as a component method does.
    void poke(long tag)
    {
        // The calling thread is captured here, before the block is queued, so each journal entry
        // records both the caller's thread and the block's thread; the test expects "other" and
        // "main".
        const std::string thread = threadKind();
        // The block gets the registry as it stands when the block runs. A tag that was never
        // created, such as 9999, gives "missing", and a view that is not a TestView would too.
        uiManager()->addUIBlock([tag, thread](host::UIManager&, const host::ViewRegistry& views) {
            auto found = views.find(tag);
            const bool isTestView = found != views.end() && std::dynamic_pointer_cast<TestView>(found->second);
            // The journal is written from the main thread and read from the test thread, so every
            // access holds its mutex.
            std::lock_guard lock(journal().mutex);
            journal().threads.push_back("poke:" + thread + ",block:" + threadKind() + (isTestView ? ",found" : ",missing"));
        });
    }
};

// The custom setter gets the raw optional value with no conversion, and it records every call, so
// null and undefined both show up as nullopt entries.
void setURL(const std::optional<foundation::Value>& value, TestView& view) { view.m_urls.push_back(value); }

// Each prop's type label picks its conversion; for example, uintegerType refuses -1, 1.5, '3' and
// true in the test below. The method is exported under the name "poke:", and scripts call it as
// poke(tag).
const host::ViewManagerRegistrar<TestViewManager> registrar{"TestView",
    {host::prop<TestView>("count", host::uintegerType, &TestView::setCount),
     host::prop<TestView>("name", host::stringType, &TestView::setName),
     host::prop<TestView>("options", host::dictionaryType, &TestView::setOptions),
     host::prop<TestView>("items", host::arrayType, &TestView::setItems),
     host::customProp<TestView>("url", host::stringType, setURL),
     host::eventProp<TestView>("onChange", &TestView::setOnChange)},
    {host::async("poke:", &TestViewManager::poke)}};

class ReportModule : public host::Module {
public:
    // Takes any value the script passes. The tests wait on the number of stored values through
    // waitForReports.
    void report(foundation::Value value)
    {
        std::lock_guard lock(journal().mutex);
        journal().reports.push_back(std::move(value));
    }
};
// Registered as "Report", so scripts reach it as NativeModules.Report.report(value).
const host::ModuleRegistrar<ReportModule> reportRegistrar{"Report", {host::sync("report:", &ReportModule::report)}};

class ViewManagerTest : public hosttest::HostFixture {
protected:
    // Starts a script whose component makes one TestView with `props` (script text) as a child
    // of the root and keeps its tag in `globalThis.tag`.
    void startWithView(const std::string& props, const std::string& more = "")
    {
        // Both the root tag and the view tag are kept as globals so later script() steps can name
        // them. `more` runs inside the component, in the same turn, after the view is attached to
        // the root.
        start("AppRegistry.registerComponent('App', () => (props, rootTag) => {\n"
              "  globalThis.root = rootTag;\n"
              "  globalThis.tag = UIManager.createView('TestView', " + props + ");\n"
              "  UIManager.setChildren(rootTag, [tag]);\n" + more + "\n});\n");
        // Creation reaches the native tree asynchronously, so this waits until the root's first
        // child is a TestView.
        ASSERT_TRUE(waitFor([&] { return view() != nullptr; }));
    }
    std::shared_ptr<TestView> view(std::size_t index = 0) const
    {
        // Returns null when there is no root, when the index is past the last child, or when that
        // child is not a TestView.
        if (!m_root || m_root->subviews().size() <= index)
            return nullptr;
        return std::dynamic_pointer_cast<TestView>(m_root->subviews()[index]);
    }
    void script(const std::string& source)
    {
        m_host->evaluateScript(source, "step.js");
        // settle lets the UI work queued by the script run before the caller checks any native
        // state.
        settle();
    }
    // Only the hostError channel is read, so lines on other channels do not count toward the
    // expected totals.
    std::vector<std::string> errors() const { return m_log.lines(foundation::Log::Channel::hostError); }
};

TEST_F(ViewManagerTest, PropsAreConvertedByTheirLabel)
{
    startWithView("{count: 3, name: 'first', options: {a: 1}, items: [1, 'two']}");
    auto testView = view();
    EXPECT_EQ(testView->m_count, 3u);
    EXPECT_EQ(testView->m_name, "first");
    EXPECT_EQ(testView->m_options, (foundation::Value{{"a", 1}}));
    EXPECT_EQ(testView->m_items, (foundation::Value{1, "two"}));
    EXPECT_TRUE(errors().empty());

    // Values that do not fit their label: logged, nothing changes.
    struct Case {
        const char* props;
        const char* label;
    } refused[] = {
        {"{count: -1}", "NSUInteger"}, {"{count: 1.5}", "NSUInteger"}, {"{count: '3'}", "NSUInteger"},
        {"{name: 5}", "NSString"},     {"{options: [1]}", "NSDictionary"}, {"{items: {}}", "NSArray"},
        {"{count: true}", "NSUInteger"},
    };
    // The setter call count is saved so the test can show that no refused update reached any
    // setter.
    const int sets = testView->m_sets;
    for (const auto& c : refused) {
        // The log is cleared for each case, so the single expected line belongs to that case
        // alone.
        m_log.clear();
        script(std::string("UIManager.updateView(tag, ") + c.props + ")");
        const auto lines = errors();
        ASSERT_EQ(lines.size(), 1u) << c.props;
        EXPECT_THAT(lines[0], HasSubstr("TestView with tag #"));
        // The message names the native type of the label, for example NSUInteger for uintegerType.
        EXPECT_THAT(lines[0], HasSubstr(std::string("cannot be converted to ") + c.label)) << c.props;
    }
    EXPECT_EQ(testView->m_sets, sets);
    EXPECT_EQ(testView->m_count, 3u);
    EXPECT_EQ(testView->m_name, "first");

    // Null puts a prop back to its empty value; unknown props are logged.
    m_log.clear();
    // Null resets count to 0 and name to nullopt. The unknown key gives exactly one error, while
    // the known keys in the same update still apply.
    script("UIManager.updateView(tag, {count: null, name: null, unknown: 1})");
    EXPECT_EQ(testView->m_count, 0u);
    EXPECT_EQ(testView->m_name, std::nullopt);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_THAT(errors()[0], HasSubstr("Unknown prop 'unknown'"));
}

TEST_F(ViewManagerTest, CustomSettersTakeAnyKindRawAndNullAsNoValue)
{
    startWithView("{url: 'a'}");
    // Five setter calls in all: the initial 'a' and four updates, with undefined treated like
    // null.
    script("UIManager.updateView(tag, {url: 5}); UIManager.updateView(tag, {url: [1, {b: 2}]});"
           "UIManager.updateView(tag, {url: null}); UIManager.updateView(tag, {url: undefined});");
    auto testView = view();
    ASSERT_EQ(testView->m_urls.size(), 5u);
    EXPECT_EQ(testView->m_urls[0], foundation::Value("a"));
    EXPECT_EQ(testView->m_urls[1], foundation::Value(5));
    EXPECT_EQ(testView->m_urls[2], (foundation::Value{1, {{"b", 2}}}));
    EXPECT_EQ(testView->m_urls[3], std::nullopt);
    EXPECT_EQ(testView->m_urls[4], std::nullopt);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ViewManagerTest, DirectEventsReachTheViewsHandler)
{
    // The handler reports the event's target tag and its payload, so the native side can read what
    // the script received.
    startWithView("{onChange: e => NativeModules.Report.report({tag: e.target, body: e.nativeEvent})}");
    auto testView = view();
    ASSERT_TRUE(testView->m_onChange);
    // Calls the native event sender directly, as the view itself would; the event then reaches the
    // script, which calls Report.
    testView->m_onChange({{"type", 0}, {"position", 42.25}});
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(journal().reportsCopy()[0],
              (foundation::Value{{"tag", testView->tag()}, {"body", {{"type", 0}, {"position", 42.25}}}}));

    // A handler removed by the script; an event of a removed view is dropped.
    auto sender = testView->m_onChange;
    script("UIManager.updateView(tag, {onChange: null})");
    EXPECT_FALSE(testView->m_onChange);
    sender({{"type", 1}});
    script("UIManager.removeView(tag)");
    sender({{"type", 2}});
    // Gives any late report time to arrive; the count staying at 1 shows that both later events
    // were dropped.
    settle();
    EXPECT_EQ(journal().reportCount(), 1u);
}

TEST_F(ViewManagerTest, MethodsRunOnTheUIManagerQueueAndBlocksSeeViewsByTag)
{
    // The first poke uses the tag just created in the same turn; the second uses a tag that never
    // existed.
    startWithView("{}", "NativeModules.TestViewManager.poke(tag); NativeModules.TestViewManager.poke(9999);");
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(journal().mutex);
        return journal().threads.size() == 2;
    }));
    std::lock_guard lock(journal().mutex);
    // The first call comes right after the view's creation in the same script turn: it finds it.
    EXPECT_EQ(journal().threads, (std::vector<std::string>{"poke:other,block:main,found", "poke:other,block:main,missing"}));
}

TEST_F(ViewManagerTest, RemovalInvalidatesLeavingTheWindowDoesNot)
{
    startWithView("{}", "globalThis.inner = UIManager.createView('TestView', {}); UIManager.setChildren(tag, [inner]);");
    auto outer = view();
    ASSERT_EQ(outer->subviews().size(), 1u);
    auto inner = std::dynamic_pointer_cast<TestView>(outer->subviews()[0]);
    ASSERT_TRUE(inner);

    // Moved off the root natively, as a full-screen presentation does: still the script's view.
    auto elsewhere = ui::View::make();
    elsewhere->addSubview(outer);
    script("NativeModules.TestViewManager.poke(tag)");
    // poke ran a UI block while outer was off the root; the view was still neither invalidated nor
    // dropped from the registry.
    EXPECT_EQ(outer->m_invalidations, 0);
    EXPECT_EQ(m_host->uiManager()->viewForTag(outer->tag()), outer);

    // Removal invalidates the whole subtree once per view, drops both tags from the registry and
    // detaches outer from its native superview.
    script("UIManager.removeView(tag)");
    EXPECT_EQ(outer->m_invalidations, 1);
    EXPECT_EQ(inner->m_invalidations, 1);
    EXPECT_EQ(m_host->uiManager()->viewForTag(outer->tag()), nullptr);
    EXPECT_EQ(m_host->uiManager()->viewForTag(inner->tag()), nullptr);
    EXPECT_EQ(outer->superview(), nullptr);

    // Updating a removed view is a script exception; the host goes on.
    script("try { UIManager.updateView(tag, {count: 1}); } catch (e) { NativeModules.Report.report(e.message); }");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_THAT(journal().reportsCopy()[0].get<std::string>(), HasSubstr("No view with tag #"));
}

TEST_F(ViewManagerTest, ViewsStillShownAreInvalidatedWhenTheHostGoes)
{
    startWithView("{}");
    auto testView = view();
    // The root is released before the host, so it is the host's teardown that invalidates the view
    // that is still shown, and it does so exactly once.
    m_root.reset();
    m_host.reset();
    EXPECT_EQ(testView->m_invalidations, 1);
}

TEST_F(ViewManagerTest, ViewsTakeTheirFramesOrFillTheirParent)
{
    // placed has an explicit frame and colour, while filler has none and so should fill placed.
    startWithView("{}", "globalThis.placed = UIManager.createView('View', {frame: {x: 10, y: 20, width: 100, height: 50},"
                        " backgroundColor: '#ff8000'});"
                        "globalThis.filler = UIManager.createView('View', {});"
                        "UIManager.setChildren(placed, [filler]);"
                        "UIManager.setChildren(rootTag, [tag, placed]);");
    ASSERT_TRUE(waitFor([&] { return m_root->subviews().size() == 2; }));
    auto placed = m_root->subviews()[1];
    // A view with no frame fills its parent: here the root is 320x480, and filler fills placed's
    // 100x50.
    EXPECT_EQ(view()->frame(), ui::Rect(0, 0, 320, 480));
    EXPECT_EQ(placed->frame(), ui::Rect(10, 20, 100, 50));
    ASSERT_TRUE(placed->backgroundColor());
    // The green channel of '#ff8000' is 0x80, that is 128, scaled to 128/255.
    EXPECT_DOUBLE_EQ(placed->backgroundColor()->green, 128 / 255.0);
    ASSERT_EQ(placed->subviews().size(), 1u);
    EXPECT_EQ(placed->subviews()[0]->frame(), ui::Rect(0, 0, 100, 50));

    // The root grows: filling views follow at the next layout pass.
    m_root->setFrame({0, 0, 480, 320});
    m_root->layoutIfNeeded();
    EXPECT_EQ(view()->frame(), ui::Rect(0, 0, 480, 320));
    // Setting the frame to null turns placed into a filling view, and its own filler follows it to
    // 480x320.
    script("UIManager.updateView(placed, {frame: null})");
    EXPECT_EQ(placed->frame(), ui::Rect(0, 0, 480, 320));
    EXPECT_EQ(placed->subviews()[0]->frame(), ui::Rect(0, 0, 480, 320));

    // Order follows the script's list; a view cannot hold itself.
    script("UIManager.setChildren(root, [placed, tag]); UIManager.setChildren(filler, [placed]);");
    EXPECT_EQ(m_root->subviews()[0], placed);
    EXPECT_THAT(errors().back(), HasSubstr("it would hold itself"));
}

} // namespace
