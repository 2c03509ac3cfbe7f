// A second program on the virtual mouse: registers like the programs, starts monitoring and runs
// one command on one interface.
//   vm_peer <device path> set-name <index> <ascii name> | get-name <index>
// Prints the name read; exits 0 on success.

#include "InterfaceRows.h"
#include "PathText.h"
#include "QzMouV1.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const QzChar16* Q (const std::u16string& s)
{
    return reinterpret_cast<const QzChar16*> (s.c_str());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    auto rows = qzmou::sim::InterfaceRows();
    QzMouV1_RegisterSupportedDevices (rows.data(), 3, nullptr, nullptr, nullptr);
    if (QzMouV1_StartMonitoringDeviceChange (nullptr) != 1)
        return 3;
    const std::u16string path = qzmou::Utf8ToUtf16 (argv[1]);
    const std::string command = argv[2];
    const uint8_t index = uint8_t (std::atoi (argv[3]));
    int err = 0;
    int ok = 0;
    if (command == "set-name" && argc > 4)
        ok = QzMouV1_SetMacroKeyNameInfo (Q (path), &err, index, 1033, Q (qzmou::Utf8ToUtf16 (argv[4])));
    else if (command == "get-name")
    {
        int hasName = 0;
        uint16_t lang = 0;
        QzChar16 name[29] = {};
        ok = QzMouV1_GetMacroKeyNameInfo (Q (path), &err, index, &hasName, &lang, name);
        for (int i = 0; ok && name[i] != 0; ++i)
            std::putchar (char (name[i]));
        std::putchar ('\n');
    }
    QzMouV1_StopMonitoringDeviceChange();
    QzMouV1_UnregisterAllSupportedDevices();
    return ok == 1 ? 0 : 1;
}
