// The mouse's answers to the button and macro commands.
#include "SimMouse.h"

namespace qzmou::sim
{
void InstallButtonMacroHandlers (SimMouse&)
{
}
} // namespace qzmou::sim
