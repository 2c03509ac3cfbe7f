// One command transfer on one interface: it holds the interface's command lock and a reply handle
// opened before the first write, for the whole transfer (several reports for multi-report commands).
#pragma once

#include "HidDevice.h"
#include "Protocol.h"

#include <memory>
#include <mutex>
#include <vector>

namespace tqHid
{
class CommandSession
{
public:
    explicit CommandSession (CHidDeviceEx& device);
    ~CommandSession();

    CommandSession (const CommandSession&) = delete;
    CommandSession& operator= (const CommandSession&) = delete;

    CHidDeviceEx& Device() { return device; }
    bool IsReady() const { return handle != nullptr; }

    // Writes one output report (output report length bytes, zero after the 65 built ones).
    bool Write (const qzmou::Report& report);
    // Reads the next input report within the reply wait; bytes beyond the input length read 0.
    bool Read (qzmou::Report& reply);
    // Write, read and judge.
    qzmou::Verdict Exchange (const qzmou::Report& command, qzmou::Report& reply);

private:
    CHidDeviceEx& device;
    std::unique_lock<std::mutex> lock;
    std::unique_ptr<IHidHandle> handle;
    std::vector<uint8_t> scratch;
};

// Hands "error code: %d, message: %s" style texts to the library's debug sink.
void DebugCommandFailure (const qzmou::Report& command, uint8_t code);
} // namespace tqHid
