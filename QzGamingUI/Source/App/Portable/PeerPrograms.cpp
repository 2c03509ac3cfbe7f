/*
 * Reads leading digits only, giving 0 past 9999 or when anything but a line end follows: '144\n'
 * gives 144, while '144 dpi', '' and '-5' give 0.
 */
#include "PeerPrograms.h"

#include <cctype>

namespace zov
{
int ParseLauncherDpi (const std::string& output)
{
    int value = 0;
    std::size_t i = 0;
    for (; i < output.size() && std::isdigit (static_cast<unsigned char> (output[i])); ++i)
    {
        value = value * 10 + (output[i] - '0');
        if (value > 9999)
            return 0;
    }
    const bool endsWell = i == output.size() || output[i] == '\n' || output[i] == '\r';
    return i > 0 && endsWell ? value : 0;
}
} // namespace zov
