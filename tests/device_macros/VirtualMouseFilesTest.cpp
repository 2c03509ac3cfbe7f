// The virtual mouse's state file and connection hello: what survives a round trip, and what bad
// input leaves alone.

#include "SimStateFile.h"
#include "VirtualHello.h"
#include "VirtualMouseServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using qzmou::sim::SimState;

namespace
{
TEST (VirtualMouseState, RoundTripKeepsEverySetting)
{
    SimState s;
    s.dpiStage = 3;
    s.dpi[4] = 160;
    s.reportRate = 1;
    s.sensorSnap = 1;
    s.lighting[0] = 7;
    s.battery = 42;
    ASSERT_TRUE (qzvm::SetFirmwareNumber (s, 106));
    s.buttons[6] = {0x40, 225, {1, 2, 3}, 0, 513};
    s.macros[13].count = 2;
    for (int i = 0; i < 12; ++i)
        s.macros[13].events[size_t (i)] = uint8_t (i + 1);
    s.macros[13].languageId = 1033;
    s.macros[13].nameBytes = {'h', 0, 'i', 0};

    SimState back;
    ASSERT_TRUE (qzvm::LoadSimState (qzvm::SaveSimState (s), back));
    EXPECT_EQ (qzvm::SaveSimState (back), qzvm::SaveSimState (s));
    EXPECT_EQ (back.macros[13].events[12], 0xFF);
    EXPECT_EQ (qzvm::FirmwareNumber (back.mouseVersion), 106u);
}

TEST (VirtualMouseState, BadLinesChangeNothing)
{
    const SimState defaults;
    for (const char* text :
         {"", "dpi 9 1 2 3 4 5", "dpi 1 2", "rate 4", "battery 101", "firmware 128000", "firmware x",
          "button 7 1 1 1 1 1 1 1", "button 0 1 1 1 1 1 1 70000", "macro 15 1 0 010203040506 -", "macro 1 2 0 0102 -",
          "macro 1 1 0 01020304050g -", "macro 1 1 0 010203040506 " /* no name field */, "macro 1 99 0 - -",
          "lighting 1 2 3", "\x01\x02garbage"})
    {
        SimState s;
        qzvm::LoadSimState (text, s);
        EXPECT_EQ (qzvm::SaveSimState (s), qzvm::SaveSimState (defaults)) << text;
    }
}

TEST (VirtualMouseHello, RoundTripAndRejects)
{
    tqHid::HidInfo info;
    info.vendorId = 0x2E8B;
    info.productId = 0x0A03;
    info.collections.push_back ({0xFF05, 1, 21, 21, 0, {4}});
    tqHid::HidInfo back;
    ASSERT_TRUE (tqHid::DecodeVirtualHello (tqHid::EncodeVirtualHello (info), back));
    EXPECT_EQ (back.productId, 0x0A03);
    ASSERT_EQ (back.collections.size(), 1u);
    EXPECT_EQ (back.collections[0].inputReportLength, 21);
    EXPECT_EQ (back.collections[0].reportIds, std::vector<uint8_t>{4});
    for (const char* bad : {"", "QZVM2 1 2 3 0", "QZVM1 70000 1 1 0", "QZVM1 1 1 1 1 65280 1 65", "QZVM1 1 1 1 99"})
        EXPECT_FALSE (tqHid::DecodeVirtualHello (bad, back)) << bad;
}

TEST (VirtualMouseServer, SocketPathsTooLongForAnAddressAreRefusedAndLeaveNothing)
{
    namespace fs = std::filesystem;
    // Each socket is bound under a hidden name a few characters longer than its own: folders
    // where the name fits but the hidden one does not, for the first and for a later interface.
    const fs::path base = fs::temp_directory_path() / ("qzvm-long-" + std::to_string (getpid()));
    for (size_t folderLength : {94u, 90u})
    {
        std::string folder = base.string() + "/";
        folder += std::string (folderLength - folder.size(), 'x');
        fs::create_directories (folder);
        qzvm::ServerOptions options;
        options.folder = folder;
        options.kinds = {qzmou::sim::SimKind::Cable, qzmou::sim::SimKind::Receiver};
        options.latency = std::chrono::microseconds (0);
        qzvm::VirtualMouseServer server;
        std::string error;
        EXPECT_FALSE (server.Start (options, error)) << folderLength;
        EXPECT_NE (error.find ("too long"), std::string::npos) << error;
        // The folder's lock file stays, as lock files do: nothing else may.
        for (const auto& entry : fs::directory_iterator (folder))
            EXPECT_EQ (entry.path().filename(), ".lock") << "left behind for a folder of " << folderLength;
        fs::remove_all (base);
    }
}
} // namespace
