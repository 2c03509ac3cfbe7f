// The downloader against the loopback server: which addresses it fetches, how every kind of
// broken or hostile server ends (within its bounds, nothing left on disk), and cancellation.
#include "TempDir.h"
#include "TestHttpServer.h"
#include <Common/Platform/HttpDownload.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace zov::platform;

namespace
{
// Uses lstat, so a symbolic link left at the path counts as present even when its target is gone.
bool Exists (const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat (path.c_str(), &st) == 0;
}

// Tight bounds so that every case ends fast: 1 << 20 = 1048576 bytes of body, 3000 ms in all, 400
// ms without data and 2000 ms to connect.
HttpLimits Quick()
{
    HttpLimits limits;
    limits.maxBytes = 1 << 20;
    limits.totalMs = 3000;
    limits.stallMs = 400;
    limits.connectMs = 2000;
    return limits;
}

class HttpDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 7 × 256 is a multiple of 256, so i * 7 alone would repeat every 256 bytes; the i / 251
        // term shifts each stretch, so a chunk written at the wrong offset does not compare equal.
        content.resize (100000);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = (char) (i * 7 + i / 251);
        // The server serves files from root, so this 100000-byte file is what /pkg.zip returns
        // when no rule changes it.
        ASSERT_TRUE (qztest::WriteTextFile (root.file ("pkg.zip"), content));
        ASSERT_TRUE (server.IsRunning());
    }

    // root is the server's folder and target takes the downloads; members are built in declaration
    // order, so root exists before server is built from root.path().
    qztest::TempDir root, target;
    qztest::TestHttpServer server{root.path()};
    std::string content;
};
} // namespace

// Each case sets one server rule and one set of limits, then checks the error kind and that the
// call ends within totalMs plus a second; only a success may leave a file, and it must match the
// content byte for byte.
TEST_F (HttpDownloadTest, EveryServerBehaviourEndsWithinItsBounds)
{
    const auto pkg = server.Url ("/pkg.zip");
    struct Case
    {
        const char* name;
        qztest::HttpRule rule;
        HttpLimits limits;
        HttpError expected;
    };
    // Starts from a default rule and lets the case edit it in place, so each entry names only what
    // it changes; the limits helper below does the same starting from Quick().
    auto rule = [] (auto edit)
    {
        qztest::HttpRule r;
        edit (r);
        return r;
    };
    auto limits = [] (auto edit)
    {
        auto l = Quick();
        edit (l);
        return l;
    };
    // Trickling at 20000 bytes a second, the 100000-byte file would take about 5 s, well past the
    // 700 ms total; with maxBytes at 50000 the same file is too large whether or not its length is
    // sent.
    const Case cases[] = {
        {"plain", {}, Quick(), HttpError::None},
        {"no length", rule ([] (auto& r) { r.noLength = true; }), Quick(), HttpError::None},
        {"404 with a page",
         rule (
             [] (auto& r)
             {
                 r.status = 404;
                 r.body = "<html>gone</html>";
                 r.hasBody = true;
             }),
         Quick(), HttpError::Status},
        {"500 with a page", rule ([] (auto& r) { r.status = 500; }), Quick(), HttpError::Status},
        {"longer length, then close", rule ([] (auto& r) { r.longerBy = 5000; }), Quick(), HttpError::Truncated},
        {"stall after 1000 bytes", rule ([] (auto& r) { r.stallAfter = 1000; }), Quick(), HttpError::Stalled},
        {"trickle past the total", rule ([] (auto& r) { r.tricklePerSecond = 20000; }),
         limits ([] (auto& l) { l.totalMs = 700; }), HttpError::TimedOut},
        {"announced over the bound", {}, limits ([] (auto& l) { l.maxBytes = 50000; }), HttpError::TooLarge},
        {"unannounced over the bound", rule ([] (auto& r) { r.noLength = true; }),
         limits ([] (auto& l) { l.maxBytes = 50000; }), HttpError::TooLarge},
        {"redirect to http elsewhere", rule ([] (auto& r) { r.redirect = "http://example.com/pkg.zip"; }), Quick(),
         HttpError::RefusedUrl},
        {"redirect to a file", rule ([] (auto& r) { r.redirect = "file:///etc/passwd"; }), Quick(),
         HttpError::RefusedUrl},
        {"redirect to itself", rule ([] (auto& r) { r.redirect = "/pkg.zip"; }), Quick(), HttpError::TooManyRedirects},
        {"fail from the first request", rule ([] (auto& r) { r.failFrom = 1; }), Quick(), HttpError::Status},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clearing first means only this case's rule applies to the path.
        server.ClearRules();
        server.SetRule ("/pkg.zip", c.rule);
        // Every case uses the same path, so after the two successful cases the failing ones also
        // check that the earlier file is not left behind.
        const auto file = target.file ("sarvikpk.zip");
        const auto started = std::chrono::steady_clock::now();
        const auto result = HttpGetToFile (pkg, file, c.limits);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ (result.error, c.expected) << DescribeHttpResult (result);
        // One second of slack over totalMs: the trickle case, for example, must end within 1700
        // ms.
        EXPECT_LT (took, std::chrono::milliseconds (c.limits.totalMs + 1000));
        if (c.expected == HttpError::None)
            EXPECT_EQ (qztest::ReadTextFile (file), content);
        else
            EXPECT_FALSE (Exists (file)) << "a failed download leaves no file";
    }
    // Twelve cases each reach /pkg.zip once, and the redirect to itself reaches it six times
    // before giving up: 12 + 6 = 18, written as 13 + 5.
    EXPECT_EQ (server.RequestCount ("/pkg.zip"), 13 + 5) << "redirects to itself: six requests, not more";
}

