#pragma once

#include <cstdint>

namespace zov
{
// The checks that keep at least one left click and one right click on the mouse. Each reads the
// buttons from the cached mouse afresh; a failed read counts as "no" (see each).
//
// A button holds the left (right) click when its function code is 15 and its second redefinition
// byte is 1 (2); code 18 is the factory function, a left click on the Left button and a right
// click on the Right button.
bool HasLeftClickFunction (int buttonType);
bool HasRightClickFunction (int buttonType);
// True for the Left (Right) button itself before anything is read.
bool HasAlternativeLeftClick (int buttonType);
bool HasAlternativeRightClick (int buttonType);
// Whether one of the buttons 2 to 7 (1 and 3 to 7) holds the left (right) click.
bool HasLeftClickOnOtherButton();
bool HasRightClickOnOtherButton();

// The device's button index of a button type: 2 to 7 give 1 to 6, anything else 0.
uint8_t ToDeviceButtonIndex (int buttonType);
} // namespace zov
