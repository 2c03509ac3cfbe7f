// The downloader's backend on WinINet. Redirects are not followed by WinINet: the downloader
// checks each target by the address rule. The stall bound is the receive time-out; a cancel
// closes the session handle, which ends a blocking call in progress.
#include "HttpTransfer.h"

#include "WinUtil.h"

#include <windows.h>

#include <wininet.h>

#include <memory>
#include <mutex>

namespace zov::platform
{
namespace
{
using http::Clock;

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

class WinFileSink : public http::FileSink
{
public:
    explicit WinFileSink (const std::string& path)
        : file (::CreateFileW (win::Widen (path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr))
    {
    }
    ~WinFileSink() override { Close(); }
    bool IsOpen() const override { return file != INVALID_HANDLE_VALUE; }
    bool Write (const char* data, size_t size) override
    {
        while (size > 0)
        {
            const DWORD chunk = size > 0x40000000 ? 0x40000000 : (DWORD) size;
            DWORD written = 0;
            if (!::WriteFile (file, data, chunk, &written, nullptr) || written != chunk)
                return false;
            data += chunk;
            size -= chunk;
        }
        return true;
    }
    bool Close() override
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

class WinInetTransfer : public http::Transfer
{
public:
    WinInetTransfer (const HttpLimits& limits, HttpCancel* cancel)
        : limits (limits)
        , cancel (cancel)
        , session (limits)
    {
        if (cancel != nullptr)
            cancel->SetWake ([this] { session.Close(); });
    }
    ~WinInetTransfer() override
    {
        if (cancel != nullptr)
            cancel->ClearWake();
    }

    bool IsOpen() { return session.Get() != nullptr; }

    http::Hop Request (const std::string& url, Clock::time_point deadline, http::Sink& sink,
                       const HttpProgress& progress) override
    {
        http::Hop hop;
        HttpResult& result = hop.result;
        result.finalUrl = url;
        const DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                            INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_PRAGMA_NOCACHE;
        HINTERNET root = session.Get();
        std::unique_ptr<void, RequestCloser> request (
            root == nullptr ? nullptr : ::InternetOpenUrlW (root, win::Widen (url).c_str(), nullptr, 0, flags, 0));
        if (cancel != nullptr && cancel->IsCancelled())
        {
            result.error = HttpError::Cancelled;
            return hop;
        }
        if (!request)
        {
            result.error = ::GetLastError() == ERROR_INTERNET_TIMEOUT ? HttpError::Stalled : HttpError::Connect;
            return hop;
        }
        DWORD status = 0, size = sizeof status, index = 0;
        ::HttpQueryInfoW (request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, &index);
        result.status = (long) status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        {
            result.error = HttpError::None;
            hop.redirect = true;
            hop.location = Combine (url, QueryText (request.get(), HTTP_QUERY_LOCATION));
            return hop;
        }
        if (status != 200)
        {
            result.error = HttpError::Status;
            return hop;
        }
        std::int64_t announced = -1;
        const auto lengthText = QueryText (request.get(), HTTP_QUERY_CONTENT_LENGTH);
        if (!lengthText.empty())
            announced = _wtoi64 (lengthText.c_str());
        if (announced > limits.maxBytes)
        {
            result.error = HttpError::TooLarge;
            return hop;
        }
        char buffer[64 * 1024];
        for (;;)
        {
            if (limits.totalMs > 0 && Clock::now() >= deadline)
            {
                result.error = HttpError::TimedOut;
                return hop;
            }
            DWORD read = 0;
            if (!::InternetReadFile (request.get(), buffer, sizeof buffer, &read))
            {
                if (cancel != nullptr && cancel->IsCancelled())
                    result.error = HttpError::Cancelled;
                else
                    result.error =
                        ::GetLastError() == ERROR_INTERNET_TIMEOUT ? HttpError::Stalled : HttpError::Truncated;
                return hop;
            }
            if (read == 0)
                break;
            if (result.received + read > limits.maxBytes)
            {
                result.error = HttpError::TooLarge;
                return hop;
            }
            if (!sink.Write (buffer, read))
            {
                result.error = HttpError::Write;
                return hop;
            }
            result.received += read;
            if (progress)
                progress (result.received, announced);
        }
        result.error = announced >= 0 && result.received != announced ? HttpError::Truncated : HttpError::None;
        return hop;
    }

private:
    const HttpLimits& limits;
    HttpCancel* cancel;
    Session session;
};
} // namespace

namespace http
{
std::unique_ptr<Transfer> Transfer::Create (const HttpLimits& limits, HttpCancel* cancel)
{
    auto transfer = std::make_unique<WinInetTransfer> (limits, cancel);
    if (!transfer->IsOpen())
        return nullptr;
    return transfer;
}

std::unique_ptr<FileSink> OpenFileSink (const std::string& path, std::string&)
{
    return std::make_unique<WinFileSink> (path);
}

void RemoveFile (const std::string& path)
{
    ::DeleteFileW (win::Widen (path).c_str());
}
} // namespace http
} // namespace zov::platform
