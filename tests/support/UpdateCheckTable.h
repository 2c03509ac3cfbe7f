#pragma once

// The manifests an update check meets, and what each must come to: one table for the tray's check
// and the settings program's update, which judge the manifest alike and tell the user alike.
#include "TestHttpServer.h"

#include <string>
#include <vector>

namespace qztest
{
struct UpdateCheckRow
{
    const char* what;
    HttpRule rule;      // how the server answers for the manifest
    std::string url;    // empty: the server's manifest; "-": no address at all; else this address
    int result;         // 0 newer, 1 read and not newer, 2 no check took place
    const char* logged; // a line that must be in the log
    const char* shown;  // what the user is told of a check that offers nothing; empty for newer
};

// Installed version 1.5.83; the manifests name no package.
inline std::vector<UpdateCheckRow> UpdateCheckTable()
{
    const auto body = [] (const std::string& text, int status = 200)
    {
        HttpRule rule;
        rule.body = text;
        rule.hasBody = true;
        rule.status = status;
        return rule;
    };
    auto stall = body (std::string (200, ' ') + R"({"Version": "9.9.9"})");
    stall.stallAfter = 10;
    HttpRule redirect;
    redirect.redirect = "http://example.com/ver.json";

    const char* latest = "You are using the latest version of SARVIK Wireless Mouse K5.";
    const char* noAddress = "Could not check for updates: no update server is configured.";
    const char* unreachable = "Could not check for updates: the update server could not be reached.";
    const char* unusable = "Could not check for updates: the update server sent no usable version information.";
    const char* notChecked = "Update not checked: ";
    const char* notFetched = "Update manifest not fetched";
    return {
        {"newer", body (R"({"Version": "1.5.84"})"), "", 0, "Version (On Server): 1.5.84", ""},
        {"equal", body (R"({"Version": "1.5.83"})"), "", 1, "Version checked: already latest version1.5.83", latest},
        {"older", body (R"({"Version": "1.4.99"})"), "", 1, "Version checked: already latest version1.4.99", latest},
        {"two parts", body (R"({"Version": "1.6"})"), "", 0, "Version (On Server): 1.6", ""},
        {"no Version", body (R"({"BaseURL": "https://x/"})"), "", 2, notChecked, unusable},
        {"Version without a number", body (R"({"Version": "latest"})"), "", 2, notChecked, unusable},
        {"not an object", body (R"(["1.9.9"])"), "", 2, notChecked, unusable},
        {"404", body ("gone", 404), "", 2, "status 404", unreachable},
        {"refused", body (""), "http://127.0.0.1:1/ver.json", 2, notFetched, unreachable},
        {"not JSON", body ("<html>1.9.9</html>"), "", 2, notChecked, unusable},
        {"empty", body (""), "", 2, notChecked, unusable},
        {"control characters", body ("{\"Version\": \"0.1\\u0007\\n\"}"), "", 1, "Version (On Server): 0.1\\x07\\x0a",
         latest},
        {"oversized", body (R"({"Version": "2.0.0", "Pad": ")" + std::string (70000, 'x') + "\"}"), "", 2, notFetched,
         unreachable},
        {"redirect to plain http", redirect, "", 2, notFetched, unreachable},
        {"stall", stall, "", 2, notFetched, unreachable},
        {"no address", body (R"({"Version": "9.9.9"})"), "-", 2, "Update not checked: no manifest address", noAddress},
    };
}
} // namespace qztest
