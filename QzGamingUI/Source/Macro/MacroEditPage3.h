#pragma once

#include "PredefinedFunctionPage.h"

namespace zov
{
// The editor's "Command" tab: window, zoom and editing shortcuts, two columns.
class MacroEditPage3 : public PredefinedFunctionPage
{
public:
    // Starts with the function of that id chosen when the page offers it.
    explicit MacroEditPage3 (uint16_t preselectedId);
};
} // namespace zov
