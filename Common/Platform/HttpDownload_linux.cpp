// The downloader's backend on libcurl's multi interface: a request runs on the caller's thread in
// a poll loop that a cancel wakes at once, and that checks the stall and total bounds itself
// (curl's own low-speed limit counts whole seconds). Redirects are not left to curl: the
// downloader checks each target by the address rule before it is requested.
#include "HttpTransfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unistd.h>

namespace zov::platform
{
namespace
{
using http::Clock;

class PosixFileSink : public http::FileSink
{
public:
    explicit PosixFileSink (const std::string& path)
        : fd (::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
    }
    ~PosixFileSink() override { Close(); }

    bool IsOpen() const override { return fd >= 0; }
    bool Write (const char* data, size_t size) override
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t) written;
        }
        return true;
    }
    bool Close() override
    {
        if (fd < 0)
            return true;
        const bool ok = ::close (fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd = -1;
};

struct CurlGlobal
{
    CurlGlobal() { curl_global_init (CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl()
{
    static std::once_flag once;
    std::call_once (once, [] { static CurlGlobal global; });
}

// The state of one request, no redirect followed.
struct Exchange
{
    const HttpLimits& limits;
    http::Sink& sink;
    const HttpProgress& progress;
    Clock::time_point lastByte = Clock::now();

    long status = 0;
    std::int64_t announced = -1;
    std::int64_t received = 0;
    std::string location;
    HttpError abortReason = HttpError::None;

    bool IsRedirect() const
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    static size_t OnHeader (char* data, size_t size, size_t count, void* self)
    {
        auto& hop = *static_cast<Exchange*> (self);
        const std::string line (data, size * count);
        hop.lastByte = Clock::now();
        if (line.rfind ("HTTP/", 0) == 0)
        {
            const auto space = line.find (' ');
            hop.status = space == std::string::npos ? 0 : std::strtol (line.c_str() + space + 1, nullptr, 10);
            hop.announced = -1;
            hop.location.clear();
        }
        else if (line.size() > 9 && strncasecmp (line.c_str(), "location:", 9) == 0)
        {
            auto value = line.substr (9);
            const auto first = value.find_first_not_of (" \t");
            const auto last = value.find_last_not_of (" \t\r\n");
            hop.location = first == std::string::npos ? std::string() : value.substr (first, last - first + 1);
        }
        else if (line.size() > 15 && strncasecmp (line.c_str(), "content-length:", 15) == 0)
        {
            char* end = nullptr;
            const auto value = std::strtoll (line.c_str() + 15, &end, 10);
            hop.announced = value >= 0 ? value : -1;
        }
        else if ((line == "\r\n" || line == "\n") && hop.status >= 200)
        {
            // End of the final header block: refuse what will not be kept before any body byte.
            if (hop.status == 200 && hop.announced > hop.limits.maxBytes)
                return hop.Abort (HttpError::TooLarge);
            if (hop.status != 200 && !hop.IsRedirect())
                return hop.Abort (HttpError::Status);
            if (hop.IsRedirect())
                return hop.Abort (HttpError::None);
        }
        return size * count;
    }

    static size_t OnBody (char* data, size_t size, size_t count, void* self)
    {
        auto& hop = *static_cast<Exchange*> (self);
        const auto bytes = size * count;
        hop.lastByte = Clock::now();
        if (hop.status != 200)
            return hop.Abort (HttpError::Status);
        if (hop.received + (std::int64_t) bytes > hop.limits.maxBytes)
            return hop.Abort (HttpError::TooLarge);
        if (!hop.sink.Write (data, bytes))
            return hop.Abort (HttpError::Write);
        hop.received += (std::int64_t) bytes;
        if (hop.progress)
            hop.progress (hop.received, hop.announced);
        return bytes;
    }

    size_t Abort (HttpError reason)
    {
        abortReason = reason;
        aborted = true;
        return 0;
    }

    bool aborted = false;
};

struct EasyDeleter
{
    void operator() (CURL* easy) const { curl_easy_cleanup (easy); }
};
struct MultiDeleter
{
    void operator() (CURLM* multi) const { curl_multi_cleanup (multi); }
};

HttpError MapCurlError (CURLcode code, const Exchange& hop)
{
    switch (code)
    {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_PARTIAL_FILE:
            return HttpError::Truncated;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::TooLarge;
        case CURLE_OPERATION_TIMEDOUT:
            return hop.status == 0 ? HttpError::Connect : HttpError::Stalled;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2_STREAM:
            return hop.status == 200 ? HttpError::Truncated : HttpError::Connect;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpError::RefusedUrl;
        default:
            return hop.status == 0 ? HttpError::Connect : HttpError::Other;
    }
}

// The absolute address of a redirect target, resolved against the address that sent it.
std::string ResolveLocation (const std::string& base, const std::string& location)
{
    std::unique_ptr<CURLU, void (*) (CURLU*)> handle (curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set (handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set (handle.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get (handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr)
        return {};
    std::string resolved (text);
    curl_free (text);
    return resolved;
}

HttpResult RunExchange (const std::string& url, Exchange& hop, Clock::time_point deadline, HttpCancel* cancel)
{
    HttpResult result;
    result.finalUrl = url;
    std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
    if (!easy || !multi)
    {
        result.detail = "no transfer handle";
        return result;
    }
    CURL* e = easy.get();
    curl_easy_setopt (e, CURLOPT_URL, url.c_str());
    curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) hop.limits.connectMs);
    curl_easy_setopt (e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) hop.limits.maxBytes);
    curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    curl_easy_setopt (e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt (e, CURLOPT_USERAGENT, "SarvikUpdate/1");
    curl_multi_add_handle (multi.get(), e);

    CURLM* m = multi.get();
    if (cancel != nullptr)
        cancel->SetWake ([m] { curl_multi_wakeup (m); });

    CURLcode done = CURLE_OK;
    bool finished = false;
    HttpError ended = HttpError::None;
    while (!finished)
    {
        int running = 0;
        if (curl_multi_perform (m, &running) != CURLM_OK)
        {
            ended = HttpError::Other;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read (m, &queued))
            if (msg->msg == CURLMSG_DONE)
            {
                done = msg->data.result;
                finished = true;
            }
        if (finished)
            break;
        const auto now = Clock::now();
        if (cancel != nullptr && cancel->IsCancelled())
            ended = HttpError::Cancelled;
        else if (hop.limits.totalMs > 0 && now >= deadline)
            ended = HttpError::TimedOut;
        else if (hop.limits.stallMs > 0 && now - hop.lastByte >= std::chrono::milliseconds (hop.limits.stallMs))
            ended = HttpError::Stalled;
        if (ended != HttpError::None)
            break;
        curl_multi_poll (m, nullptr, 0, 50, nullptr);
    }
    if (cancel != nullptr)
        cancel->ClearWake();
    curl_multi_remove_handle (m, e);

    result.status = hop.status;
    result.received = hop.received;
    if (ended != HttpError::None)
        result.error = ended;
    else if (hop.aborted)
        result.error = hop.abortReason; // None for a redirect: the caller follows it
    else
    {
        result.error = MapCurlError (done, hop);
        if (result.error == HttpError::None && hop.status != 200)
            result.error = HttpError::Status;
        if (result.error == HttpError::None && hop.announced >= 0 && hop.received != hop.announced)
            result.error = HttpError::Truncated;
        if (done != CURLE_OK)
            result.detail = curl_easy_strerror (done);
    }
    return result;
}

class CurlTransfer : public http::Transfer
{
public:
    CurlTransfer (const HttpLimits& limits, HttpCancel* cancel)
        : limits (limits)
        , cancel (cancel)
    {
    }

    http::Hop Request (const std::string& url, Clock::time_point deadline, http::Sink& sink,
                       const HttpProgress& progress) override
    {
        Exchange exchange{limits, sink, progress, Clock::now(), 0, -1, 0, {}, HttpError::None, false};
        http::Hop hop;
        hop.result = RunExchange (url, exchange, deadline, cancel);
        hop.redirect = hop.result.Ok() && exchange.IsRedirect();
        if (hop.redirect)
            hop.location = ResolveLocation (url, exchange.location);
        return hop;
    }

private:
    const HttpLimits& limits;
    HttpCancel* cancel;
};
} // namespace

namespace http
{
std::unique_ptr<Transfer> Transfer::Create (const HttpLimits& limits, HttpCancel* cancel)
{
    EnsureCurl();
    return std::make_unique<CurlTransfer> (limits, cancel);
}

std::unique_ptr<FileSink> OpenFileSink (const std::string& path, std::string& detail)
{
    auto file = std::make_unique<PosixFileSink> (path);
    if (!file->IsOpen())
        detail = std::strerror (errno);
    return file;
}

void RemoveFile (const std::string& path)
{
    ::unlink (path.c_str());
}
} // namespace http
} // namespace zov::platform
