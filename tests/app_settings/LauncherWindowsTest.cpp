/*
 * Windows-only tests of the launcher code. One checks how zov::tevvo::IsPrecisionTouchpadEnabled
 * reads the Enabled value under the current user's precision touchpad key. The other copies the
 * Tevvo.exe built at TEVVO_PATH into a fresh temporary folder and runs it as a separate process.
 * SetTouchpadValue and DeleteTouchpadValue write and remove that registry value in
 * HKEY_CURRENT_USER, and RunAndWait starts a command line, blocks until the process ends and
 * returns its exit code.
 */
#include "LauncherSystem.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
const wchar_t* kTouchpadKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PrecisionTouchPad\\Status";

void SetTouchpadValue (DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ (RegCreateKeyExW (HKEY_CURRENT_USER, kTouchpadKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
               ERROR_SUCCESS);
    ASSERT_EQ (RegSetValueExW (key, L"Enabled", 0, type, static_cast<const BYTE*> (data), size), ERROR_SUCCESS);
    RegCloseKey (key);
}

void DeleteTouchpadValue()
{
    // The return value is ignored: the value may already be absent, which is the state the callers
    // want.
    RegDeleteKeyValueW (HKEY_CURRENT_USER, kTouchpadKey, L"Enabled");
}

DWORD RunAndWait (const std::wstring& commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine now and then fails a process creation while other prefixes are busy: try again
    // before calling it a failure.
    bool created = false;
    for (int attempt = 0; attempt < 5 && !created; ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        // A fresh copy is made for each attempt, because CreateProcessW may write into the
        // command-line buffer it is given.
        std::wstring line = commandLine;
        created = CreateProcessW (nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process) != 0;
    }
    if (!created)
    {
        ADD_FAILURE() << "CreateProcessW failed, error " << GetLastError();
        // 0xFFFFFFFF is also the code left in place if GetExitCodeProcess fails, so it cannot be
        // mistaken for the 0 or 1 the test expects.
        return 0xFFFFFFFF;
    }
    WaitForSingleObject (process.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess (process.hProcess, &code);
    CloseHandle (process.hThread);
    CloseHandle (process.hProcess);
    return code;
}
} // namespace

TEST (LauncherWindows, TouchpadSettingFromTheRegistry)
{
    // The test starts with no value at all, and a missing Enabled reads as off.
    DeleteTouchpadValue();
    EXPECT_FALSE (zov::tevvo::IsPrecisionTouchpadEnabled());

    const DWORD on = 1, off = 0;
    SetTouchpadValue (REG_DWORD, &on, sizeof on);
    EXPECT_TRUE (zov::tevvo::IsPrecisionTouchpadEnabled());
    SetTouchpadValue (REG_DWORD, &off, sizeof off);
    EXPECT_FALSE (zov::tevvo::IsPrecisionTouchpadEnabled());

    const wchar_t textOn[] = L"1";
    // sizeof textOn is 4 bytes, the character and its terminating null, so the stored REG_SZ is
    // properly ended; the string forms must read the same as the DWORD ones.
    SetTouchpadValue (REG_SZ, textOn, sizeof textOn);
    EXPECT_TRUE (zov::tevvo::IsPrecisionTouchpadEnabled());
    const wchar_t textOff[] = L"0";
    SetTouchpadValue (REG_SZ, textOff, sizeof textOff);
    EXPECT_FALSE (zov::tevvo::IsPrecisionTouchpadEnabled());

    DeleteTouchpadValue();
}

TEST (LauncherWindows, StartsTheSettingsProgramBesideIt)
{
    // The process id in the folder name keeps concurrent test runs apart; remove_all clears
    // whatever an earlier run with the same id left behind.
    const auto folder = fs::temp_directory_path() / ("settings launcher " + std::to_string (GetCurrentProcessId()));
    fs::remove_all (folder);
    fs::create_directories (folder);
    fs::copy_file (TEVVO_PATH, folder / "Tevvo.exe");

    // Without the settings program the start fails.
    EXPECT_EQ (RunAndWait (L"\"" + (folder / "Tevvo.exe").wstring() + L"\" --launch-ui --delay=100"), 1u);

    fs::copy_file (STAND_IN_PATH, folder / "WvGamingUI.exe");
    EXPECT_EQ (
        RunAndWait (L"\"" + (folder / "Tevvo.exe").wstring() + L"\" --launch-ui --delay=100 --launch-main-setting"),
        0u);

    const auto argsFile = folder / "WvGamingUI.exe.args";
    // Polled for up to 1000 × 10 ms, about ten seconds, and accepted only once non-empty, so the
    // check does not rely on the started program having written its command line by the time
    // Tevvo.exe exits.
    for (int i = 0; i < 1000 && !(fs::exists (argsFile) && fs::file_size (argsFile) > 0); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::ifstream in (argsFile);
    const std::string line ((std::istreambuf_iterator<char> (in)), {});
    EXPECT_NE (line.find ("WvGamingUI.exe"), std::string::npos) << line;
    // The leading space shows that the flag was passed on as an argument of its own.
    EXPECT_NE (line.find (" --launch-main-setting"), std::string::npos) << line;
    // The file is closed before the folder is removed, because Windows will not delete a file that
    // is still open; the error_code form of remove_all keeps a failed cleanup from throwing.
    in.close();

    std::error_code ignored;
    fs::remove_all (folder, ignored);
}