TEST_F (HttpDownloadTest, RedirectsWithinTheRuleAreFollowed)
{
    // A chain of two redirects: hop1 gives an absolute address to hop2, and hop2 gives the
    // relative path /pkg.zip.
    qztest::HttpRule hop;
    hop.redirect = server.Url ("/hop2");
    server.SetRule ("/hop1", hop);
    hop.redirect = "/pkg.zip";
    server.SetRule ("/hop2", hop);
    std::string body;
    auto limits = Quick();
    const auto result = HttpGetToMemory (server.Url ("/hop1"), body, limits);
    ASSERT_TRUE (result.Ok()) << DescribeHttpResult (result);
    EXPECT_EQ (body, content);
    EXPECT_EQ (result.finalUrl, server.Url ("/pkg.zip"));

    // The chain needs two redirects, so a limit of one fails, and the body is left empty.
    limits.maxRedirects = 1;
    EXPECT_EQ (HttpGetToMemory (server.Url ("/hop1"), body, limits).error, HttpError::TooManyRedirects);
    EXPECT_TRUE (body.empty());
}

TEST_F (HttpDownloadTest, RefusedAddressMakesNoRequestAndNoFile)
{
    const auto file = target.file ("x.zip");
    std::string body;
    // A host that only begins like the loopback address is refused, as is a file URL below, and
    // neither reaches the server.
    EXPECT_EQ (
        HttpGetToFile ("http://127.0.0.1.example:" + std::to_string (server.Port()) + "/pkg.zip", file, Quick()).error,
        HttpError::RefusedUrl);
    EXPECT_EQ (HttpGetToMemory ("file://" + root.file ("pkg.zip"), body, Quick()).error, HttpError::RefusedUrl);
    EXPECT_FALSE (Exists (file));
    EXPECT_TRUE (server.Requests().empty());
}

