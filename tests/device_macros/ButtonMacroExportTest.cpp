// Button and macro exports end to end: the real exports against SimMouse through the fake backend.

#include "DeviceFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace qzmou::testing;
using qzmou::sim::SimReplies;
using qzmou::sim::SimState;

namespace
{
// The three simulated interfaces; most tests repeat their checks once per kind, unplugging between
// rounds.
const SimKind kKinds[] = {SimKind::Cable, SimKind::Receiver, SimKind::Bluetooth};

// Gives the label that SCOPED_TRACE shows, so a failure names the interface it happened on.
const char* KindName (SimKind k)
{
    return k == SimKind::Cable ? "cable" : k == SimKind::Receiver ? "receiver" : "bluetooth";
}

// Builds count distinct events whose bytes vary by index: type is 2 for even i and 1 for odd i.
// For example, i = 3 gives type 1 with bytes {3, 7, 0, 9, 0}; the i * 3 byte wraps once i passes
// 85.
std::vector<tagQzMouseMacroKeyData> Events (int count)
{
    std::vector<tagQzMouseMacroKeyData> e (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        e[size_t (i)] = {uint8_t (i % 2 ? 1 : 2), {uint8_t (i), uint8_t (4 + i % 90), 0, uint8_t (i * 3), 0}};
    return e;
}

// Compares whole events byte for byte at 6 bytes each (type plus five data bytes). The size check
// comes first, so memcmp never reads past the shorter vector.
bool Same (const std::vector<tagQzMouseMacroKeyData>& a, const std::vector<tagQzMouseMacroKeyData>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * 6) == 0;
}

// Start stores the started device's path, and every later export call in a test addresses the
// mouse through P (path).
class ButtonMacroExports : public DeviceTest
{
protected:
    std::u16string path;
    std::shared_ptr<SimMouse> Start (SimKind kind)
    {
        path = PathFor (kind);
        return Started (kind);
    }

    // The list as read back, or nullopt-like empty with ok false.
    bool ReadMacro (uint8_t index, std::vector<tagQzMouseMacroKeyData>& out, uint16_t capacity = 100)
    {
        // Fills the buffer with 0xEE so that any slot the export did not write stays recognisable.
        // count carries the capacity in and the number of events read out.
        out.assign (capacity, tagQzMouseMacroKeyData{0xEE, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}});
        uint16_t count = capacity;
        int err = 0;
        const int ok = QzMouV1_GetMacroKeyData (P (path), &err, index, out.data(), &count);
        // Keeps only the events the export reported, or none when it returned 0. Success needs
        // both a return of 1 and err -1.
        out.resize (ok ? count : 0);
        return ok == 1 && err == -1;
    }
};

