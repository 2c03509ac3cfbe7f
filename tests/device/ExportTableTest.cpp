// One table over every settings export: the common sequence (not ready, unknown path, bad
// arguments, good reply, device error, silence) and the exact bytes of each command report.
#include "DeviceFixture.h"
#include "PayloadGuards.h"

namespace qzmou::testing
{
namespace
{
// Chooses, per export, which err value DeviceErrorByteReachesCaller,
// SilentMouseFailsAfterTheReplyWait and GoldenBytesOnCableAndBluetooth expect.
enum class ErrRule
{
    DeviceByte,       // *err receives the mouse's error byte
    StaysNotDone,     // factory reset: *err stays -1 on every failure
    NotExamined,      // connection status: the reply is not judged, only I/O failures count (-4)
    AlwaysDeviceByte, // part reset: *err always gets the byte, 0 on success
};

struct ExportCase
{
    // Passed to SCOPED_TRACE so a failing expectation names the export.
    const char* name;
    // Calls the export with valid arguments and output pointers and returns its result; every case
    // has one.
    std::function<int (const QzChar16*, int*)> good;
    std::function<int (const QzChar16*, int*)> bad; // out of range or a required pointer missing
    Bytes expected;                                 // from offset 1: direction, code, length, payload
    // When set, the report id stays 0 on Bluetooth instead of becoming 4.
    bool reportIdZero = false;
    ErrRule rule = ErrRule::DeviceByte;
};

// Appends n bytes of tail to head, building expected reports that end with a guard array.
Bytes Concat (Bytes head, const uint8_t* tail, size_t n)
{
    head.insert (head.end(), tail, tail + n);
    return head;
}

std::vector<ExportCase> Cases()
{
    // The part number 2 that ResetPartToDefault's case passes, followed by the 8 bytes of
    // kResetGuard; the expected length 9 counts both.
    uint8_t partPayload[9] = {2};
    std::memcpy (partPayload + 1, kResetGuard, 8);
    // Each bad lambda differs from its good one in a single argument, for example SetDPI's last
    // value 160 against 161 or GetBatteryLevel's length pointer left null;
    // StoreDataInExternalMemory's bad case passes all zeros. Its good case shows 0x0A01 sent low
    // byte first, as 0x01, 0x0A.
    return {
        {"GetDeviceInfo",
         [] (auto p, auto e)
         {
             ConnectionType t;
             QzULong32 v1, v2, v3;
             uint16_t w;
             uint8_t b[10];
             // Every output points at valid storage, so the call is judged only on path and reply.
             return QzMouV1_GetDeviceInfo (p, e, &t, &v1, &v2, &v3, &w, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6,
                                           b + 7, b + 8, b + 9);
         },
         nullptr, Concat ({0xC0, 0x00, 4, 0}, kDeviceInfoGuard, 4)},
        {"SetDPI",
         [] (auto p, auto e) { return QzMouV1_SetDPI (p, e, 2, 1, 4, 8, 16, 32, 160); },
         [] (auto p, auto e) { return QzMouV1_SetDPI (p, e, 2, 1, 4, 8, 16, 32, 161); },
         {0x40, 0x06, 7, 0, 2, 1, 4, 8, 16, 32, 160}},
        {"SetReportRate",
         [] (auto p, auto e) { return QzMouV1_SetReportRate (p, e, 2); },
         [] (auto p, auto e) { return QzMouV1_SetReportRate (p, e, 4); },
         {0x40, 0x04, 1, 0, 2}},
        {"SetSensorSnap",
         [] (auto p, auto e) { return QzMouV1_SetSensorSnap (p, e, 1); },
         [] (auto p, auto e) { return QzMouV1_SetSensorSnap (p, e, 2); },
         {0x40, 0x05, 1, 0, 1}},
        {"GetLightingInfo",
         [] (auto p, auto e)
         {
             uint8_t b[13];
             return QzMouV1_GetLightingInfo (p, e, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9,
                                             b + 10, b + 11, b + 12);
         },
         nullptr,
         {0xC0, 0x01, 0, 0}},
        {"GetLightingInfoEx",
         [] (auto p, auto e)
         {
             uint8_t b[14];
             int f[4];
             return QzMouV1_GetLightingInfoEx (p, e, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9,
                                               b + 10, b + 11, b + 12, b + 13, f, f + 1, f + 2, f + 3);
         },
         nullptr,
         {0xC0, 0x01, 0, 0}},
        {"SetLightingInfo",
         [] (auto p, auto e) { return QzMouV1_SetLightingInfo (p, e, 3, 50, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9); },
         [] (auto p, auto e) { return QzMouV1_SetLightingInfo (p, e, 3, 50, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9); },
         {0x40, 0x10, 15, 0, 3, 50, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}},
        {"SetLightingInfoEx",
         [] (auto p, auto e)
         { return QzMouV1_SetLightingInfoEx (p, e, 3, 50, 2, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 1, 1); },
         [] (auto p, auto e)
         { return QzMouV1_SetLightingInfoEx (p, e, 3, 50, 2, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 1, 1); },
         {0x40, 0x10, 15, 0, 3, 50, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x13, 1}},
        {"GetBatteryLevel",
         [] (auto p, auto e)
         {
             uint8_t b[60];
             // n starts at the buffer's size, 60.
             uint16_t n = 60;
             return QzMouV1_GetBatteryLevel (p, e, b, &n);
         },
         [] (auto p, auto e)
         {
             uint8_t b[60];
             // The null length pointer is what makes this the bad case.
             return QzMouV1_GetBatteryLevel (p, e, b, nullptr);
         },
         {0xC0, 0x0A, 0, 0}},
        {"GetWirelessMouseConnectionStatus",
         [] (auto p, auto e) { return QzMouV1_GetWirelessMouseConnectionStatus (p, e); },
         nullptr,
         {0xC0, 0x09, 0, 0},
         true,
         ErrRule::NotExamined},
        {"SetRFDonglePairing",
         [] (auto p, auto e) { return QzMouV1_SetRFDonglePairing (p, e, 5); },
         nullptr,
         {0x40, 0x09, 1, 0, 1},
         true},
        {"ResetToManufactureSetting", [] (auto p, auto e) { return QzMouV1_ResetToManufactureSetting (p, e); }, nullptr,
         Concat ({0x40, 0x62, 8, 0}, kResetGuard, 8), false, ErrRule::StaysNotDone},
        {"ResetPartToDefault", [] (auto p, auto e) { return QzMouV1_ResetPartToDefault (p, 2, e); }, nullptr,
         Concat ({0x40, 0x63, 9, 0}, partPayload, 9), false, ErrRule::AlwaysDeviceByte},
        {"StoreDataInExternalMemory",
         [] (auto p, auto e) { return QzMouV1_StoreDataInExternalMemory (p, e, 0x0A01, 1, 0, 5, 1, 3, 0, 9); },
         [] (auto p, auto e) { return QzMouV1_StoreDataInExternalMemory (p, e, 0, 0, 0, 0, 0, 0, 0, 0); },
         {0x40, 0x60, 7, 0, 0x01, 0x0A, 1, 0, 1, 3, 0}},
    };
}

class ExportTable : public DeviceTest
{
};

// A plugged mouse that was never started: every export returns 0 with ErrNotReady and writes
// nothing.
TEST_F (ExportTable, BeforeMonitoringNothingIsSent)
{
    auto mouse = Plug (SimKind::Cable);
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        int err = 99;
        EXPECT_EQ (0, c.good (P (mouse->Path()), &err));
        EXPECT_EQ (ErrNotReady, err);
    }
    EXPECT_TRUE (mouse->WrittenReports().empty());
}

TEST_F (ExportTable, UnknownOrPartialPathIsNotReady)
{
    auto mouse = Started (SimKind::Cable); // listed as /dev/hidraw1
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        // A path that extends or truncates the listed one, or is empty, is refused just like a
        // null path, so the lookup needs the whole path.
        for (const std::u16string path : {u"/dev/hidraw11", u"/dev/hidraw", u""})
        {
            int err = 99;
            EXPECT_EQ (0, c.good (P (path), &err));
            EXPECT_EQ (ErrNotReady, err);
        }
        int err = 99;
        EXPECT_EQ (0, c.good (nullptr, &err));
        EXPECT_EQ (ErrNotReady, err);
    }
    EXPECT_TRUE (mouse->WrittenReports().empty());
}

