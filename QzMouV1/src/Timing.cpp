/*
 * Hands out one process-wide TimingSettings, built on first use.
 */
#include "Timing.h"

namespace qzmou
{
TimingSettings& Timing()
{
    static TimingSettings settings;
    return settings;
}
} // namespace qzmou
