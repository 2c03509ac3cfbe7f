// The parts of the downloader that do not depend on the HTTP backend: the address rule, the
// redirect loop with its bounds, the target file's clean-up, the cancel token and the log
// descriptions.
#include "HttpDownload.h"

#include "HttpTransfer.h"
#include "WaitRule.h"

#include <algorithm>
#include <cctype>

namespace zov::platform
{
namespace
{
// Each char goes through unsigned char so tolower never sees a negative value.
std::string Lower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// The authority of "scheme://authority/...": everything up to the first '/', '?' or '#'.
bool SplitAuthority (const std::string& url, std::string& scheme, std::string& authority)
{
    const auto colon = url.find ("://");
    if (colon == std::string::npos || colon == 0)
        return false;
    scheme = Lower (url.substr (0, colon));
    const auto start = colon + 3;
    const auto end = url.find_first_of ("/?#", start);
    authority = url.substr (start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

bool HostFromAuthority (const std::string& authority, std::string& host)
{
    if (authority.find ('@') != std::string::npos)
        return false;
    // Bracketed IPv6: "[::1]:8080" gives host "::1"; any text after ']' must start a port.
    if (!authority.empty() && authority[0] == '[')
    {
        const auto close = authority.find (']');
        if (close == std::string::npos)
            return false;
        host = authority.substr (1, close - 1);
        const auto rest = authority.substr (close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
    }
    else
    {
        // Unbracketed: the host runs up to the first colon, "Example.com:8080" giving
        // "Example.com".
        host = authority.substr (0, authority.find (':'));
    }
    // rfind together with the ']' test means that in bracketed form only a colon after ']' starts
    // a port.
    const auto portAt = authority.rfind (':');
    if (portAt != std::string::npos && (authority[0] != '[' || portAt > authority.find (']')))
    {
        const auto port = authority.substr (portAt + 1);
        // Only digits and a length of at most five are checked; an empty port after a colon
        // passes.
        if (!std::all_of (port.begin(), port.end(), [] (unsigned char c) { return std::isdigit (c); }) ||
            port.size() > 5)
            return false;
    }
    // Lowered so "LOCALHOST" matches the loopback names in IsAllowedDownloadUrl.
    host = Lower (host);
    return !host.empty();
}

// Collects the body into a string owned by the caller.
class MemorySink : public http::Sink
{
public:
    explicit MemorySink (std::string& target)
        : body (target)
    {
        // Cleared so the string holds only this download's body.
        body.clear();
    }
    bool Write (const char* data, std::size_t size) override
    {
        body.append (data, size);
        // Always true, so memory writes never stop a transfer.
        return true;
    }

private:
    std::string& body;
};

HttpResult Failed (HttpError error, const std::string& url)
{
    HttpResult result;
    result.error = error;
    // finalUrl names the address that failed, which FailedAddress then reports.
    result.finalUrl = url;
    return result;
}

HttpResult Get (const std::string& url, http::Sink& sink, const HttpLimits& limits, HttpCancel* cancel,
                const HttpProgress& progress)
{
    // One transfer serves every hop of the redirect chain.
    auto transfer = http::Transfer::Create (limits, cancel);
    if (!transfer)
    {
        auto result = Failed (HttpError::Other, url);
        result.detail = "no transfer handle";
        return result;
    }
    // The deadline is fixed once, so all redirects share one totalMs budget.
    const auto deadline = http::Clock::now() + std::chrono::milliseconds (limits.totalMs);
    std::string current = url;
    for (int redirects = 0;; ++redirects)
    {
        // Redirect targets face the same address rule, so a redirect to plain http on another host
        // is refused.
        if (!IsAllowedDownloadUrl (current))
            return Failed (HttpError::RefusedUrl, current);
        // Cancellation is checked before each hop.
        if (cancel != nullptr && cancel->IsCancelled())
            return Failed (HttpError::Cancelled, current);
        auto hop = transfer->Request (current, deadline, sink, progress);
        // A failed hop or a final answer ends the loop with that hop's result.
        if (!hop.result.Ok() || !hop.redirect)
            return hop.result;
        // With maxRedirects 2 the first two redirects are followed and the third ends with
        // TooManyRedirects.
        if (redirects >= limits.maxRedirects)
        {
            hop.result.error = HttpError::TooManyRedirects;
            return hop.result;
        }
        current = hop.location;
    }
}
} // namespace

HttpResult HttpGetToFile (const std::string& url, const std::string& path, const HttpLimits& limits, HttpCancel* cancel,
                          const HttpProgress& progress)
{
    ExpectMayWait (__func__);
    // Checked before the file is opened, so a refused address creates no file.
    if (!IsAllowedDownloadUrl (url))
        return Failed (HttpError::RefusedUrl, url);
    // Preset so a failed open reports Write along with the detail that OpenFileSink filled in.
    HttpResult result = Failed (HttpError::Write, url);
    auto file = http::OpenFileSink (path, result.detail);
    if (!file || !file->IsOpen())
        return result;
    result = Get (url, *file, limits, cancel, progress);
    // A failed close turns a success into Write; an earlier failure keeps its own error.
    if (!file->Close() && result.Ok())
        result.error = HttpError::Write;
    // Any failure removes the partial file.
    if (!result.Ok())
        http::RemoveFile (path);
    return result;
}

HttpResult HttpGetToMemory (const std::string& url, std::string& body, const HttpLimits& limits, HttpCancel* cancel)
{
    ExpectMayWait (__func__);
    MemorySink memory (body);
    auto result = Get (url, memory, limits, cancel, {});
    // On failure the caller gets an empty body rather than a partial one.
    if (!result.Ok())
        body.clear();
    return result;
}

// Empty for any address that cannot be parsed, including one with user info.
std::string UrlHost (const std::string& url)
{
    std::string scheme, authority, host;
    if (!SplitAuthority (url, scheme, authority) || !HostFromAuthority (authority, host))
        return {};
    return host;
}

bool IsAllowedDownloadUrl (const std::string& url)
{
    // Outside text may not smuggle a second address, a header or a path through the backend.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F || c == '\\')
            return false;
    std::string scheme, authority, host;
    if (!SplitAuthority (url, scheme, authority) || !HostFromAuthority (authority, host))
        return false;
    if (scheme == "https")
        return true;
    // Plain http is allowed only to the loopback names; any other scheme is refused.
    return scheme == "http" && (host == "127.0.0.1" || host == "::1" || host == "localhost");
}

void HttpCancel::Cancel()
{
    // The flag is stored before the lock is taken; because SetWake tests the flag after installing
    // its callback, a wake set at the same time is not missed.
    cancelled.store (true);
    std::lock_guard<std::mutex> guard (lock);
    if (wakeUp)
        wakeUp();
}

void HttpCancel::SetWake (std::function<void()> wake)
{
    std::lock_guard<std::mutex> guard (lock);
    wakeUp = std::move (wake);
    // A cancel that came before the callback was set still wakes the waiter at once.
    if (cancelled.load() && wakeUp)
        wakeUp();
}

void HttpCancel::ClearWake()
{
    std::lock_guard<std::mutex> guard (lock);
    // After this, Cancel only sets the flag and calls nothing.
    wakeUp = nullptr;
}

std::string FailedAddress (const HttpResult& result, const std::string& requested)
{
    // Falls back to the requested address when the result names none.
    return result.finalUrl.empty() ? requested : result.finalUrl;
}

std::string DescribeHttpResult (const HttpResult& result)
{
    std::string text;
    // Status 503 with detail "x" gives "status 503 (x)"; None without detail gives "ok".
    switch (result.error)
    {
        case HttpError::None:
            text = "ok";
            break;
        case HttpError::RefusedUrl:
            text = "refused address";
            break;
        case HttpError::Connect:
            text = "connection failed";
            break;
        case HttpError::Status:
            text = "status " + std::to_string (result.status);
            break;
        case HttpError::TooManyRedirects:
            text = "too many redirects";
            break;
        case HttpError::TooLarge:
            text = "too large";
            break;
        case HttpError::Truncated:
            text = "truncated";
            break;
        case HttpError::Stalled:
            text = "stalled";
            break;
        case HttpError::TimedOut:
            text = "timed out";
            break;
        case HttpError::Cancelled:
            text = "cancelled";
            break;
        case HttpError::Write:
            text = "cannot write the file";
            break;
        case HttpError::Other:
            text = "failed";
            break;
    }
    if (!result.detail.empty())
        text += " (" + result.detail + ")";
    return text;
}
} // namespace zov::platform
