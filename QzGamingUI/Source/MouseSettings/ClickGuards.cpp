/*
 * Answers, from fresh reads of the current mouse's buttons, whether a left or right click would
 * still exist somewhere if a button changed its function. Each check takes the device path of the
 * cached mouse and reads through SarvikMouseManager; a zero first byte marks a failed read, which
 * makes the check answer false. Only button types 1 to 7 are examined.
 */
#include "ClickGuards.h"

#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SarvikMouseManager.h>

namespace zov
{
namespace
{
using namespace sarvik;

constexpr uint8_t kClickLeft = LeftButton;
constexpr uint8_t kClickRight = RightButton;

juce::String CurrentPath()
{
    return MouseDataCache::GetInstance()->GetMouseInfo().devicePath;
}

// Both reads of the buttons, or nothing when either fails.
struct ButtonView
{
    std::array<uint8_t, 15> codes{};
    std::array<uint8_t, 22> redefined{};

    // The function codes are indexed by the type itself, so index 0 serves only as the read-failed
    // flag.
    uint8_t Code (int buttonType) const { return codes[(size_t) buttonType]; }
    // The redefinition bytes of a type sit 7 further on: type 3 reads redefined[10], and type 7
    // reads redefined[14].
    uint8_t SecondByte (int buttonType) const { return redefined[(size_t) (7 + buttonType)]; }
    bool Holds (int buttonType, uint8_t click) const
    {
        return Code (buttonType) == ButtonFunctionMouse && SecondByte (buttonType) == click;
    }
};

std::optional<ButtonView> ReadButtons()
{
    const auto path = CurrentPath();
    ButtonView view;
    view.codes = SarvikMouseManager::GetButtonInfo (path);
    // A failed first read skips the second read.
    if (view.codes[0] == 0)
        return std::nullopt;
    view.redefined = SarvikMouseManager::GetButtonsRedefinedKeyInfo (path);
    if (view.redefined[0] == 0)
        return std::nullopt;
    return view;
}

bool HoldsClick (int buttonType, uint8_t click)
{
    // Types outside 1 to 7 answer false without a read, which also keeps both indexes inside their
    // arrays.
    if (buttonType < 1 || buttonType > 7)
        return false;
    const auto view = ReadButtons();
    return view && view->Holds (buttonType, click);
}

bool ClickOnButtonOtherThan (int excluded, uint8_t click)
{
    const auto view = ReadButtons();
    if (!view)
        return false;
    // The excluded button is the click's home, so this asks whether any other button carries the
    // click.
    for (int b = 1; b <= 7; ++b)
        if (b != excluded && view->Holds (b, click))
            return true;
    return false;
}

// The button's own click, the home button on its factory function, or the click elsewhere.
bool HasAlternativeClick (int buttonType, int home, uint8_t click)
{
    // The home button is the answer for itself, with no read at all.
    if (buttonType == home)
        return true;
    const auto path = CurrentPath();
    const auto codes = SarvikMouseManager::GetButtonInfo (path);
    if (codes[0] == 0)
        return false;
    // The home button on its factory function still gives the click, so the redefinition read is
    // not needed.
    if (codes[(size_t) home] == ButtonFunctionDefault)
        return true;
    const auto redefined = SarvikMouseManager::GetButtonsRedefinedKeyInfo (path);
    if (redefined[0] == 0)
        return false;
    const ButtonView view{codes, redefined};
    // Here the excluded button is the one about to change, not the home button.
    for (int b = 1; b <= 7; ++b)
        if (b != buttonType && view.Holds (b, click))
            return true;
    return false;
}
} // namespace

bool HasLeftClickFunction (int buttonType)
{
    return HoldsClick (buttonType, kClickLeft);
}

bool HasRightClickFunction (int buttonType)
{
    return HoldsClick (buttonType, kClickRight);
}

bool HasAlternativeLeftClick (int buttonType)
{
    return HasAlternativeClick (buttonType, LeftButton, kClickLeft);
}

bool HasAlternativeRightClick (int buttonType)
{
    return HasAlternativeClick (buttonType, RightButton, kClickRight);
}

bool HasLeftClickOnOtherButton()
{
    return ClickOnButtonOtherThan (LeftButton, kClickLeft);
}

bool HasRightClickOnOtherButton()
{
    return ClickOnButtonOtherThan (RightButton, kClickRight);
}

uint8_t ToDeviceButtonIndex (int buttonType)
{
    // Type 1 gives 0 just as an invalid type does, so the result alone can't tell them apart.
    return buttonType >= 2 && buttonType <= 7 ? (uint8_t) (buttonType - 1) : 0;
}
} // namespace zov