TEST_F (HttpDownloadTest, ManifestLimitsBoundTheInMemoryGet)
{
    std::string body;
    // The manifest limits refuse the 100000-byte package, while a small JSON body passes them
    // unchanged.
    EXPECT_EQ (HttpGetToMemory (server.Url ("/pkg.zip"), body, HttpLimits::Manifest()).error, HttpError::TooLarge);
    qztest::HttpRule small;
    small.body = R"({"Version":"1.5.84"})";
    small.hasBody = true;
    server.SetRule ("/sw/update.json", small);
    ASSERT_TRUE (HttpGetToMemory (server.Url ("/sw/update.json"), body, HttpLimits::Manifest()).Ok());
    EXPECT_EQ (body, small.body);
}

TEST_F (HttpDownloadTest, CancelEndsAStalledTransferAtOnce)
{
    // The server sends ten bytes and then stops; a 30 s stall bound keeps the stall timer from
    // ending the transfer first, so only the cancel can end it within the test's bound.
    qztest::HttpRule stall;
    stall.stallAfter = 10;
    server.SetRule ("/pkg.zip", stall);
    auto limits = Quick();
    limits.stallMs = 30000;
    limits.totalMs = 0;
    HttpCancel cancel;
    std::chrono::steady_clock::time_point cancelledAt;
    std::int64_t seen = 0;
    // Waits until the request has reached the server, then another 200 ms so the transfer is
    // inside the stall, then cancels.
    std::thread canceller (
        [&]
        {
            while (server.RequestCount ("/pkg.zip") == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            cancelledAt = std::chrono::steady_clock::now();
            cancel.Cancel();
        });
    const auto file = target.file ("sarvikpk.zip");
    const auto result = HttpGetToFile (server.Url ("/pkg.zip"), file, limits, &cancel,
                                       [&] (std::int64_t got, std::int64_t) { seen = got; });
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_EQ (result.error, HttpError::Cancelled);
    // The call must return within 200 ms of Cancel, having reported the ten bytes that arrived
    // before the stall.
    EXPECT_LT (ended - cancelledAt, std::chrono::milliseconds (200));
    EXPECT_EQ (seen, 10);
    EXPECT_FALSE (Exists (file));

    // A cancelled token makes no further request.
    const auto before = server.RequestCount ("/pkg.zip");
    // The token is already cancelled, so this call ends without a request.
    EXPECT_EQ (HttpGetToFile (server.Url ("/pkg.zip"), file, limits, &cancel).error, HttpError::Cancelled);
    EXPECT_EQ (server.RequestCount ("/pkg.zip"), before);
}

TEST_F (HttpDownloadTest, UnwritableTargetFailsBeforeAnyRequest)
{
    // A target inside a folder that does not exist fails as a Write error, and the server sees no
    // request.
    const auto result = HttpGetToFile (server.Url ("/pkg.zip"), target.file ("no/such/folder/x.zip"), Quick());
    EXPECT_EQ (result.error, HttpError::Write);
    EXPECT_TRUE (server.Requests().empty());
}

TEST (TestHttpServerRules, FileFormat)
{
    // Each rule line is a path, a keyword and its argument; a line starting with # is skipped, and
    // body takes the rest of the line, spaces included.
    const auto rules = qztest::TestHttpServer::ParseRules (
        "# comment\n/a status 404\n/a body hello world\n/b nolength\n/c stall 10\n/d trickle 1024\n/e failfrom 2\n"
        "/f redirect http://127.0.0.1:1/x\n/g longer 7\n");
    EXPECT_EQ (rules.at ("/a").status, 404);
    EXPECT_EQ (rules.at ("/a").body, "hello world");
    EXPECT_TRUE (rules.at ("/b").noLength);
    EXPECT_EQ (rules.at ("/c").stallAfter, 10);
    EXPECT_EQ (rules.at ("/d").tricklePerSecond, 1024);
    EXPECT_EQ (rules.at ("/e").failFrom, 2);
    EXPECT_EQ (rules.at ("/f").redirect, "http://127.0.0.1:1/x");
    EXPECT_EQ (rules.at ("/g").longerBy, 7);
}
