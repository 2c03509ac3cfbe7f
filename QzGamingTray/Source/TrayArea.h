#pragma once

namespace zov::tray
{
// Whether an XEmbed tray area runs: a manager owns "_NET_SYSTEM_TRAY_S<screen>" on the display
// (asked over a private connection, so the toolkit's is never touched). Without one the toolkit
// would map its icon window as a stray window on the desktop.
class TrayArea
{
public:
    TrayArea();
    ~TrayArea();
    TrayArea (const TrayArea&) = delete;
    TrayArea& operator= (const TrayArea&) = delete;

    bool IsAvailable();

private:
    void* display = nullptr;
    unsigned long selection = 0;
};
} // namespace zov::tray
