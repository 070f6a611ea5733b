#pragma once

#include "Platform/UI/Controllers/ViewController.h"

#include <memory>

// Shows an empty track picker for the design-time preview tools: full width, 420 points high,
// centred in the controller's view, with its placeholder rows. Keeps no reference to the
// picker; its view does. Main thread only.
class PreviewViewController : public ui::ViewController {
public:
    static constexpr double pickerHeight = 420;

    static std::shared_ptr<PreviewViewController> make();

    void viewDidLoad() override;

protected:
    PreviewViewController() = default;
};