// For each row, one assignment must produce exactly one report with a fixed 13-byte header, change
// the simulated button, and read back through the caller-facing maps.
TEST_F (ButtonMacroExports, ButtonAssignmentsRoundTripWithTheMaps)
{
    struct Row
    {
        uint8_t button, function, key, option, value, extra;
        uint8_t deviceFunction, deviceKey;
        uint8_t readFunction, readKey;
    };
    // Each row holds the caller's arguments, the function and key the device should store, and
    // what the read exports should return. Button 6 shows the mapping is not symmetric: caller
    // function 14 is stored as 0xFF and read back as 18.
    const Row rows[] = {
        {0, 3, 2, 1, 0, 0, 3, 2, 3, 2},            // macro 3, repeat 2
        {1, 15, 0, 0, 4, 0, 0x40, 0, 15, 0},       // mouse function, type in the value byte
        {2, 16, 201, 0, 0, 0, 0x42, 224, 16, 201}, // left control
        {3, 17, 202, 2, 9, 8, 0x43, 225, 17, 202}, // left shift
        {4, 18, 200, 0, 0, 0, 0xFF, 200, 18, 200},
        {6, 14, 0, 0, 0, 0, 0xFF, 0, 18, 0}, // 14 is not a device function: factory
    };
    for (SimKind kind : kKinds)
    {
        SCOPED_TRACE (KindName (kind));
        auto mouse = Start (kind);
        for (const Row& r : rows)
        {
            int err = 0;
            mouse->ClearWritten();
            ASSERT_EQ (1, QzMouV1_SetButtonRedefineKeyInfo (P (path), &err, r.button, r.function, r.key, r.option,
                                                            r.value, r.extra));
            EXPECT_EQ (err, -1);
            const auto written = mouse->WrittenReports();
            ASSERT_EQ (written.size(), 1u);
            // Bluetooth reports are 21 bytes and the others 65, so anything past the header is
            // padding whose length depends on the interface.
            EXPECT_EQ (written[0].size(), kind == SimKind::Bluetooth ? 21u : 65u);
            // The first byte is 4 on Bluetooth and 0 otherwise. The device numbers buttons from
            // one, so caller button 2 appears as 3.
            EXPECT_EQ (Bytes (written[0].begin(), written[0].begin() + 13),
                       (Bytes{uint8_t (kind == SimKind::Bluetooth ? 4 : 0), 0x40, 0x1A, 7, 0, uint8_t (r.button + 1),
                              r.deviceFunction, 0, r.deviceKey, r.option, r.value, r.extra, 0}));
            const auto b = mouse->State().buttons[r.button];
            EXPECT_EQ (b.function, r.deviceFunction);
            EXPECT_EQ (b.key, r.deviceKey);
        }
        // Edits the simulated state directly to reach cases the set export cannot produce. Button
        // 5 gets a device key with no caller equivalent, and each button gets a distinct 16-bit
        // count: i = 0 gives 0x3101 and i = 6 gives 0x3707.
        mouse->ModifyState (
            [] (SimState& s)
            {
                s.buttons[5].key = 230; // no caller key: unknown
                s.buttons[5].function = 0x41;
                for (int i = 0; i < 7; ++i)
                    s.buttons[size_t (i)].pressingCount = uint16_t (0x0101 * (i + 1) + 0x3000);
            });

        // Output pairs: d[2b] is button b's function and d[2b + 1] its key.
        uint8_t d[14] = {};
        int err = 0;
        ASSERT_EQ (1, QzMouV1_GetButtonsDefinition (P (path), &err, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6],
                                                    &d[7], &d[8], &d[9], &d[10], &d[11], &d[12], &d[13]));
        for (const Row& r : rows)
        {
            EXPECT_EQ (d[2 * r.button], r.readFunction) << int (r.button);
            EXPECT_EQ (d[2 * r.button + 1], r.readKey) << int (r.button);
        }
        // Button 5, with function 0x41 and unmapped key 230, reads back as 0xFF for both function
        // and key.
        EXPECT_EQ (d[10], 0xFF);
        EXPECT_EQ (d[11], 0xFF);

        // Three bytes per button for all seven buttons; x[9..11] belong to button 3 and must
        // return its option, value and extra unchanged.
        uint8_t x[21] = {};
        ASSERT_EQ (1, QzMouV1_GetButtonsRedefinedKeyInfo (P (path), &err, &x[0], &x[1], &x[2], &x[3], &x[4], &x[5],
                                                          &x[6], &x[7], &x[8], &x[9], &x[10], &x[11], &x[12], &x[13],
                                                          &x[14], &x[15], &x[16], &x[17], &x[18], &x[19], &x[20]));
        EXPECT_EQ (std::vector<uint8_t> (x + 9, x + 12), (std::vector<uint8_t>{2, 9, 8}));

        // Button 0 was assigned macro 3. Button 1 holds a mouse function, so its macro number
        // reads 0.
        uint8_t m[7] = {};
        ASSERT_EQ (1,
                   QzMouV1_GetButtonsMacroKeyNumber (P (path), &err, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6]));
        EXPECT_EQ (m[0], 3);
        EXPECT_EQ (m[1], 0);

        // Both bytes of each count must survive the read, which the 0x3000 offset makes visible.
        uint16_t c[7] = {};
        ASSERT_EQ (1,
                   QzMouV1_GetButtonsPressingCount (P (path), &err, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (c[i], 0x0101 * (i + 1) + 0x3000);
        // Stops monitoring and unplugs, so the next kind's Start gets a fresh device on a new
        // path.
        QzMouV1_StopMonitoringDeviceChange();
        bus->Unplug (path);
    }
}

