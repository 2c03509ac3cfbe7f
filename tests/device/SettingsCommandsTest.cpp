// What the settings exports take from the replies and what they change on the mouse.
#include "DeviceFixture.h"

#include <cstring>

namespace qzmou::testing
{
namespace
{
// Adds a helper that reads every output of QzMouV1_GetDeviceInfo in one call.
class Settings : public DeviceTest
{
protected:
    // The call's result, its error code and the target of each output pointer, kept together so
    // one fill can mark them all.
    struct Info
    {
        int result;
        int err;
        ConnectionType type;
        QzULong32 v[3];
        uint16_t word;
        uint8_t b[10];
    };

    static Info ReadInfo (const std::u16string& path)
    {
        Info i;
        // The 0xAB fill shows afterwards which outputs the call wrote; the failure test expects
        // every one of them cleared.
        std::memset (&i, 0xAB, sizeof (i));
        // The ten byte outputs go to consecutive slots of b, so one memcmp can compare them all.
        i.result = QzMouV1_GetDeviceInfo (P (path), &i.err, &i.type, &i.v[0], &i.v[1], &i.v[2], &i.word, i.b, i.b + 1,
                                          i.b + 2, i.b + 3, i.b + 4, i.b + 5, i.b + 6, i.b + 7, i.b + 8, i.b + 9);
        return i;
    }
};

TEST_F (Settings, DeviceInfoPerKind)
{
    Plug (SimKind::Cable);
    Plug (SimKind::Receiver);
    Plug (SimKind::Bluetooth);
    // All three kinds are plugged before monitoring starts, so each is already known when its info
    // is read.
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    // The three numbers each kind fills: the cable fills only the first, the receiver the first
    // two, and Bluetooth only the third.
    struct Row
    {
        SimKind kind;
        ConnectionType type;
        QzULong32 v[3];
    } rows[] = {{SimKind::Cable, ConnectionUsb, {1234, 0, 0}},
                {SimKind::Receiver, ConnectionRfDongle, {1234, 2015, 0}},
                {SimKind::Bluetooth, ConnectionBluetooth, {0, 0, 1234}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (int (row.kind));
        const auto i = ReadInfo (PathFor (row.kind));
        ASSERT_EQ (1, i.result);
        // A successful read leaves ErrNotDone in err, not 0.
        EXPECT_EQ (ErrNotDone, i.err);
        EXPECT_EQ (row.type, i.type);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (row.v[k], i.v[k]);
        EXPECT_EQ (0x1234, i.word);
        // Rate 3, stage 1 and the levels come from the mouse's settings; the fifth output is always 0.
        const uint8_t bytes[10] = {11, 3, 13, 1, 0, 4, 8, 16, 32, 64};
        EXPECT_EQ (0, std::memcmp (bytes, i.b, 10));
    }
    // A high first byte counts as 8 thousand.
    bus->Find (PathFor (SimKind::Cable))->ModifyState ([] (sim::SimState& s) { s.mouseVersion[0] = 0x85; });
    EXPECT_EQ (8234u, ReadInfo (PathFor (SimKind::Cable)).v[0]);
}

TEST_F (Settings, FailedReadLeavesClearedOutputs)
{
    auto mouse = Started (SimKind::Cable);
    // FailNext (2) makes the read fail; the err of 2 and the zeroed outputs below show what a
    // failed call leaves behind.
    mouse->FailNext (2);
    const auto i = ReadInfo (mouse->Path());
    EXPECT_EQ (0, i.result);
    EXPECT_EQ (2, i.err);
    EXPECT_EQ (ConnectionNone, i.type);
    EXPECT_EQ (0u, i.v[0] + i.v[1] + i.v[2]);
    EXPECT_EQ (0, i.word);
    // Every byte output is zero despite the 0xAB fill, so a failed call clears its outputs instead
    // of leaving them untouched.
    for (auto b : i.b)
        EXPECT_EQ (0, b);
}

TEST_F (Settings, BatteryLengthInAndOut)
{
    auto mouse = Started (SimKind::Cable);
    mouse->ModifyState ([] (sim::SimState& s) { s.battery = 57; });
    uint8_t buffer[60];
    std::memset (buffer, 0xEE, sizeof (buffer));
    uint16_t length = 60;
    ASSERT_EQ (1, QzMouV1_GetBatteryLevel (P (mouse->Path()), nullptr, buffer, &length));
    // The battery level set above shows up at offset 6 of the copied reply.
    EXPECT_EQ (57, buffer[6]);
    EXPECT_EQ (12, length); // payload length 7 plus 5

    std::memset (buffer, 0xEE, sizeof (buffer));
    // With room for only 2 bytes, the call copies 2 and still reports the full 12, so a caller can
    // learn the size it needs.
    length = 2;
    ASSERT_EQ (1, QzMouV1_GetBatteryLevel (P (mouse->Path()), nullptr, buffer, &length));
    EXPECT_EQ (12, length);
    EXPECT_EQ (0xEE, buffer[2]); // only two bytes copied
    length = 60;
    // A null buffer is accepted, and the call still returns 1.
    EXPECT_EQ (1, QzMouV1_GetBatteryLevel (P (mouse->Path()), nullptr, nullptr, &length));
}

TEST_F (Settings, BatteryNeverCopiesMoreThanTheReplyHolds)
{
    auto mouse = Started (SimKind::Bluetooth); // 21-byte replies
    // Replaces the simulated mouse's answer to this command with a reply whose length bytes claim
    // 0xFFFF.
    mouse->SetHandler (0xC0, 0x0A,
                       [] (SimMouse& m, const uint8_t* c, sim::SimState&, sim::SimReplies& out)
                       {
                           auto r = m.ReplyTo (c);
                           r[3] = 0xFF, r[4] = 0xFF; // claims far more than it carries
                           out.push_back (r);
                       });
    // The buffer and the 65535 length are both larger than any reply, so only the reply's own size
    // can stop the copy.
    std::vector<uint8_t> buffer (70000, 0xEE);
    uint16_t length = 65535;
    ASSERT_EQ (1, QzMouV1_GetBatteryLevel (P (mouse->Path()), nullptr, buffer.data(), &length));
    EXPECT_EQ (0xEE, buffer[16]); // 21 - 5 bytes at most
    // The reported length is the claimed 0xFFFF plus 5, wrapped to 16 bits: 0x10004 keeps only 4.
    EXPECT_EQ (uint16_t (0xFFFF + 5), length);
}

TEST_F (Settings, WritesChangeTheMouse)
{
    auto mouse = Started (SimKind::Cable);
    const auto p = P (mouse->Path());
    // Stage 3 with five levels, then a call of all zeros that changes only the stage, to 0, and
    // leaves the levels as written here.
    ASSERT_EQ (1, QzMouV1_SetDPI (p, nullptr, 3, 1, 5, 10, 20, 40, 160));
    ASSERT_EQ (1, QzMouV1_SetDPI (p, nullptr, 0, 0, 0, 0, 0, 0, 0)); // stage only
    ASSERT_EQ (1, QzMouV1_SetReportRate (p, nullptr, 1));
    ASSERT_EQ (1, QzMouV1_SetSensorSnap (p, nullptr, 1));
    ASSERT_EQ (1, QzMouV1_SetRFDonglePairing (p, nullptr, 1));
    // The product argument 0x0A01 lands low byte first in the mouse's last stored bytes, checked
    // below.
    ASSERT_EQ (1, QzMouV1_StoreDataInExternalMemory (p, nullptr, 0x0A01, 7, 1, 0, 0, 0, 1, 14));
    const auto s = mouse->State();
    EXPECT_EQ (0, s.dpiStage);
    const uint8_t dpi[5] = {5, 10, 20, 40, 160};
    EXPECT_EQ (0, std::memcmp (dpi, s.dpi, 5));
    EXPECT_EQ (1, s.reportRate);
    EXPECT_EQ (1, s.sensorSnap);
    EXPECT_TRUE (s.pairing);
    EXPECT_EQ ((Bytes{0x01, 0x0A, 1, 1, 0, 0, 14}), s.lastStore);
}

TEST_F (Settings, LightingRoundTrip)
{
    auto mouse = Started (SimKind::Bluetooth);
    const auto p = P (mouse->Path());
    // Fourteen bytes and then the four flags, in the same order the Ex getter returns them.
    ASSERT_EQ (1, QzMouV1_SetLightingInfoEx (p, nullptr, 6, 100, 4, 0, 1, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 1, 0));
    uint8_t b[14];
    int f[4];
    ASSERT_EQ (1, QzMouV1_GetLightingInfoEx (p, nullptr, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8,
                                             b + 9, b + 10, b + 11, b + 12, b + 13, f, f + 1, f + 2, f + 3));
    const uint8_t bytes[14] = {6, 100, 4, 0, 1, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ (0, std::memcmp (bytes, b, 14));
    EXPECT_EQ (0, f[0]);
    EXPECT_EQ (1, f[1]);
    EXPECT_EQ (1, f[2]);
    EXPECT_EQ (0, f[3]);

    // The plain form writes no flags and no variant, and reads no variant.
    ASSERT_EQ (1, QzMouV1_SetLightingInfo (p, nullptr, 2, 30, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    // After the plain write, the two bytes past the thirteen it takes read 0 on the mouse.
    EXPECT_EQ (0, mouse->State().lighting[13]);
    EXPECT_EQ (0, mouse->State().lighting[14]);
    uint8_t m[13];
    ASSERT_EQ (1, QzMouV1_GetLightingInfo (p, nullptr, m, m + 1, m + 2, m + 3, m + 4, m + 5, m + 6, m + 7, m + 8, m + 9,
                                           m + 10, m + 11, m + 12));
    const uint8_t plain[13] = {2, 30, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ (0, std::memcmp (plain, m, 13));
    // All outputs null: the command still goes out.
    mouse->ClearWritten();
    EXPECT_EQ (1, QzMouV1_GetLightingInfo (p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Only the read command was written, even though there was nowhere to store the answer.
    EXPECT_EQ (1u, mouse->WrittenReports().size());
}

TEST_F (Settings, LightingRanges)
{
    auto mouse = Started (SimKind::Cable);
    const auto p = P (mouse->Path());
    // The first row sits at every limit and is accepted; each other row goes one past a single
    // limit: mode 7, brightness 101, speed 5, reserved 1, variant 2.
    struct Row
    {
        uint8_t mode, brightness, speed, reserved, variant;
        int result;
    } rows[] = {{6, 100, 4, 0, 1, 1}, {7, 0, 0, 0, 0, 0}, {0, 101, 0, 0, 0, 0},
                {0, 0, 5, 0, 0, 0},   {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 2, 0}};
    for (const auto& r : rows)
    {
        int err = 0;
        EXPECT_EQ (r.result, QzMouV1_SetLightingInfoEx (p, &err, r.mode, r.brightness, r.speed, r.reserved, r.variant,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        // Accepted rows leave ErrNotDone and rejected ones ErrBadArgument.
        EXPECT_EQ (r.result == 1 ? ErrNotDone : ErrBadArgument, err);
    }
    // Only the accepted row reached the mouse; rejected arguments are refused before anything is
    // sent.
    EXPECT_EQ (1u, mouse->WrittenReports().size());
}

TEST_F (Settings, ResetPartErrorRules)
{
    auto mouse = Started (SimKind::Cable);
    const auto p = P (mouse->Path());
    int err = 77;
    // Part 4 is outside the accepted parts and fails before the device is touched.
    EXPECT_EQ (0, QzMouV1_ResetPartToDefault (p, 4, &err));
    EXPECT_EQ (77, err); // untouched, nothing sent
    EXPECT_TRUE (mouse->WrittenReports().empty());
    // An unplugged path fails with ErrNotReady instead.
    EXPECT_EQ (0, QzMouV1_ResetPartToDefault (P (u"/dev/hidraw9"), 1, &err));
    EXPECT_EQ (ErrNotReady, err);

    // Changes the lighting first, so the reset below has something to undo.
    ASSERT_EQ (1, QzMouV1_SetLightingInfo (p, nullptr, 5, 5, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    err = 77;
    EXPECT_EQ (1, QzMouV1_ResetPartToDefault (p, 0, &err));
    // A successful part reset writes 0 to err, unlike the ErrNotDone that other successful calls
    // here leave.
    EXPECT_EQ (0, err);
    // Part 0 puts the lighting back to the simulated mouse's default state.
    EXPECT_EQ (sim::SimState{}.lighting, mouse->State().lighting);
    EXPECT_EQ (1, QzMouV1_ResetPartToDefault (p, 1, nullptr)); // accepted and sent
    EXPECT_EQ (1, mouse->State().partResets[1]);
}

TEST_F (Settings, FactoryResetRestoresTheMouse)
{
    auto mouse = Started (SimKind::Receiver);
    const auto p = P (mouse->Path());
    // The rate is set to 0 here, so a later 3 can only come from the reset.
    ASSERT_EQ (1, QzMouV1_SetReportRate (p, nullptr, 0));
    // Firmware other than the model's default: a reset restores settings, never the firmware.
    mouse->ModifyState (
        [] (sim::SimState& s)
        {
            s.mouseVersion[3] = 9;
            s.receiverVersion[3] = 8;
        });
    const auto before = mouse->State();
    int err = 0;
    ASSERT_EQ (1, QzMouV1_ResetToManufactureSetting (p, &err));
    EXPECT_EQ (ErrNotDone, err);
    // The reset brings the rate from 0 back to 3, the rate the device info test reads from a fresh
    // mouse.
    EXPECT_EQ (3, mouse->State().reportRate);
    EXPECT_EQ (1, mouse->State().factoryResets);
    // Both version blocks were changed before the reset and are unchanged after it.
    EXPECT_EQ (0, std::memcmp (before.mouseVersion, mouse->State().mouseVersion, 4));
    EXPECT_EQ (0, std::memcmp (before.receiverVersion, mouse->State().receiverVersion, 4));
}
} // namespace
} // namespace qzmou::testing
