/*
 * Serves a root folder over HTTP on loopback. The constructor binds and starts an acceptor thread,
 * and that thread starts one thread per connection, each running Serve (client). Each connection
 * reads one request head, records it, picks a rule and answers once. Rules come from SetRule's
 * map, or from the rules file, which is read again for every request. Every wait also polls the
 * read end of stopPipe, so the destructor's single write wakes the acceptor and every connection
 * thread before it joins them. The mutex guards the rules, the file paths, the request list and
 * the counts shared with the test's thread.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace qztest
{
namespace
{
// An unopenable file yields empty text, which parses as no rules; found reports whether the file
// opened.
std::string ReadWhole (const std::string& path, bool& found)
{
    std::ifstream in (path, std::ios::binary);
    found = static_cast<bool> (in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The phrase for the status line; any code not listed here gets the generic "Status".
const char* Reason (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
} // namespace

TestHttpServer::TestHttpServer (std::string rootFolder)
    : root (std::move (rootFolder))
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return;
    int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // On a failure listener becomes -1, which Serve turns into a server that is not running:
    // IsRunning is false and Port is 0.
    if (::bind (listener, (sockaddr*) &address, sizeof address) != 0 || ::listen (listener, 64) != 0)
    {
        ::close (listener);
        listener = -1;
        return;
    }
    Serve();
}

TestHttpServer::TestHttpServer (std::string rootFolder, int listeningSocket)
    : root (std::move (rootFolder))
    , listener (listeningSocket)
{
    Serve();
}

void TestHttpServer::Serve()
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The stop pipe must exist before the acceptor starts. On any failure the listener is closed
    // and no thread starts, so the destructor only closes what exists.
    if (listener < 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0 ||
        ::getsockname (listener, (sockaddr*) &address, &length) != 0)
    {
        if (listener >= 0)
            ::close (listener);
        listener = -1;
        return;
    }
    port = ntohs (address.sin_port);
    // The thread uses this object, so the object must outlive it; the destructor joins it first.
    acceptor = std::thread ([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    // Nothing ever reads the pipe, so after this one byte its read end stays readable. Every later
    // poll on it, in any thread, returns at once.
    stopping = true;
    if (stopPipe[1] >= 0)
        (void) !::write (stopPipe[1], "x", 1);
    // The acceptor is joined first, so no connection thread can be added after the swap below.
    if (acceptor.joinable())
        acceptor.join();
    std::vector<std::thread> running;
    {
        // The threads are moved out under the lock and joined without it, because connection
        // threads take the lock themselves while serving.
        std::lock_guard<std::mutex> guard (lock);
        running.swap (connections);
    }
    for (auto& t : running)
        t.join();
    if (listener >= 0)
        ::close (listener);
    for (int fd : stopPipe)
        if (fd >= 0)
            ::close (fd);
}

std::string TestHttpServer::Url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

// A rule takes effect from the next request on, because RuleFor copies the rules for each request.
void TestHttpServer::SetRule (const std::string& path, const HttpRule& rule)
{
    std::lock_guard<std::mutex> guard (lock);
    rules[path] = rule;
}

void TestHttpServer::ClearRules()
{
    std::lock_guard<std::mutex> guard (lock);
    rules.clear();
}

void TestHttpServer::SetRulesFile (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    rulesFile = path;
}

void TestHttpServer::SetLogFile (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    logFile = path;
}

std::vector<std::string> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard (lock);
    return requests;
}

int TestHttpServer::RequestCount (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    auto it = counts.find (path);
    return it == counts.end() ? 0 : it->second;
}

// Example: "/a body hello world" gives /a a body of "hello world" and sets hasBody. A second line
// "/a status 404" adds to the same rule, because lines for one path merge.
std::map<std::string, HttpRule> TestHttpServer::ParseRules (const std::string& text)
{
    std::map<std::string, HttpRule> parsed;
    std::istringstream lines (text);
    std::string line;
    while (std::getline (lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words (line);
        std::string path, key, value;
        words >> path >> key;
        // The value is the rest of the line after the whitespace, so a body or redirect can hold
        // spaces.
        std::getline (words >> std::ws, value);
        if (path.empty() || key.empty())
            continue;
        auto& rule = parsed[path];
        // atoll gives 0 for a missing or non-numeric value.
        const auto number = [&value] { return std::atoll (value.c_str()); };
        if (key == "status")
            rule.status = (int) number();
        else if (key == "body")
            rule.body = value, rule.hasBody = true;
        else if (key == "nolength")
            rule.noLength = true;
        else if (key == "longer")
            rule.longerBy = number();
        else if (key == "stall")
            rule.stallAfter = number();
        else if (key == "trickle")
            rule.tricklePerSecond = (int) number();
        else if (key == "failfrom")
            rule.failFrom = (int) number();
        else if (key == "redirect")
            rule.redirect = value;
        else if (key == "silent")
            rule.silent = true;
    }
    return parsed;
}

void TestHttpServer::AcceptLoop()
{
    for (;;)
    {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        // An interrupted poll goes round again; any other poll failure ends accepting.
        if (::poll (fds, 2, -1) < 0 && errno != EINTR)
            return;
        // The stop check comes before accept, so no connection starts once the server is stopping.
        if (stopping || (fds[1].revents & POLLIN) != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The lock is held while the thread is added, so the destructor's swap sees the whole
        // list. Threads are joined only in the destructor, so the list grows with every
        // connection.
        std::lock_guard<std::mutex> guard (lock);
        connections.emplace_back (
            [this, client]
            {
                Serve (client);
                ::close (client);
            });
    }
}

bool TestHttpServer::Pause (int milliseconds)
{
    pollfd stop{stopPipe[0], POLLIN, 0};
    // True only when the whole time passed with no stop; a poll error also returns false.
    return ::poll (&stop, 1, milliseconds) == 0 && !stopping;
}

// Waits for POLLOUT, then sends without blocking. A partial send advances the data, EAGAIN or
// EINTR retries, and a stop or a failed send returns false. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE.
bool TestHttpServer::SendAll (int client, const char* data, size_t size)
{
    while (size > 0)
    {
        pollfd fds[2] = {{client, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll (fds, 2, -1) < 0 && errno != EINTR)
            return false;
        if (stopping || (fds[1].revents & POLLIN) != 0)
            return false;
        const auto sent = ::send (client, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t) sent;
    }
    return true;
}

HttpRule TestHttpServer::RuleFor (const std::string& path, int requestNumber)
{
    HttpRule rule;
    std::string fileOfRules;
    {
        std::lock_guard<std::mutex> guard (lock);
        fileOfRules = rulesFile;
        auto it = rules.find (path);
        if (it != rules.end())
            rule = it->second;
    }
    // A rule for the path in the file replaces the in-memory rule whole instead of merging with
    // it. A path with no rule gets HttpRule's defaults: status 200, serving the file.
    if (!fileOfRules.empty())
    {
        bool found = false;
        auto fromFile = ParseRules (ReadWhole (fileOfRules, found));
        auto it = fromFile.find (path);
        if (it != fromFile.end())
            rule = it->second;
    }
    return rule;
}

void TestHttpServer::Serve (int client)
{
    std::string request;
    char buffer[4096];
    // Reads until the blank line ending the head, or until 64 KiB. A 5-second silence, a stop or
    // the peer closing drops the connection unanswered. Any request body is ignored.
    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll (fds, 2, 5000) <= 0 || stopping || (fds[1].revents & POLLIN) != 0)
            return;
        const auto got = ::recv (client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append (buffer, (size_t) got);
    }
    std::istringstream first (request.substr (0, request.find ("\r\n")));
    std::string method, target;
    first >> method >> target;
    // For "GET /d/f.bin?x=1 HTTP/1.1", method is "GET" and path is "/d/f.bin".
    const std::string path = target.substr (0, target.find ('?'));

    int number = 0;
    std::string log;
    {
        std::lock_guard<std::mutex> guard (lock);
        requests.push_back (method + " " + path);
        // The 1-based count for this path, this request included, is what failFrom compares
        // against. With failfrom 3, the first two requests are served and the third and later get
        // 500.
        number = ++counts[path];
        log = logFile;
    }
    if (!log.empty())
        std::ofstream (log, std::ios::app) << method << " " << path << "\n";

    const HttpRule rule = RuleFor (path, number);
    if (rule.silent)
    {
        // The connection stays open, unanswered, until the server stops.
        while (Pause (1000))
        {
        }
        return;
    }
    int status = rule.status;
    std::string body;
    std::ifstream file; // a served file is streamed, never held whole
    std::int64_t length = 0;
    // Order of precedence: failFrom, then redirect, then body, then the file. The rule's status
    // applies only to a body or a file.
    if (rule.failFrom > 0 && number >= rule.failFrom)
    {
        status = 500;
        body = "<html><body>server error</body></html>";
    }
    else if (!rule.redirect.empty())
    {
        status = 302;
    }
    else if (rule.hasBody)
    {
        body = rule.body;
    }
    else
    {
        // The path must start with '/' and hold no "..", or the answer is 404. The file is opened
        // at its end, so tellg gives its length, and is then rewound.
        const bool safe = path.find ("..") == std::string::npos && !path.empty() && path[0] == '/';
        if (safe)
            file.open (root + path, std::ios::binary | std::ios::ate);
        if (file.is_open() && file.tellg() >= 0)
        {
            length = (std::int64_t) file.tellg();
            file.seekg (0);
        }
        else
        {
            file.close();
            status = 404;
            body = "<html><body>not found</body></html>";
        }
    }
    // A body, a 404 page or a redirect is measured from the body string; a redirect's body is
    // empty, so its length is 0.
    if (!file.is_open())
        length = (std::int64_t) body.size();

    std::string head = "HTTP/1.1 " + std::to_string (status) + " " + Reason (status) + "\r\n";
    if (status == 302)
        head += "Location: " + rule.redirect + "\r\n";
    if (!rule.noLength)
        head += "Content-Length: " + std::to_string (length + rule.longerBy) + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (!SendAll (client, head.data(), head.size()) || method == "HEAD")
        return;

    std::int64_t limit = length;
    // Example: a 1000-byte body with "stall 300" sends 300 bytes, then holds. A stall at or beyond
    // the length sends everything and closes normally.
    if (rule.stallAfter >= 0 && rule.stallAfter < limit)
        limit = rule.stallAfter;
    std::int64_t sent = 0;
    // "trickle 1000" sends 100-byte chunks, each followed by a 100 ms pause. Without trickle, the
    // chunks are 256 KiB with no pause.
    const std::int64_t step = rule.tricklePerSecond > 0 ? std::max (1, rule.tricklePerSecond / 10) : 256 * 1024;
    std::string chunkBytes;
    while (sent < limit)
    {
        const auto chunk = std::min (step, limit - sent);
        if (file.is_open())
        {
            chunkBytes.resize ((size_t) chunk);
            file.read (chunkBytes.data(), chunk);
        }
        else
            chunkBytes.assign (body, (size_t) sent, (size_t) chunk);
        if (!SendAll (client, chunkBytes.data(), chunkBytes.size()))
            return;
        sent += chunk;
        if (rule.tricklePerSecond > 0 && !Pause (100))
            return;
    }
    // Anything the client sends is read and discarded; the thread returns when the client closes
    // or the server stops.
    if (rule.stallAfter >= 0 && rule.stallAfter < length)
    {
        // Hold the connection without a byte until the client gives up or the server stops.
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        while (!stopping && ::poll (fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0)
        {
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && ::recv (client, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }
}
} // namespace qztest