// Each call breaks one range rule: button 7, function 19, key 203, option 3, 99 events, zero
// events, null events, macro index 15, read index 0, null count, name index 15 and name index 0.
// Each must return 0 with err -3 before any report is sent.
TEST_F (ButtonMacroExports, OutOfRangeArgumentsSendNothing)
{
    auto mouse = Start (SimKind::Cable);
    auto events = Events (99);
    uint16_t count = 10;
    std::vector<std::function<int (int*)>> calls{
        [&] (int* e) { return QzMouV1_SetButtonRedefineKeyInfo (P (path), e, 7, 0, 0, 0, 0, 0); },
        [&] (int* e) { return QzMouV1_SetButtonRedefineKeyInfo (P (path), e, 0, 19, 0, 0, 0, 0); },
        [&] (int* e) { return QzMouV1_SetButtonRedefineKeyInfo (P (path), e, 0, 0, 203, 0, 0, 0); },
        [&] (int* e) { return QzMouV1_SetButtonRedefineKeyInfo (P (path), e, 0, 0, 0, 3, 0, 0); },
        [&] (int* e) { return QzMouV1_SetMacroKeyData (P (path), e, 1, events.data(), 99); },
        [&] (int* e) { return QzMouV1_SetMacroKeyData (P (path), e, 1, events.data(), 0); },
        [&] (int* e) { return QzMouV1_SetMacroKeyData (P (path), e, 1, nullptr, 5); },
        [&] (int* e) { return QzMouV1_SetMacroKeyData (P (path), e, 15, events.data(), 5); },
        [&] (int* e) { return QzMouV1_GetMacroKeyData (P (path), e, 0, events.data(), &count); },
        [&] (int* e) { return QzMouV1_GetMacroKeyData (P (path), e, 1, events.data(), nullptr); },
        [&] (int* e) { return QzMouV1_GetMacroKeyNameInfo (P (path), e, 15, nullptr, nullptr, nullptr); },
        [&] (int* e) { return QzMouV1_SetMacroKeyNameInfo (P (path), e, 0, 1033, nullptr); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
    {
        int err = 0;
        EXPECT_EQ (0, calls[i](&err)) << i;
        EXPECT_EQ (err, -3) << i;
    }
    EXPECT_TRUE (mouse->WrittenReports().empty());
    // The refused read with index 0 must not touch count.
    EXPECT_EQ (count, 10);
}

// The counts sit on both sides of the points where the report count steps, for each interface.
TEST_F (ButtonMacroExports, MacroRoundTripsForEveryCountOnEveryInterface)
{
    for (SimKind kind : kKinds)
    {
        auto mouse = Start (kind);
        for (int count : {1, 2, 9, 10, 18, 19, 20, 98})
        {
            SCOPED_TRACE (std::string (KindName (kind)) + " " + std::to_string (count));
            const auto events = Events (count);
            // Spreads the counts over macro slots 1..14: count 98 maps to slot 1 and count 20 to
            // slot 7.
            const uint8_t index = uint8_t (1 + count % 14);
            int err = 0;
            mouse->ClearWritten();
            ASSERT_EQ (1,
                       QzMouV1_SetMacroKeyData (P (path), &err, index,
                                                const_cast<tagQzMouseMacroKeyData*> (events.data()), uint16_t (count)));
            EXPECT_EQ (err, -1);
            // t is the event payload in bytes. Bluetooth sends one header plus one report per
            // started 12 bytes. A cable sends only the header while t <= 54, and otherwise adds
            // ceil(t / 60) reports. With 10 events (t = 60), that is 2 reports on a cable and 6 on
            // Bluetooth; with 9 events (t = 54), 1 and 6.
            const size_t t = size_t (count) * 6;
            const size_t expectedReports =
                kind == SimKind::Bluetooth ? 1 + (t + 11) / 12 : 1 + (t > 54 ? (t + 59) / 60 : 0);
            EXPECT_EQ (mouse->WrittenReports().size(), expectedReports);
            // The simulated slot is zero-based, so macro index i lands in macros[i - 1].
            EXPECT_EQ (mouse->State().macros[index - 1].count, count);

            std::vector<tagQzMouseMacroKeyData> back;
            ASSERT_TRUE (ReadMacro (index, back));
            EXPECT_TRUE (Same (back, events));
        }
        QzMouV1_StopMonitoringDeviceChange();
        bus->Unplug (path);
    }
}

TEST_F (ButtonMacroExports, ReadEdgeCases)
{
    auto mouse = Start (SimKind::Cable);
    int err = 0;
    auto events = Events (30); // header 9 events, continuations of 60, 60 and 6 bytes
    ASSERT_EQ (1, QzMouV1_SetMacroKeyData (P (path), &err, 4, events.data(), 30));

    std::vector<tagQzMouseMacroKeyData> back;
    // A capacity of 5 on entry caps the read at the first 5 of the 30 stored events, and the call
    // still succeeds.
    ASSERT_TRUE (ReadMacro (4, back, 5)); // capacity on entry
    EXPECT_TRUE (Same (back, std::vector<tagQzMouseMacroKeyData> (events.begin(), events.begin() + 5)));

    // Dropping the third continuation, the 6-byte tail, leaves 29 events. The read still succeeds
    // with the events received before the gap. Passing -1 restores normal replies.
    mouse->DropContinuation (3);
    ASSERT_TRUE (ReadMacro (4, back));
    EXPECT_TRUE (Same (back, std::vector<tagQzMouseMacroKeyData> (events.begin(), events.begin() + 29)));
    mouse->DropContinuation (-1);

    std::vector<tagQzMouseMacroKeyData> empty;
    // A slot that was never written reads as success with no events.
    ASSERT_TRUE (ReadMacro (9, empty)); // never written
    EXPECT_TRUE (empty.empty());

    // With a leading event of type 0 stored, the read returns no events at all.
    events[0].type = 0;
    ASSERT_EQ (1, QzMouV1_SetMacroKeyData (P (path), &err, 4, events.data(), 3));
    ASSERT_TRUE (ReadMacro (4, back));
    EXPECT_TRUE (back.empty());

    uint16_t count = 7;
    // A null events pointer is accepted; only count is filled, here 0 because the macro now reads
    // empty.
    ASSERT_EQ (1, QzMouV1_GetMacroKeyData (P (path), &err, 4, nullptr, &count)); // events optional
    EXPECT_EQ (count, 0);

    // Makes the next exchange fail with code 2. The export must return 0 with that code in err.
    mouse->FailNext (2);
    count = 7;
    EXPECT_EQ (0, QzMouV1_GetMacroKeyData (P (path), &err, 4, events.data(), &count));
    EXPECT_EQ (err, 2);
    EXPECT_EQ (count, 7); // left alone on failure
}

TEST_F (ButtonMacroExports, WriteStopsAtTheFirstRefusedReport)
{
    auto mouse = Start (SimKind::Cable);
    auto events = Events (20);
    // Acks every macro report except the one whose byte 4 is 1, which gets error 10. The write
    // must then stop with just the header and that refused report sent.
    mouse->SetHandler (0x40, 0x25,
                       [] (SimMouse& m, const uint8_t* c, SimState&, SimReplies& out)
                       { out.push_back (c[4] == 1 ? m.Error (c, 10) : m.Ack (c)); });
    int err = 0;
    EXPECT_EQ (0, QzMouV1_SetMacroKeyData (P (path), &err, 6, events.data(), 20));
    EXPECT_EQ (err, 10);
    EXPECT_EQ (mouse->WrittenReports().size(), 2u);
}

// Produces units characters, with every third one outside ASCII so that both bytes of each unit
// matter. For example, 4 units give "AB", U+0416, then "D".
std::u16string NameOf (size_t units)
{
    std::u16string s;
    for (size_t i = 0; i < units; ++i)
        s.push_back (i % 3 == 2 ? u'\u0416' : char16_t (u'A' + i % 26));
    return s;
}

TEST_F (ButtonMacroExports, MacroNamesRoundTrip)
{
    for (SimKind kind : {SimKind::Cable, SimKind::Bluetooth})
    {
        auto mouse = Start (kind);
        int err = 0, hasName = 7;
        uint16_t lang = 7;
        QzChar16 name[29];
        // Slot 2 has no name yet: the read succeeds, clears hasName, and leaves an empty string.
        ASSERT_EQ (1, QzMouV1_GetMacroKeyNameInfo (P (path), &err, 2, &hasName, &lang, name));
        EXPECT_EQ (hasName, 0);
        EXPECT_EQ (name[0], 0);

        // Lengths around the report boundaries, plus 29, which is one past the 28 units the device
        // keeps.
        for (size_t units : {0u, 6u, 7u, 28u, 29u})
        {
            SCOPED_TRACE (std::string (KindName (kind)) + " " + std::to_string (units));
            const std::u16string written = NameOf (units);
            mouse->ClearWritten();
            ASSERT_EQ (1, QzMouV1_SetMacroKeyNameInfo (P (path), &err, 2, 1033, P (written)));
            // n is the stored name in bytes, cut at 28 units. Bluetooth sends 12 bytes in the
            // header and 14 per continuation, while a cable always needs one report. So 6 units
            // give 1 report, 7 units give 2, and 28 units (56 bytes) give 1 + 4 = 5.
            const size_t n = std::min<size_t> (units, 28) * 2;
            const size_t reports = kind == SimKind::Bluetooth && n > 12 ? 1 + (n - 12 + 13) / 14 : 1;
            EXPECT_EQ (mouse->WrittenReports().size(), reports);

            ASSERT_EQ (1, QzMouV1_GetMacroKeyNameInfo (P (path), &err, 2, &hasName, &lang, name));
            EXPECT_EQ (hasName, 1);
            EXPECT_EQ (lang, 1033);
            EXPECT_EQ (ToU16 (name), written.substr (0, 28));
        }
        QzMouV1_StopMonitoringDeviceChange();
        bus->Unplug (path);
    }
}

TEST_F (ButtonMacroExports, BluetoothNameTransfersFailWhenAnyReportFails)
{
    auto mouse = Start (SimKind::Bluetooth);
    const std::u16string longName = NameOf (20);
    int err = 0, hasName = 0;
    uint16_t lang = 0;
    QzChar16 name[29];
    // Slot 3 gets a long name here so the later read has continuations to lose.
    ASSERT_EQ (1, QzMouV1_SetMacroKeyNameInfo (P (path), &err, 3, 1033, P (longName)));

    // An echoed but refused header, or a refused continuation, is a failed write.
    mouse->SetHandler (0x40, 0x1D,
                       [] (SimMouse& m, const uint8_t* c, SimState&, SimReplies& out)
                       { out.push_back (c[6] == 2 ? m.Error (c, 4) : m.Ack (c)); });
    EXPECT_EQ (0, QzMouV1_SetMacroKeyNameInfo (P (path), &err, 5, 1033, P (longName)));
    EXPECT_EQ (err, 4);
    // Refuses every report of this kind with error 3; the set must fail and pass that code
    // through.
    mouse->SetHandler (
        0x40, 0x1F, [] (SimMouse& m, const uint8_t* c, SimState&, SimReplies& out) { out.push_back (m.Error (c, 3)); });
    EXPECT_EQ (0, QzMouV1_SetMacroKeyNameInfo (P (path), &err, 5, 1033, P (longName)));
    EXPECT_EQ (err, 3);

    // A continuation of a name read that never answers fails the read instead of cutting the name.
    mouse->SetHandler (0xC0, 0x1D, [] (SimMouse&, const uint8_t*, SimState&, SimReplies&) {});
    // The failed read returns err 0 and also clears the outputs, so no partial name is reported.
    EXPECT_EQ (0, QzMouV1_GetMacroKeyNameInfo (P (path), &err, 3, &hasName, &lang, name));
    EXPECT_EQ (err, 0);
    EXPECT_EQ (hasName, 0);
    EXPECT_EQ (name[0], 0);
}

// With no updater module, both firmware exports return 0. This must hold before and after the
// library object is destroyed, which is recreated at the end for the tests that follow.
TEST_F (ButtonMacroExports, FirmwareExportsWithoutAnUpdater)
{
    QzChar16 version[64] = {};
    EXPECT_EQ (0, QzMouV1_GetFWUpdateLibraryVersion (version));
    EXPECT_EQ (0, QzMouV1_UpdateFW (P (u"/nonexistent/image.bin"), nullptr));
    qzmou::test::DestroyLibraryObject();
    EXPECT_EQ (0, QzMouV1_GetFWUpdateLibraryVersion (version));
    EXPECT_EQ (0, QzMouV1_UpdateFW (P (u"/nonexistent/image.bin"), nullptr));
    qzmou::test::RecreateLibraryObject();
}
} // namespace
