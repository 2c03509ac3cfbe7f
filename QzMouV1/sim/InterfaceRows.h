// The three interfaces as the programs register them, for tools and peers that act like a program.
#pragma once

#include "DeviceTable.h"
#include "QzMouV1.h"

#include <vector>

namespace qzmou::sim
{
// Row i is the interface of connection type i; everything else is zero.
inline std::vector<tagQzMouseInfoStruct> InterfaceRows()
{
    std::vector<tagQzMouseInfoStruct> rows (3);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& d = tqHid::kSupportedDevices[i];
        rows[i] = {};
        rows[i].vendorId = d.vendorId;
        rows[i].productId = d.productId;
        rows[i].usage = d.usage;
        rows[i].usagePage = d.usagePage;
        rows[i].connectionType = int32_t (i);
    }
    return rows;
}
} // namespace qzmou::sim