TEST_F (ExportTable, OutOfRangeArgumentsSendNothing)
{
    auto mouse = Started (SimKind::Cable);
    for (const auto& c : Cases())
    {
        if (!c.bad)
            continue;
        SCOPED_TRACE (c.name);
        int err = 99;
        // Refused before any I/O, as the empty written list after the loop shows.
        EXPECT_EQ (0, c.bad (P (mouse->Path()), &err));
        EXPECT_EQ (ErrBadArgument, err);
    }
    EXPECT_TRUE (mouse->WrittenReports().empty());
}

TEST_F (ExportTable, GoldenBytesOnCableAndBluetooth)
{
    for (auto kind : {SimKind::Cable, SimKind::Bluetooth})
    {
        SCOPED_TRACE (int (kind));
        // Stopping first lets Started expect 1 from starting monitoring again on the second pass.
        QzMouV1_StopMonitoringDeviceChange();
        auto mouse = Started (kind);
        for (const auto& c : Cases())
        {
            SCOPED_TRACE (c.name);
            mouse->ClearWritten();
            int err = 99;
            EXPECT_EQ (1, c.good (P (mouse->Path()), &err));
            // Success still leaves err at ErrNotDone, except for the part reset, which writes the
            // device byte 0.
            EXPECT_EQ (c.rule == ErrRule::AlwaysDeviceByte ? 0 : ErrNotDone, err);
            const auto written = mouse->WrittenReports();
            ASSERT_EQ (1u, written.size());
            const auto& report = written[0];
            // Every report is written at the device's full output length, padded with zeros.
            ASSERT_EQ (mouse->OutputLength(), report.size());
            // Report id 4 on Bluetooth unless the case keeps id zero, and 0 on cable. Example:
            // SetReportRate on Bluetooth expects 04 40 04 01 00 02 and then zeros up to the output
            // length.
            const uint8_t id = kind == SimKind::Bluetooth && !c.reportIdZero ? 4 : 0;
            Bytes expected (report.size(), 0);
            expected[0] = id;
            // Copies c.expected from offset 1, stopping short if the report is shorter.
            for (size_t i = 0; i < c.expected.size() && i + 1 < expected.size(); ++i)
                expected[i + 1] = c.expected[i];
            EXPECT_EQ (expected, report);
        }
        // Unplugging keeps the cable mouse from still being listed while the Bluetooth pass runs.
        bus->Unplug (mouse->Path());
    }
}

