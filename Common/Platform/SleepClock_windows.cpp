#include "SleepClock.h"

namespace zov::platform
{
std::uint64_t MsAsleepSinceBoot()
{
    return 0; // the window receives WM_POWERBROADCAST and the toolkit calls resumed()
}
} // namespace zov::platform
