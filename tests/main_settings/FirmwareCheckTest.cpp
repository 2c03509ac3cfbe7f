// The page's background check: destroying its owner while the manifest server stalls returns at
// once (the fetch is cancelled, the thread joined) and nothing is delivered afterwards.
#include "FakeFirmwareMouse.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include <MainSettings/FirmwareCheck.h>

#include <gtest/gtest.h>

#include <chrono>

TEST (FirmwareCheck, DestroyedMidStallReturnsAtOnce)
{
    qztest::TempDir served;
    qztest::TestHttpServer server (served.path());
    qztest::HttpRule stall;
    stall.hasBody = true;
    stall.body = "{\"FWVersion\":\"0106\"}";
    stall.stallAfter = 5;
    server.SetRule ("/mouse/sw.json", stall);
    mstest::FakeFirmwareMouse mouse;
    std::atomic<int> delivered{0};
    auto check = std::make_unique<zov::FirmwareCheck> (mouse.Device(),
                                                       [&] { return juce::String (server.Url ("/mouse/sw.json")); });
    check->Start ([&] (const zov::FirmwareOffer&) { ++delivered; });
    while (server.RequestCount ("/mouse/sw.json") == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (check->IsRunning());
    const auto start = std::chrono::steady_clock::now();
    check.reset();
    // Cancelled, not waited for: the stalled fetch would hold it for the manifest's 10 s bounds
    // (HttpLimits::Manifest); the margin is for a loaded machine, not a figure.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5));
    EXPECT_EQ (delivered.load(), 0);
}
