#pragma once

#include "PredefinedFunctionPage.h"

namespace zov
{
// The editor's "System" tab: mouse and media functions, three columns.
class MacroEditPage2 : public PredefinedFunctionPage
{
public:
    // Starts with the function of that id chosen when the page offers it.
    explicit MacroEditPage2 (uint16_t preselectedId);
};
} // namespace zov
