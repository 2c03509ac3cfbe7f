#pragma once

#include <Controls/GUIButton.h>

namespace zov
{
// A recorder's Record button follows the mouse: inactive on the Bluetooth connection, which
// takes no recorded macros, and active again once no mouse is left.
namespace RecordButtonState
{
bool AllowedForCachedMouse();
void OnMouseConnect (GUIButton& recordButton);
void OnMouseDisconnect (GUIButton& recordButton);
} // namespace RecordButtonState
} // namespace zov
