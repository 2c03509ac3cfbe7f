#pragma once

#include "HttpDownload.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

// What a download backend (libcurl, WinINet) provides to the shared downloader: one request
// without redirects, and the target file. The redirect loop, the address rule on every hop, the
// bounds across hops and the clean-up of a failed file are the downloader's own
// (HttpDownload.cpp), so both systems follow the same rules.
namespace zov::platform::http
{
using Clock = std::chrono::steady_clock;

class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool Write (const char* data, std::size_t size) = 0;
};

class FileSink : public Sink
{
public:
    // Opened at once (created or truncated, not through a link); `IsOpen` tells.
    virtual bool IsOpen() const = 0;
    // Flushes and closes; false when the file could not be completed.
    virtual bool Close() = 0;
};

std::unique_ptr<FileSink> OpenFileSink (const std::string& path, std::string& detail);
void RemoveFile (const std::string& path);

// The outcome of one request. `result` is Ok for a redirect, whose absolute target is `location`
// (empty when it cannot be resolved, which the next hop refuses).
struct Hop
{
    HttpResult result;
    bool redirect = false;
    std::string location;
};

// The requests of one download. Created with the download's limits and cancel token; a cancel
// wakes a request in progress. Null when the backend cannot start.
class Transfer
{
public:
    virtual ~Transfer() = default;
    virtual Hop Request (const std::string& url, Clock::time_point deadline, Sink& sink,
                         const HttpProgress& progress) = 0;

    static std::unique_ptr<Transfer> Create (const HttpLimits& limits, HttpCancel* cancel);
};
} // namespace zov::platform::http
