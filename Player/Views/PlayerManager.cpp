/*
 * Implements the "PlayerView" manager. A static registrar binds the component to its prop table
 * and its stop method. The custom setters check the kind of their value, log and ignore a wrong
 * kind, and pass none on as a cleared value to PlayerView. stop defers its view lookup to a UI
 * block that gets the view registry. colorFromHexText turns a hexadecimal text into an opaque
 * colour.
 */
#include "Player/Views/PlayerManager.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/UIManager.h"
#include "Player/Views/PlayerSourceModel.h"
#include "Player/Views/PlayerView.h"

#include <cstdint>
#include <limits>
#include <string>

namespace {

// The start of every wrong-kind log line; reportWrongKind adds the prop, the expected kind and the
// value.
constexpr const char* kWrongKindLine = "PlayerView: prop \"";

void reportWrongKind(const char* prop, const char* expected, const foundation::Value& value)
{
    foundation::Log::hostError(std::string(kWrongKindLine) + prop + "\" expects " + expected + ", got "
                               + foundation::describe(value) + "; ignored");
}

// Plain props go straight to PlayerView setters; custom ones go through the static setters below,
// which get the raw value or none.
const host::ViewManagerRegistrar<PlayerManager> registrar{
    PlayerManager::kComponentName,
    {
        host::eventProp<PlayerView>("onPlayStateChange", &PlayerView::setOnPlayStateChange),
        host::prop<PlayerView>("iconSize", host::uintegerType, &PlayerView::setIconSize),
        host::prop<PlayerView>("subtitleFontName", host::stringType, &PlayerView::setSubtitleFontName),
        host::customProp<PlayerView>("bgcolor", host::stringType, &PlayerManager::setBgcolor),
        host::customProp<PlayerView>("url", host::stringType, &PlayerManager::setUrl),
        host::customProp<PlayerView>("title", host::stringType, &PlayerManager::setTitle),
        host::customProp<PlayerView>("option", host::dictionaryType, &PlayerManager::setOption),
        host::customProp<PlayerView>("source", host::arrayType, &PlayerManager::setSource),
    },
    {host::async("stop:", &PlayerManager::stop)}};

// Returns -1 for a non-digit, which ends the digit run of colorFromHexText.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The C locale's white space, not dependent on the current locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

std::shared_ptr<ui::View> PlayerManager::view()
{
    DISPATCH_ASSERT_MAIN();
    auto view = PlayerView::make();
    view->setBackgroundColor(ui::Color::clear());
    return view;
}

void PlayerManager::stop(long tag)
{
    auto manager = uiManager();
    // Without a UI manager the call does nothing and logs nothing.
    if (!manager)
        return;
    manager->addUIBlock([tag](host::UIManager&, const host::ViewRegistry& views) {
        auto found = views.find(tag);
        // A tag naming a view of another kind is logged like a missing one.
        auto player = found == views.end() ? nullptr : std::dynamic_pointer_cast<PlayerView>(found->second);
        if (!player) {
            foundation::Log::hostError(kNoViewLine + std::to_string(tag));
            return;
        }
        player->player()->stop();
    });
}

ui::Color PlayerManager::colorFromHexText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; else the "0" is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t number = 0;
    bool overflow = false;
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
        // A number with any of its top four bits set would lose them in the shift.
        if (number > (std::numeric_limits<std::uint64_t>::max() >> 4))
            overflow = true;
        number = (number << 4) | static_cast<std::uint64_t>(hexDigit(text[i]));
    }
    // Saturation ignores the sign: "-" followed by 17 digits is still all ones, which gives white.
    if (overflow)
        number = std::numeric_limits<std::uint64_t>::max();
    else if (negative)
        number = ~number + 1; // modulo 2^64
    // Only the low 24 bits count. Example: " 0xFF8800" gives red 1, green 136/255 (about 0.53) and
    // blue 0; "-1" negates to all ones, which gives white; "0x80FF0000" gives red 1.
    const double red = static_cast<double>((number >> 16) & 0xFF) / 255.0;
    const double green = static_cast<double>((number >> 8) & 0xFF) / 255.0;
    const double blue = static_cast<double>(number & 0xFF) / 255.0;
    return ui::Color::fromRGB(red, green, blue, 1.0);
}

void PlayerManager::setBgcolor(const std::optional<foundation::Value>& value, PlayerView& view)
{
    if (!value) {
        view.setBackgroundColor(ui::Color::clear()); // the colour of a new view
        return;
    }
    // A wrong kind keeps the current colour.
    if (!value->is_string())
        return reportWrongKind("bgcolor", "a text", *value);
    view.setBackgroundColor(colorFromHexText(value->get_ref<const std::string&>()));
}

void PlayerManager::setUrl(const std::optional<foundation::Value>& value, PlayerView& view)
{
    if (value && !value->is_string())
        return reportWrongKind("url", "a text", *value);
    view.loadVideo(value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt);
}

void PlayerManager::setTitle(const std::optional<foundation::Value>& value, PlayerView& view)
{
    if (value && !value->is_string())
        return reportWrongKind("title", "a text", *value);
    view.setTitle(value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt);
}

void PlayerManager::setOption(const std::optional<foundation::Value>& value, PlayerView& view)
{
    if (value && !value->is_object())
        return reportWrongKind("option", "a dictionary", *value);
    // The dictionary is built from the checked object value.
    view.setOption(value ? std::optional<foundation::Dictionary>(*value) : std::nullopt);
}

void PlayerManager::setSource(const std::optional<foundation::Value>& value, PlayerView& view)
{
    if (value && !value->is_array())
        return reportWrongKind("source", "a list", *value);
    // Whatever listFromValue returns, none included, is logged and then set.
    auto sources = value ? PlayerSourceModel::listFromValue(*value) : std::nullopt;
    foundation::Log::system(kSourcesLine + PlayerSourceModel::describeList(sources));
    view.setSources(std::move(sources));
}
