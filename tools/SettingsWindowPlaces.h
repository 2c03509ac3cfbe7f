#pragma once

// Where the figures tools point and click in the settings window, in its own units (1920 x 1080).
namespace qzfigures
{
struct Place
{
    int x, y;
};
constexpr Place kBack{229, 97};            // a page's way back to the home page
constexpr Place kRest{900, 20};            // the title bar: hovers nothing
constexpr Place kCentre{960, 540};
constexpr Place kLightingButton{647, 838}; // a control of the home page

struct Area
{
    int x, y, width, height;
};

// The macro page's "New Macro", and the editor it opens: its Cancel, a part of its first page and
// its title bar, clear of that part.
constexpr Place kNewMacroButton{348, 730};
constexpr Place kMacroEditorCancel{1054, 975};
constexpr Area kMacroEditorPart{743, 339, 240, 160};
constexpr Place kMacroEditorTitle{1003, 229};

struct Page
{
    const char* name;
    Place opener; // on the home page
};
constexpr Page kPages[] = {
    {"lighting page", {647, 838}},
    {"macro page", {961, 838}},
    {"mouse settings page", {1280, 838}},
    {"main settings page", {1787, 100}},
};
} // namespace qzfigures
