// Tevvo: the small launcher the settings program runs to learn the screen DPI and to have
// itself started again after a pause. It has no window, log or settings of its own.
#include "LauncherSystem.h"

int main (int argc, char** argv)
{
    const auto args = zov::tevvo::GetProcessArguments (argc, argv);
    return zov::tevvo::RunLauncher (args, zov::tevvo::GetRawCommandLine (args), zov::tevvo::MakeSystemServices());
}
