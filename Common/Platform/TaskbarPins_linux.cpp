#include "TaskbarPins.h"

namespace zov::platform
{
void UnpinFromTaskbar (const std::string& /*linkPath*/)
{
    // The Linux desktops keep no pins of ours to remove.
}
} // namespace zov::platform
