/*
 * Builds the preview's view: a new track picker added to the root view, centred on it, as wide and
 * pickerHeight points high.
 */
#include "Player/Views/PreviewViewController.h"

#include "Platform/Layout/Layout.h"
#include "Platform/UI/Views/View.h"
#include "Player/Views/PlayerMediaSelectView.h"

std::shared_ptr<PreviewViewController> PreviewViewController::make()
{
    // The local subclass can reach the protected constructor, which make_shared alone cannot.
    struct Made final : PreviewViewController {};
    return std::make_shared<Made>();
}

void PreviewViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto root = view();
    auto picker = PlayerMediaSelectView::make();
    root->addSubview(picker);
    layout::make(*picker, [&](layout::ConstraintMaker& m) {
        m.center().equalTo(*root);
        m.width().equalTo(layout::widthOf(*root));
        m.height().equalTo(pickerHeight);
    });
}
