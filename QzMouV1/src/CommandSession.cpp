/*
 * Runs one command transfer over a second handle to the interface. The constructor takes the
 * interface's command mutex in its initializer list, before it opens the handle, and keeps it
 * until the session is destroyed, so transfers from other threads wait for this one to end. Write
 * and Read adapt the report buffer to the interface's report lengths, and Exchange adds the reply
 * check and the debug text.
 */
#include "CommandSession.h"

#include "Timing.h"

#include "QzMouV1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tqHid
{
CommandSession::CommandSession (CHidDeviceEx& d)
    : device (d)
    , lock (d.CommandMutex())
{
    // A closed device leaves handle null, and then every Write and Read of this session returns
    // false.
    if (device.IsOpen())
        handle = device.Backend().Open (device.Path(), device.HandleOptions());
}

CommandSession::~CommandSession() = default;

bool CommandSession::Write (const qzmou::Report& report)
{
    const size_t length = device.OutputReportLength();
    if (handle == nullptr || length == 0)
        return false;
    // When the output length is no longer than the report buffer, only its first length bytes are
    // sent; an output length of 33 sends bytes 0 to 32.
    if (length <= report.size())
        return handle->Write (report.data(), length);
    // A longer output length sends the built report followed by zeros, staged in the reused
    // scratch buffer.
    scratch.assign (length, 0);
    std::memcpy (scratch.data(), report.data(), report.size());
    return handle->Write (scratch.data(), length);
}

bool CommandSession::Read (qzmou::Report& reply)
{
    reply.fill (0);
    const size_t length = device.InputReportLength();
    if (handle == nullptr || length == 0)
        return false;
    // The reply wait is read from the shared timing settings on every call, so a change applies to
    // the next read.
    const int timeout = qzmou::Timing().replyTimeoutMs.load();
    if (length <= reply.size())
        return handle->Read (reply.data(), length, timeout) == ReadResult::Ok;
    scratch.assign (length, 0);
    // Bytes the device sends beyond the report buffer are dropped after the copy.
    if (handle->Read (scratch.data(), length, timeout) != ReadResult::Ok)
        return false;
    std::memcpy (reply.data(), scratch.data(), reply.size());
    return true;
}

qzmou::Verdict CommandSession::Exchange (const qzmou::Report& command, qzmou::Report& reply)
{
    // A failed write or read gets the command-content code and a debug text with code 0.
    if (!Write (command) || !Read (reply))
    {
        DebugCommandFailure (command, 0);
        return qzmou::Failure (qzmou::kCodeCommandContent);
    }
    const auto verdict = qzmou::JudgeReply (command.data(), reply.data());
    if (!verdict.ok)
        DebugCommandFailure (command, verdict.code);
    return verdict;
}

void DebugCommandFailure (const qzmou::Report& command, uint8_t code)
{
    char text[96];
    std::snprintf (text, sizeof (text), "error code: %d, message: %s\r\n", code, qzmou::ErrorCodeName (code));
    QzChar16 wide[96];
    size_t i = 0;
    // Each byte is widened on its own; the loop stops at 95 characters so the terminator always
    // fits.
    for (; text[i] != 0 && i + 1 < sizeof (wide) / sizeof (wide[0]); ++i)
        wide[i] = QzChar16 (static_cast<unsigned char> (text[i]));
    wide[i] = 0;
    QzMouV1_Debug (wide);
    (void) command;
}
} // namespace tqHid
