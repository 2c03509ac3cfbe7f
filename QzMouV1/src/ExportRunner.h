// The common sequence of every device export:
//   *err = -1; outputs cleared; library object and listed open interface looked up (-2);
//   arguments checked (-3, nothing sent); command run (device code on failure); 1 on success.
// Nothing is thrown across the boundary.
#pragma once

#include "CommandSession.h"
#include "QzMouse.h"

namespace qzmou
{
// Result of a command body: ok, or the value for *err (a device code, or one of the Err values).
struct Outcome
{
    bool ok = false;
    int err = 0;
};

inline Outcome Done()
{
    return {true, ErrNotDone};
}
inline Outcome FromVerdict (const Verdict& v)
{
    return {v.ok, v.ok ? int (ErrNotDone) : int (v.code)};
}

template <typename T>
inline void Clear (T* p, T value = T{})
{
    if (p != nullptr)
        *p = value;
}

// Clears every output of a list (null ones are skipped).
template <typename T, size_t N>
inline void ClearAll (T* const (&outs)[N])
{
    for (auto* p : outs)
        Clear (p);
}

template <typename T>
inline void Put (T* p, T value)
{
    if (p != nullptr)
        *p = value;
}

// Runs the sequence above: clearOutputs() empties the outputs right after *err is set to -1;
// argumentsValid is looked at once library and interface were found (false: -3, nothing sent);
// body(CQzMouse&, CHidDeviceEx&) sends the command and reads the reply, its Outcome giving the
// result (ok: 1) or the value for *err.
template <typename ClearFn, typename BodyFn>
int RunDeviceExport (const QzChar16* devicePath, int* err, ClearFn&& clearOutputs, bool argumentsValid, BodyFn&& body)
{
    try
    {
        Put (err, int (ErrNotDone));
        clearOutputs();
        auto library = CQzMouse::Get();
        if (library == nullptr)
            return Put (err, int (ErrNotReady)), 0;
        auto device = library->FindDevice (devicePath);
        if (device == nullptr)
            return Put (err, int (ErrNotReady)), 0;
        if (!argumentsValid)
            return Put (err, int (ErrBadArgument)), 0;
        const Outcome outcome = body (*library, *device);
        if (!outcome.ok)
            return Put (err, outcome.err), 0;
        return 1;
    }
    catch (...)
    {
        Put (err, 0);
        return 0;
    }
}

// Builds a command for the interface: report id 4 on Bluetooth unless forced to 0.
inline Report DeviceCommand (tqHid::CHidDeviceEx& device, uint8_t direction, uint8_t code, uint16_t length,
                             const uint8_t* payload = nullptr, size_t payloadBytes = 0, bool reportIdZero = false)
{
    return BuildCommand (reportIdZero ? 0 : device.CommandReportId(), direction, code, length, payload, payloadBytes);
}
} // namespace qzmou
