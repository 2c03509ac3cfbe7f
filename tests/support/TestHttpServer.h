#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qztest
{
// How one path is served. Without a rule, a path is the file of that name under the root folder
// (404 when there is none), with its length announced.
struct HttpRule
{
    int status = 200; // the status of a served file or body
    std::string body; // served instead of the file when set (hasBody)
    bool hasBody = false;
    bool noLength = false;        // no Content-Length: the body ends when the connection closes
    std::int64_t longerBy = 0;    // announce this many bytes more than are sent, then close
    std::int64_t stallAfter = -1; // send this many bytes, then hold the connection silently
    int tricklePerSecond = 0;     // send at this rate (bytes per second)
    int failFrom = 0;             // from this request of the path on (1-based), answer 500
    std::string redirect;         // answer 302 with this Location
    bool silent = false;          // take the request and send nothing, not even a status line
};

// A loopback HTTP/1.1 server on an ephemeral port of 127.0.0.1, serving a folder, one thread per
// connection, every connection closed after one answer. Requests are logged ("GET /path").
// The destructor ends every connection (stalled and trickling ones too) and joins the threads.
class TestHttpServer
{
public:
    explicit TestHttpServer (std::string rootFolder);
    // Serves on a TCP socket already listening on 127.0.0.1 (its own from then on): one made in
    // another network, e.g. ProgramSession::ListenInSession. Not running when it is -1.
    TestHttpServer (std::string rootFolder, int listeningSocket);
    ~TestHttpServer();
    TestHttpServer (const TestHttpServer&) = delete;
    TestHttpServer& operator= (const TestHttpServer&) = delete;

    bool IsRunning() const { return listener >= 0; }
    int Port() const { return port; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url (const std::string& path) const;

    void SetRule (const std::string& path, const HttpRule& rule);
    void ClearRules();
    // Rules from a text file, read again before every request: one "PATH KEY [VALUE]" a line,
    // keys status, body, nolength, longer, stall, trickle, failfrom, redirect, silent; '#' starts a
    // comment.
    void SetRulesFile (const std::string& path);
    // Also append each request line to this file.
    void SetLogFile (const std::string& path);

    std::vector<std::string> Requests() const;
    int RequestCount (const std::string& path) const;

    // Parses the rules file format; unknown keys are skipped.
    static std::map<std::string, HttpRule> ParseRules (const std::string& text);

private:
    void Serve();
    void AcceptLoop();
    void Serve (int client);
    HttpRule RuleFor (const std::string& path, int requestNumber);
    bool SendAll (int client, const char* data, size_t size);
    bool Pause (int milliseconds); // false when the server stops

    std::string root;
    int listener = -1;
    int port = 0;
    int stopPipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread acceptor;

    mutable std::mutex lock;
    std::vector<std::thread> connections;
    std::map<std::string, HttpRule> rules;
    std::string rulesFile;
    std::string logFile;
    std::vector<std::string> requests;
    std::map<std::string, int> counts;
};
} // namespace qztest