TEST_F (ExportTable, NullErrorPointerIsAccepted)
{
    auto mouse = Started (SimKind::Cable);
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        // A null err pointer must not stop the export from succeeding.
        EXPECT_EQ (1, c.good (P (mouse->Path()), nullptr));
    }
}

TEST_F (ExportTable, DeviceErrorByteReachesCaller)
{
    auto mouse = Started (SimKind::Cable);
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        // Makes the next reply report error 13, which the device-byte rules pass on to err.
        mouse->FailNext (13);
        int err = 99;
        const int result = c.good (P (mouse->Path()), &err);
        switch (c.rule)
        {
            case ErrRule::DeviceByte:
            case ErrRule::AlwaysDeviceByte:
                EXPECT_EQ (0, result);
                EXPECT_EQ (13, err);
                break;
            case ErrRule::StaysNotDone:
                EXPECT_EQ (0, result);
                EXPECT_EQ (ErrNotDone, err);
                break;
            // The connection status reply is not judged, so the export still returns 1 and err
            // keeps ErrNotDone.
            case ErrRule::NotExamined:
                EXPECT_EQ (1, result);
                EXPECT_EQ (ErrNotDone, err);
                break;
        }
    }
}

TEST_F (ExportTable, SilentMouseFailsAfterTheReplyWait)
{
    auto mouse = Started (SimKind::Cable);
    // A silent mouse never replies, so each export waits out the 50 ms reply wait set in SetUp.
    mouse->SetSilent (true);
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        int err = 99;
        EXPECT_EQ (0, c.good (P (mouse->Path()), &err));
        // Only NotExamined reports an I/O failure on silence; the factory reset keeps ErrNotDone
        // and the others leave err at 0.
        const int expected = c.rule == ErrRule::StaysNotDone  ? ErrNotDone
                             : c.rule == ErrRule::NotExamined ? ErrIoFailed
                                                              : 0;
        EXPECT_EQ (expected, err);
    }
}

TEST_F (ExportTable, LibraryObjectMissing)
{
    auto mouse = Started (SimKind::Cable);
    // With the library object destroyed, every export, registration and start must fail.
    test::DestroyLibraryObject();
    for (const auto& c : Cases())
    {
        SCOPED_TRACE (c.name);
        int err = 99;
        EXPECT_EQ (0, c.good (P (mouse->Path()), &err));
        EXPECT_EQ (ErrNotReady, err);
    }
    EXPECT_EQ (0, RegisterProgramRows());
    EXPECT_EQ (0, QzMouV1_StartMonitoringDeviceChange (nullptr));
    // Destroying the object stopped monitoring and closed every handle.
    EXPECT_EQ (0, mouse->OpenHandleCount());
    // Recreated so that TearDown's stop and unregister calls run against a library object again.
    test::RecreateLibraryObject();
}
} // namespace
} // namespace qzmou::testing
