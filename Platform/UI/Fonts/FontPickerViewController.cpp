/*
 * Builds the picker's screen and joins it to pick() and cancel(). PickerView places a bar under
 * the safe-area top with the Cancel label inside it and the table below; List answers the table
 * from the controller's cached items() and turns a row tap into pick(string), which resolves a
 * descriptor, stores it and calls the delegate.
 */
#include "Platform/UI/Fonts/FontPickerViewController.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Fonts/FontFamilies.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Widgets/TableView.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>

namespace ui {
namespace {

constexpr const char* kCellIdentifier = "font";

// Lays out the bar over the table.
class PickerView : public View {
public:
    using View::View;
    std::shared_ptr<View> bar;
    std::shared_ptr<View> cancel;
    std::shared_ptr<View> table;

    // Example: with a 20-point top inset the bar spans y 0 to 76, the 32-high label sits at y 32
    // in it, and the table fills from 76 down, its height never below zero.
    void layoutSubviews() override
    {
        View::layoutSubviews();
        const Rect b = bounds();
        const double top = safeAreaInsets().top;
        const double barBottom = top + FontPickerViewController::barHeight;
        if (bar)
            bar->setFrame({0, 0, b.width(), barBottom});
        if (cancel)
            cancel->setFrame({16, top + (FontPickerViewController::barHeight - 32) / 2, 80, 32});
        if (table)
            table->setFrame({0, barBottom, b.width(), std::max(0.0, b.height() - barBottom)});
    }
};

} // namespace

// The table's data source and delegate: the picker's items, a tap picks one.
class FontPickerViewController::List final : public TableViewDataSource, public TableViewDelegate {
public:
    // Weak, because the picker owns this list through m_list; once the picker is gone the table
    // gets no rows and taps do nothing.
    explicit List(std::weak_ptr<FontPickerViewController> picker) : m_picker(std::move(picker)) {}

    int tableViewNumberOfRowsInSection(TableView&, int) override
    {
        auto picker = m_picker.lock();
        return picker ? static_cast<int>(picker->items().size()) : 0;
    }

    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        auto picker = m_picker.lock();
        auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
        if (picker && cell && indexPath.row < static_cast<int>(picker->items().size()))
            cell->textLabel()->setText(picker->items()[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }

    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) override
    {
        auto picker = m_picker.lock();
        if (picker && indexPath.row < static_cast<int>(picker->items().size()))
            picker->pick(std::string(picker->items()[static_cast<std::size_t>(indexPath.row)]));
    }

private:
    std::weak_ptr<FontPickerViewController> m_picker;
};

FontPickerViewController::~FontPickerViewController() = default;

const std::vector<std::string>& FontPickerViewController::items()
{
    // Built once and kept, so row count, cell text and pick()'s check share one list; with
    // includeFaces a PostScript name appears once, at the first family that lists it.
    if (!m_items) {
        std::vector<std::string> items;
        for (const auto& family : FontFamilies::familyNames()) {
            if (!m_configuration.includeFaces) {
                items.push_back(family);
                continue;
            }
            for (auto& name : FontFamilies::fontNamesForFamilyName(family)) {
                if (std::find(items.begin(), items.end(), name) == items.end())
                    items.push_back(std::move(name));
            }
        }
        m_items = std::move(items);
    }
    return *m_items;
}

bool FontPickerViewController::pick(const std::string& item)
{
    DISPATCH_ASSERT_MAIN();
    const auto& offered = items();
    if (std::find(offered.begin(), offered.end(), item) == offered.end())
        return false;
    // A family resolves to its face nearest regular, a face to itself; either may come back
    // holding only the given name when fontconfig does not know it.
    pick(m_configuration.includeFaces ? FontDescriptor::withPostscriptName(item) : FontDescriptor::withFamily(item));
    return true;
}

void FontPickerViewController::pick(FontDescriptor descriptor)
{
    DISPATCH_ASSERT_MAIN();
    // Stored before the delegate runs, so the delegate reads the new pick from
    // selectedFontDescriptor().
    m_selected = std::move(descriptor);
    if (auto d = delegate())
        d->fontPickerViewControllerDidPickFont(*this);
}

void FontPickerViewController::cancel()
{
    DISPATCH_ASSERT_MAIN();
    if (auto d = delegate())
        d->fontPickerViewControllerDidCancel(*this);
}

void FontPickerViewController::loadView()
{
    auto view = View::create<PickerView>(Screen::main().bounds());
    view->setBackgroundColor(Color::white());

    view->bar = View::make();
    view->bar->setBackgroundColor(Color::fromWhite(0.97));
    auto cancel = Label::make(std::string(kCancelTitle));
    cancel->setTextColor(Color::fromRGB(0.0, 0.48, 1.0));
    cancel->setUserInteractionEnabled(true);
    // The tap closure and List capture the controller weakly, so the view tree and table it owns
    // do not keep it alive.
    std::weak_ptr<FontPickerViewController> weakSelf = sharedAs<FontPickerViewController>();
    cancel->addGestureRecognizer(TapGestureRecognizer::make([weakSelf](GestureRecognizer&) {
        if (auto self = weakSelf.lock())
            self->cancel();
    }));
    view->bar->addSubview(cancel);
    view->cancel = cancel;
    m_cancelButton = cancel;

    m_list = std::make_shared<List>(weakSelf);
    m_tableView = TableView::make();
    // Registered before the table is given its data source, since each cell is dequeued by
    // kCellIdentifier.
    m_tableView->registerClass<TableViewCell>(kCellIdentifier);
    m_tableView->setDataSource(m_list);
    m_tableView->setDelegate(m_list);
    view->table = m_tableView;
    view->addSubview(m_tableView);
    // Added after the table so the bar is drawn above it.
    view->addSubview(view->bar);
    setView(view);
}

} // namespace ui
