/*
 * Support for view-controller tests. RecordingController appends each lifecycle callback to a
 * journal shared by every controller made from one fixture, and its public fields set the
 * status-bar, home-indicator and orientation preferences it reports. ControllerTest resets the
 * application, main screen, device, audio session and volume-view settings both before and after
 * each test. It hands out recording controllers, shows windows sized to the main screen, and
 * drains the journal. It also holds a foundation::Log::Capture for the fixture's lifetime.
 */
#pragma once

#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Widgets/AudioSession.h"
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/View.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Widgets/VolumeView.h"
#include "Platform/UI/Controllers/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace controllertest {

// Every callback of every RecordingController, in order, as "<name>.<event>".
using Journal = std::shared_ptr<std::vector<std::string>>;

class RecordingController : public ui::ViewController {
public:
    RecordingController(std::string name, Journal journal) : m_name(std::move(name)), m_journal(std::move(journal)) {}

    static std::shared_ptr<RecordingController> make(std::string name, Journal journal)
    {
        return std::make_shared<RecordingController>(std::move(name), std::move(journal));
    }

    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool animated) override { note("willAppear", animated); }
    void viewDidAppear(bool animated) override { note("didAppear", animated); }
    void viewWillDisappear(bool animated) override { note("willDisappear", animated); }
    void viewDidDisappear(bool animated) override { note("didDisappear", animated); }
    bool prefersStatusBarHidden() const override { return m_hidesStatusBar; }
    bool prefersHomeIndicatorAutoHidden() const override { return m_hidesHomeIndicator; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override { return m_orientations; }

    // Public so a test can set them before presenting the controller; the preference overrides
    // above return them as they stand.
    bool m_hidesStatusBar{false};
    bool m_hidesHomeIndicator{false};
    ui::InterfaceOrientationMask m_orientations{ui::InterfaceOrientationMask::allButUpsideDown};

private:
    // A controller named "a" records "a.willAppear(animated)" when animated is true and plain
    // "a.willAppear" when it is false.
    void note(const char* event, bool animated)
    {
        m_journal->push_back(m_name + "." + event + (animated ? "(animated)" : ""));
    }
    // Used by viewDidLoad, which has no animated flag.
    void note(const char* event) { m_journal->push_back(m_name + "." + event); }

    std::string m_name;
    Journal m_journal;
};

// Puts the shared platform state back to its defaults around each test, and makes a journal.
class ControllerTest : public ::testing::Test {
protected:
    // Resetting here keeps a test from seeing platform state changed by an earlier one.
    ControllerTest() { resetPlatform(); }
    // Resetting again on teardown keeps this test's changes from reaching whatever runs next in
    // the same process.
    ~ControllerTest() override { resetPlatform(); }

    static void resetPlatform()
    {
        ui::Application::shared().reset();
        ui::Screen::main().reset();
        ui::Device::current().reset();
        ui::AudioSession::shared().reset();
        ui::VolumeView::resetSettings();
    }

    std::shared_ptr<RecordingController> controller(const std::string& name)
    {
        // Every controller made here writes to the fixture's single journal, so callbacks from
        // several controllers interleave in one ordered list.
        return RecordingController::make(name, m_journal);
    }

    // A visible window the size of the main screen with `root` as its root controller.
    std::shared_ptr<ui::Window> showWindow(const std::shared_ptr<ui::ViewController>& root)
    {
        // The window takes the main screen's bounds, which the constructor's reset has returned to
        // their defaults.
        auto window = ui::Window::make(ui::Screen::main().bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }

    std::vector<std::string> takeJournal()
    {
        // Moves the lines out instead of swapping the pointer, so the controllers keep writing to
        // the same shared vector.
        auto lines = std::move(*m_journal);
        // A moved-from vector is valid but unspecified, so it is cleared explicitly; the next call
        // then returns only entries recorded after this one.
        m_journal->clear();
        return lines;
    }

    // Created before any controller, since controller() hands this same pointer to each one.
    Journal m_journal{std::make_shared<std::vector<std::string>>()};
    foundation::Log::Capture m_log;
};

} // namespace controllertest
