#pragma once

#include <Macro/MacroListComponent_Mouse.h>

#include <functional>
#include <vector>

namespace zov
{
using RowDragStarter = std::function<void (int index, MacroListComponent_Mouse& row)>;

// The pages' answer to a row's drag request: the first row (in order) that asks is dragged with
// its position as the description, then its request is cleared. One drag per call.
void StartFirstRequestedRowDrag (const std::vector<MacroListComponent_Mouse*>& rows, const RowDragStarter& start);
} // namespace zov
