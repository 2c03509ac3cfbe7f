#pragma once

#include <string>

// The settings program's calls to its neighbours that differ by system: the launcher's DPI,
// starting the tray, the debugger output and the display's own settings.
namespace zov
{
// The DPI the launcher (program folder, "Tevvo --dpi") reports: Linux reads the number it
// prints, Windows its exit code. 0 when it cannot be started, prints garbage or has not ended
// within timeoutMs (it is then stopped).
int QueryDpiFromLauncher (const std::string& programFolder, int timeoutMs = 2000);
// Parses the launcher's output: one decimal number 1..9999 on the first line, else 0.
int ParseLauncherDpi (const std::string& output);

// Starts the tray program detached (Windows: through explorer.exe, as the shell would).
bool StartTrayProgram (const std::string& trayPath);

// A line for the debugger (Windows: OutputDebugStringA; elsewhere standard error).
void DebugOutput (const std::string& text);

struct DisplayMetrics
{
    int height = 0, width = 0; // pixels
    float scale = 0.0f;        // logical pixels / 96
};
#ifdef _WIN32
// The current display mode of the calling thread's display.
DisplayMetrics QueryDisplaySettings();
#endif
} // namespace zov
