/*
 * Sets a Record button's activity from the cached mouse: its connection type on connect, and the
 * absence of any mouse on disconnect.
 */
#include "RecordButtonState.h"

#include <Common/Mouse/MouseDataCache.h>

namespace zov::RecordButtonState
{
namespace
{
constexpr int kBluetooth = 2;
}

bool AllowedForCachedMouse()
{
    return MouseDataCache::GetInstance()->GetMouseInfo().connectionType != kBluetooth;
}

void OnMouseConnect (GUIButton& recordButton)
{
    recordButton.SetActive (AllowedForCachedMouse());
}

void OnMouseDisconnect (GUIButton& recordButton)
{
    // An empty path means no mouse is left; while another mouse remains, the button keeps its
    // state.
    if (MouseDataCache::GetInstance()->GetMouseInfo().devicePath.isEmpty())
        recordButton.SetActive (true);
}
} // namespace zov::RecordButtonState
