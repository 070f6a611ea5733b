// End to end through the real host and real mpv: a script places "PlayerView" on the fixture clip.
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/RootView.h"
#include "Player/EngineSupport.h"
#include "Player/Views/PlayerManager.h"
#include "Player/Views/PlayerView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
std::vector<foundation::Value> g_payloads;

class PayloadModule : public host::Module {
public:
    void report(foundation::Value value)
    {
        std::lock_guard lock(g_mutex);
        g_payloads.push_back(std::move(value));
    }
};
const host::ModuleRegistrar<PayloadModule> registrar{"Payloads", {host::sync("report:", &PayloadModule::report)}};

std::vector<foundation::Value> payloads()
{
    std::lock_guard lock(g_mutex);
    return g_payloads;
}

class PlayerManagerTest : public ::testing::Test {
protected:
    PlayerManagerTest() { std::lock_guard lock(g_mutex); g_payloads.clear(); }
    ~PlayerManagerTest() override { m_root.reset(); m_host.reset(); }

    void start(const std::string& props)
    {
        // ctest runs the cases side by side: each writes its own script.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = ::testing::TempDir() + "player-manager-" + std::to_string(::getpid()) + "-" + info->name() + ".js";
        std::ofstream(path) << "AppRegistry.registerComponent('App', () => (p, rootTag) => {\n"
                               "  globalThis.plain = UIManager.createView('View', {});\n"
                               "  globalThis.tag = UIManager.createView('PlayerView', Object.assign({\n"
                               "    option: {vo: 'null', ao: 'null'},\n"
                               "    onPlayStateChange: e => NativeModules.Payloads.report(e.nativeEvent)}, "
                            << props << "));\n"
                               "  UIManager.setChildren(rootTag, [tag, plain]);\n});\n";
        m_host = host::Host::make("file://" + path);
        m_root = host::RootView::make(m_host, "App");
        m_root->setFrame({0, 0, 320, 480});
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return view() != nullptr; }, 60.0));
    }
    std::shared_ptr<PlayerView> view() const
    {
        return m_root && !m_root->subviews().empty() ? std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[0]) : nullptr;
    }
    void script(const std::string& source) { m_host->evaluateScript(source, "step.js"); }
    static bool waitFor(const std::function<bool()>& done, double seconds = 120.0)
    {
        return dispatch::RunLoop::main().runUntil(done, seconds);
    }
    static bool has(int type)
    {
        for (const auto& p : payloads())
            if (p.value("type", -1) == type)
                return true;
        return false;
    }

    foundation::Log::Capture m_log;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

TEST_F(PlayerManagerTest, PayloadsFromDurationThroughProgressToEndOfFile)
{
    start("{url: 'file://" + enginetest::fixture("clip.mkv") + "'}");
    ASSERT_TRUE(waitFor([] { return has(4); }));
    const auto all = payloads();
    double last = -1;
    bool sawDuration = false;
    for (const auto& p : all) {
        const auto type = p.at("type").get<int>();
        if (type == 3)
            sawDuration = true;
        if (type == 0) {
            EXPECT_EQ(p.size(), 3u) << p.dump();
            EXPECT_EQ(p.at("duration").get<int>(), 5) << p.dump(); // whole seconds of the 5 s clip
            EXPECT_GE(p.at("position").get<double>(), last) << p.dump();
            last = p.at("position").get<double>();
        } else {
            EXPECT_EQ(p.size(), 1u) << p.dump();
        }
    }
    EXPECT_TRUE(sawDuration);
    EXPECT_GT(last, 0);
}

TEST_F(PlayerManagerTest, StopWithAPlainViewsTagOrAnUnknownTagWritesOneErrorLine)
{
    start("{}");
    m_log.clear();
    script("NativeModules.PlayerViewManager.stop(plain); NativeModules.PlayerViewManager.stop(9999);");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 2; }, 60.0));
    const auto errors = m_log.lines(foundation::Log::Channel::hostError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], std::string(PlayerManager::kNoViewLine) + "9999");
}

TEST_F(PlayerManagerTest, WrongKindsChangeNothingAndAreReported)
{
    start("{bgcolor: 'ff8000', title: 'a'}");
    ASSERT_TRUE(waitFor([&] { return view()->title() == std::optional<std::string>("a"); }, 60.0));
    m_log.clear();
    script("UIManager.updateView(tag, {bgcolor: 7, url: 3, option: [1], source: {type: 5}, title: 2});");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 5; }, 60.0));
    EXPECT_EQ(view()->backgroundColor(), ui::Color::fromRGB(1.0, 128 / 255.0, 0.0));
    EXPECT_EQ(view()->title(), std::optional<std::string>("a"));
    script("UIManager.updateView(tag, {bgcolor: null});");
    ASSERT_TRUE(waitFor([&] { return view()->backgroundColor() == ui::Color::clear(); }, 60.0));
}

} // namespace
