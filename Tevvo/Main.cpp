// Tevvo: the small launcher the settings program runs to learn the screen DPI and to have
// itself started again after a pause. It has no window, log or settings of its own.
#include "LauncherSystem.h"

int main (int argc, char** argv)
{
    const auto args = tevvo::GetProcessArguments (argc, argv);
    return tevvo::RunLauncher (args, tevvo::GetRawCommandLine (args), tevvo::MakeSystemServices());
}
