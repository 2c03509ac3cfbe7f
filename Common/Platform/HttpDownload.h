#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// HTTP GET of one resource, to a file or to memory, with the limits given by the caller.
// Only "https" addresses are fetched, and "http" only to a loopback host (127.0.0.1, ::1,
// localhost). Redirects are followed by hand, at most `maxRedirects`, each target checked by
// the same rule. Success needs status 200 and, when the server announced a length, all of it.
// Certificates and host names are verified. Linux: libcurl; Windows: WinINet.
namespace zov::platform
{
struct HttpLimits
{
    std::int64_t maxBytes = 0; // body size bound, announced or received
    int totalMs = 0;           // whole transfer, redirects included; 0: no bound
    int stallMs = 30000;       // longest time without a received byte; 0: no bound
    int connectMs = 10000;
    int maxRedirects = 5;

    // The update manifests: small, and fetched while the user waits.
    static HttpLimits Manifest() { return {64 * 1024, 10000, 10000, 10000, 5}; }
    // The software package and the firmware package: big, bounded by stalls and a generous total.
    static HttpLimits Package() { return {256ll * 1024 * 1024, 30 * 60 * 1000, 30000, 10000, 5}; }
    static HttpLimits Firmware() { return {16ll * 1024 * 1024, 10 * 60 * 1000, 30000, 10000, 5}; }
};

enum class HttpError
{
    None,
    RefusedUrl, // not https, or http to a host other than loopback (also a redirect target)
    Connect,    // name lookup, connection or TLS (certificate) failure
    Status,     // a status other than 200 (see HttpResult::status)
    TooManyRedirects,
    TooLarge,  // announced or received body over maxBytes
    Truncated, // the connection ended before the announced length
    Stalled,   // no byte for stallMs
    TimedOut,  // totalMs passed
    Cancelled,
    Write, // the target file could not be created or written
    Other
};

struct HttpResult
{
    HttpError error = HttpError::Other;
    long status = 0;           // status of the last response, 0 when none came
    std::int64_t received = 0; // body bytes of the final response
    std::string finalUrl;      // the address the body came from (after redirects)
    std::string detail;        // a short reason for the log

    bool Ok() const { return error == HttpError::None; }
};

// Cancels transfers from any thread: a transfer using the token ends within a few milliseconds
// of Cancel() (and does not start after it). A token is for one owner: once cancelled, it
// stays so.
class HttpCancel
{
public:
    void Cancel();
    bool IsCancelled() const { return cancelled.load(); }

    // Used by the transfer: `wake` is run by Cancel() (and at once when already cancelled).
    void SetWake (std::function<void()> wake);
    void ClearWake();

private:
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::function<void()> wakeUp;
};

// Called on the transferring thread with the body bytes so far and the announced length (-1
// when the server announced none).
using HttpProgress = std::function<void (std::int64_t received, std::int64_t total)>;

// True when `url` may be fetched: "https://host...", or "http://" to 127.0.0.1, [::1] or
// localhost; no user information, no white space or control characters, a host present.
bool IsAllowedDownloadUrl (const std::string& url);
// The host of an absolute "scheme://[user@]host[:port]/..." address, lower-cased, IPv6 without
// brackets; empty when there is none.
std::string UrlHost (const std::string& url);

// GET `url` into the file `path` (created or truncated; removed again when the result is not
// Ok, so a failed download leaves nothing behind).
HttpResult HttpGetToFile (const std::string& url, const std::string& path, const HttpLimits& limits,
                          HttpCancel* cancel = nullptr, const HttpProgress& progress = {});

// GET `url` into memory (`body` holds the bytes when the result is Ok, is empty otherwise).
HttpResult HttpGetToMemory (const std::string& url, std::string& body, const HttpLimits& limits,
                            HttpCancel* cancel = nullptr);

// "refused address", "status 404", ... for log lines.
std::string DescribeHttpResult (const HttpResult& result);
// The address a failure happened at, for log lines: after redirects that is not the one asked
// for (a refused redirect names the refused address).
std::string FailedAddress (const HttpResult& result, const std::string& requested);
} // namespace zov::platform
