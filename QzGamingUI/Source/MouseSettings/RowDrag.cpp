/*
 * Scans the rows in order, skipping null ones, and passes the first row marked as dragging to the
 * starter with its index. It then clears that row's flag and repaints it.
 */
#include "RowDrag.h"

namespace zov
{
void StartFirstRequestedRowDrag (const std::vector<MacroListComponent_Mouse*>& rows, const RowDragStarter& start)
{
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto* row = rows[(size_t) i];
        if (row == nullptr || !row->IsDragging())
            continue;
        if (start)
            start (i, *row);
        row->SetDragging (false);
        row->repaint();
        return;
    }
}
} // namespace zov
