// A handle on a hidraw node (or anything that behaves like one, such as a SOCK_SEQPACKET socket).
// Linux only.
#pragma once

#include "HidBackend.h"

#include <cstdint>
#include <vector>

namespace tqHid
{
class HidrawHandle : public IHidHandle
{
public:
    // Takes ownership of fd. numbered: the node's reads start with the report id; unnumbered
    // reads get a 0 put in front, so that callers always see Windows framing.
    HidrawHandle (int fd, bool numbered, std::vector<uint8_t> acceptedReportIds);
    ~HidrawHandle() override;

    bool IsValid() const { return fd >= 0 && cancelFd >= 0; }

    bool Write (const uint8_t* report, size_t length) override;
    ReadResult Read (uint8_t* report, size_t length, int timeoutMs) override;
    void Cancel() override;
    // The first message read is not a report (a socket's greeting) and is dropped.
    void DiscardFirstMessage() { discardNext = true; }

private:
    bool Accepts (uint8_t reportId) const;

    int fd = -1;
    int cancelFd = -1;
    bool numbered;
    bool isSocket = false;
    bool discardNext = false;
    std::vector<uint8_t> accepted;
    std::vector<uint8_t> buffer;
};
} // namespace tqHid
