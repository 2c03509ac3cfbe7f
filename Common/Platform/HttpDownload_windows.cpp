// The downloader on WinINet. Redirects are followed by hand (each target checked by the address
// rule); the stall bound is the receive time-out; a cancel closes the session handle, which ends
// a blocking call in progress.
#include "HttpDownload.h"

#include "WinUtil.h"

#include <windows.h>

#include <wininet.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace zov::platform
{
namespace
{
using Clock = std::chrono::steady_clock;

class Session
{
public:
    explicit Session (const HttpLimits& limits)
    {
        handle = ::InternetOpenW (L"SarvikUpdate/1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (handle == nullptr)
            return;
        DWORD connect = (DWORD) limits.connectMs;
        DWORD receive = (DWORD) (limits.stallMs > 0 ? limits.stallMs : 0x7FFFFFFF);
        ::InternetSetOptionW (handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect);
        ::InternetSetOptionW (handle, INTERNET_OPTION_SEND_TIMEOUT, &receive, sizeof receive);
        ::InternetSetOptionW (handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    }
    ~Session() { Close(); }

    HINTERNET Get()
    {
        std::lock_guard<std::mutex> guard (lock);
        return handle;
    }
    void Close()
    {
        std::lock_guard<std::mutex> guard (lock);
        if (handle != nullptr)
            ::InternetCloseHandle (handle);
        handle = nullptr;
    }

private:
    std::mutex lock;
    HINTERNET handle = nullptr;
};

class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool Write (const char* data, DWORD size) = 0;
};

class FileSink : public Sink
{
public:
    explicit FileSink (const std::string& path)
        : file (::CreateFileW (win::Widen (path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr))
    {
    }
    ~FileSink() override { Close(); }
    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
    bool Write (const char* data, DWORD size) override
    {
        DWORD written = 0;
        return ::WriteFile (file, data, size, &written, nullptr) && written == size;
    }
    bool Close()
    {
        if (file == INVALID_HANDLE_VALUE)
            return true;
        const bool ok = ::CloseHandle (file) != 0;
        file = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE file;
};

class MemorySink : public Sink
{
public:
    explicit MemorySink (std::string& target)
        : body (target)
    {
        body.clear();
    }
    bool Write (const char* data, DWORD size) override
    {
        body.append (data, size);
        return true;
    }

private:
    std::string& body;
};

struct RequestCloser
{
    void operator() (void* request) const { ::InternetCloseHandle ((HINTERNET) request); }
};

std::wstring QueryText (HINTERNET request, DWORD what)
{
    wchar_t buffer[2048];
    DWORD size = sizeof buffer;
    DWORD index = 0;
    if (!::HttpQueryInfoW (request, what, buffer, &size, &index))
        return {};
    return std::wstring (buffer, size / sizeof (wchar_t));
}

std::string Combine (const std::string& base, const std::wstring& location)
{
    wchar_t buffer[4096];
    DWORD size = sizeof buffer / sizeof (wchar_t);
    if (!::InternetCombineUrlW (win::Widen (base).c_str(), location.c_str(), buffer, &size, ICU_NO_ENCODE))
        return {};
    return win::Narrow (std::wstring (buffer, size));
}

HttpResult Get (const std::string& url, Sink& sink, const HttpLimits& limits, HttpCancel* cancel,
                const HttpProgress& progress)
{
    HttpResult result;
    Session session (limits);
    if (session.Get() == nullptr)
    {
        result.error = HttpError::Other;
        return result;
    }
    if (cancel != nullptr)
        cancel->SetWake ([&session] { session.Close(); });
    struct Unwake
    {
        HttpCancel* token;
        ~Unwake()
        {
            if (token != nullptr)
                token->ClearWake();
        }
    } unwake{cancel};

    const auto deadline = Clock::now() + std::chrono::milliseconds (limits.totalMs);
    std::string current = url;
    for (int redirects = 0;; ++redirects)
    {
        result = {};
        result.finalUrl = current;
        if (!IsAllowedDownloadUrl (current))
        {
            result.error = HttpError::RefusedUrl;
            return result;
        }
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_PRAGMA_NOCACHE;
        HINTERNET root = session.Get();
        std::unique_ptr<void, RequestCloser> request (
            root == nullptr ? nullptr : ::InternetOpenUrlW (root, win::Widen (current).c_str(), nullptr, 0, flags, 0));
        if (cancel != nullptr && cancel->IsCancelled())
        {
            result.error = HttpError::Cancelled;
            return result;
        }
        if (!request)
        {
            result.error = ::GetLastError() == ERROR_INTERNET_TIMEOUT ? HttpError::Stalled : HttpError::Connect;
            return result;
        }
        DWORD status = 0, size = sizeof status, index = 0;
        ::HttpQueryInfoW (request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index);
        result.status = (long) status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        {
            if (redirects >= limits.maxRedirects)
            {
                result.error = HttpError::TooManyRedirects;
                return result;
            }
            current = Combine (current, QueryText (request.get(), HTTP_QUERY_LOCATION));
            continue;
        }
        if (status != 200)
        {
            result.error = HttpError::Status;
            return result;
        }
        std::int64_t announced = -1;
        const auto lengthText = QueryText (request.get(), HTTP_QUERY_CONTENT_LENGTH);
        if (!lengthText.empty())
            announced = _wtoi64 (lengthText.c_str());
        if (announced > limits.maxBytes)
        {
            result.error = HttpError::TooLarge;
            return result;
        }
        char buffer[64 * 1024];
        for (;;)
        {
            if (limits.totalMs > 0 && Clock::now() >= deadline)
            {
                result.error = HttpError::TimedOut;
                return result;
            }
            DWORD read = 0;
            if (!::InternetReadFile (request.get(), buffer, sizeof buffer, &read))
            {
                if (cancel != nullptr && cancel->IsCancelled())
                    result.error = HttpError::Cancelled;
                else
                    result.error =
                        ::GetLastError() == ERROR_INTERNET_TIMEOUT ? HttpError::Stalled : HttpError::Truncated;
                return result;
            }
            if (read == 0)
                break;
            if (result.received + read > limits.maxBytes)
            {
                result.error = HttpError::TooLarge;
                return result;
            }
            if (!sink.Write (buffer, read))
            {
                result.error = HttpError::Write;
                return result;
            }
            result.received += read;
            if (progress)
                progress (result.received, announced);
        }
        result.error = announced >= 0 && result.received != announced ? HttpError::Truncated : HttpError::None;
        return result;
    }
}
} // namespace

HttpResult HttpGetToFile (const std::string& url, const std::string& path, const HttpLimits& limits, HttpCancel* cancel,
                          const HttpProgress& progress)
{
    HttpResult result;
    result.finalUrl = url;
    if (!IsAllowedDownloadUrl (url))
    {
        result.error = HttpError::RefusedUrl;
        return result;
    }
    FileSink file (path);
    if (!file.IsOpen())
    {
        result.error = HttpError::Write;
        return result;
    }
    result = Get (url, file, limits, cancel, progress);
    if (!file.Close() && result.Ok())
        result.error = HttpError::Write;
    if (!result.Ok())
        ::DeleteFileW (win::Widen (path).c_str());
    return result;
}

HttpResult HttpGetToMemory (const std::string& url, std::string& body, const HttpLimits& limits, HttpCancel* cancel)
{
    MemorySink memory (body);
    auto result = Get (url, memory, limits, cancel, {});
    if (!result.Ok())
        body.clear();
    return result;
}
} // namespace zov::platform
