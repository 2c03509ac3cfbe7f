// The mouse's answers to the settings commands.
#include "SimMouse.h"

#include "PayloadGuards.h"
#include "Protocol.h"

#include <cstring>

namespace qzmou::sim
{
namespace
{
// Short aliases for the two direction bytes that key the handler map.
constexpr uint8_t R = kDirRead;
constexpr uint8_t W = kDirWrite;
// Error code for an out-of-range value; a guard mismatch answers 0 instead, and a bad part index
// in a part reset answers 2.
constexpr uint8_t kDataError = 4;

// A command's payload starts at offset 5, so callers pass c + 5 (or c + 6 after a leading byte),
// and the command must hold n bytes from there.
bool GuardMatches (const uint8_t* at, const uint8_t* guard, size_t n)
{
    return std::memcmp (at, guard, n) == 0;
}

// A default-constructed SimState carries the factory lighting, so copying its array restores all
// fifteen lighting bytes at once.
void ResetLighting (SimState& s)
{
    s.lighting = SimState{}.lighting;
}

// Restores only the stage and the five levels; every other setting keeps its value.
void ResetDpi (SimState& s)
{
    const SimState d;
    s.dpiStage = d.dpiStage;
    std::memcpy (s.dpi, d.dpi, sizeof (s.dpi));
}
} // namespace

// Every handler below pushes exactly one reply: an error, an ack or a read reply.
void InstallSettingsHandlers (SimMouse& mouse)
{
    mouse.SetHandler (R, 0x00,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Without the expected guard bytes the mouse answers error 0 and sends
                          // no info.
                          if (!GuardMatches (c + 5, kDeviceInfoGuard, sizeof (kDeviceInfoGuard)))
                              return out.push_back (m.Error (c, 0));
                          // Payload index i lands at report offset 5 + i. With the default state,
                          // p[6] to p[14] come out as 11, 3, 13, 1, 4, 8, 16, 32, 64: the info
                          // bytes with the second replaced by the rate, the fourth by the stage
                          // and the last five by the levels. p[15] stays 0, and so do p[16] to
                          // p[23] on cable and Bluetooth.
                          uint8_t p[24] = {};
                          // Offsets from 5: version, word, nine bytes; a receiver adds its own and its mouse's version.
                          std::memcpy (p, s.mouseVersion, 4);
                          p[4] = uint8_t (s.infoWord & 0xFF);
                          p[5] = uint8_t (s.infoWord >> 8);
                          std::memcpy (p + 6, s.infoBytes, 9);
                          // The settings the mouse reports back: rate, current stage, the five levels.
                          p[7] = s.reportRate;
                          p[9] = s.dpiStage;
                          std::memcpy (p + 10, s.dpi, 5);
                          if (m.Kind() == SimKind::Receiver)
                          {
                              std::memcpy (p + 16, s.receiverVersion, 4); // offsets 21 to 24
                              std::memcpy (p + 20, s.mouseVersion, 4);    // offsets 25 to 28
                          }
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (R, 0x01,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      { out.push_back (m.ReadReply (c, s.lighting.data(), s.lighting.size())); });
    mouse.SetHandler (W, 0x10,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          const uint8_t* p = c + 5;
                          // Mode at most 6, brightness at most 100, speed at most 4, reserved byte
                          // 0, variant 0 or 1; colours and flags go unchecked. All checks run
                          // before the copy, so a refused write leaves the lighting as it was.
                          if (p[0] > 6 || p[1] > 100 || p[2] > 4 || p[3] != 0 || p[14] > 1)
                              return out.push_back (m.Error (c, kDataError));
                          std::memcpy (s.lighting.data(), p, s.lighting.size());
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x04,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Rates 0 to 3 are accepted; a refused rate leaves the stored one
                          // unchanged.
                          if (c[5] > 3)
                              return out.push_back (m.Error (c, kDataError));
                          s.reportRate = c[5];
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x05,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          if (c[5] > 1)
                              return out.push_back (m.Error (c, kDataError));
                          s.sensorSnap = c[5];
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x06,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          const uint8_t* p = c + 5;
                          // p[0] is the stage (0 to 4) and p[1] says whether five levels follow in
                          // p[2] to p[6]; with p[1] = 0 only the stage changes.
                          if (p[0] > 4 || p[1] > 1)
                              return out.push_back (m.Error (c, kDataError));
                          if (p[1] == 1)
                          {
                              // Every level is checked before any is copied, so {2, 1, 10, 20, 30,
                              // 40, 170} is refused and leaves stage and levels unchanged.
                              for (int i = 0; i < 5; ++i)
                                  if (p[2 + i] > 160)
                                      return out.push_back (m.Error (c, kDataError));
                              std::memcpy (s.dpi, p + 2, 5);
                          }
                          s.dpiStage = p[0];
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (R, 0x0A,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // The battery level sits at payload index 6, report offset 11; the six
                          // bytes before it are zero.
                          const uint8_t p[7] = {0, 0, 0, 0, 0, 0, s.battery}; // the level sits at offset 11
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (R, 0x09,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // One byte: 0xCC while the linked flag is set, 0xDD otherwise.
                          const uint8_t p[1] = {uint8_t (s.linked ? 0xCC : 0xDD)};
                          out.push_back (m.ReadReply (c, p, 1));
                      });
    mouse.SetHandler (W, 0x09,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Any nonzero byte at offset 5 turns pairing on; 0 turns it off.
                          s.pairing = c[5] != 0;
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x60,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Keeps the seven bytes at offsets 5 to 11 without checking them,
                          // replacing the previous store.
                          s.lastStore.assign (c + 5, c + 12);
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x62,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          if (!GuardMatches (c + 5, kResetGuard, sizeof (kResetGuard)))
                              return out.push_back (m.Error (c, 0));
                          // Settings go back to the factory's; the firmware stays what it is.
                          SimState reset;
                          // A fresh SimState also clears buttons, macros, battery, pairing, info
                          // bytes, lastStore and the part-reset counts; only the link flag and
                          // both versions carry over, and factoryResets counts on from its old
                          // value.
                          reset.factoryResets = s.factoryResets + 1;
                          reset.linked = s.linked;
                          std::memcpy (reset.mouseVersion, s.mouseVersion, sizeof (reset.mouseVersion));
                          std::memcpy (reset.receiverVersion, s.receiverVersion, sizeof (reset.receiverVersion));
                          s = reset;
                          out.push_back (m.Ack (c));
                      });
    mouse.SetHandler (W, 0x63,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // The part index is checked before the guard, so an index above 3
                          // answers error 2 even with a wrong guard.
                          if (c[5] > 3)
                              return out.push_back (m.Error (c, 2));
                          if (!GuardMatches (c + 6, kResetGuard, sizeof (kResetGuard)))
                              return out.push_back (m.Error (c, 0));
                          // Part 1 changes no state here but is still counted.
                          if (c[5] == 0)
                              ResetLighting (s);
                          else if (c[5] == 2)
                              ResetDpi (s);
                          else if (c[5] == 3)
                              s.reportRate = SimState{}.reportRate;
                          // c[5] is at most 3 here, so the index stays inside partResets.
                          ++s.partResets[c[5]];
                          out.push_back (m.Ack (c));
                      });
}
} // namespace qzmou::sim
