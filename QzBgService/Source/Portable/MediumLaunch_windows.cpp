/*
 * Starts the tray at medium integrity by running explorer.exe from the Windows folder with the
 * quoted tray path. The composed command starts directly when the own token is already medium.
 * Otherwise the own primary token is duplicated, given the medium label and used with
 * CreateProcessAsUserW. Both routes copy the command into a writable 520-character buffer and
 * close the child's handles at once, so nothing waits on it.
 */
#include "MediumLaunch.h"

#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/QuotedCommand.h>
#include <Common/Platform/WinUtil.h>

#include <vector>
#include <windows.h>

#include <sddl.h>
#include <shlwapi.h>

namespace zov::bg
{
namespace
{
// The command in a zeroed buffer of 520 characters, as CreateProcess may write into it.
std::vector<wchar_t> CommandBuffer (const std::string& commandLine)
{
    std::vector<wchar_t> buffer (520, L'\0');
    const auto wide = platform::win::Widen (commandLine);
    // At most 519 characters are copied, so the last element stays zero as the terminator;
    // ComposeMediumCommand already refuses anything longer.
    wide.copy (buffer.data(), std::min<std::size_t> (wide.size(), 519));
    return buffer;
}

int OwnIntegrityLevel()
{
    // Any failure leaves the level at 0, which never equals kMediumIntegrity, so the caller falls
    // back to the relabelled token.
    HANDLE process = ::OpenProcess (PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId());
    if (process == nullptr)
        return 0;
    HANDLE token = nullptr;
    int level = 0;
    if (::OpenProcessToken (process, TOKEN_READ, &token))
    {
        DWORD size = 0;
        ::GetTokenInformation (token, TokenIntegrityLevel, nullptr, 0, &size);
        std::vector<unsigned char> data (size);
        if (size > 0 && ::GetTokenInformation (token, TokenIntegrityLevel, data.data(), size, &size))
        {
            auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*> (data.data());
            const auto count = *::GetSidSubAuthorityCount (label->Label.Sid);
            // The label's last sub-authority is the RID: for example, 0x2000 gives 2, which is the
            // value callers compare with kMediumIntegrity.
            level = IntegrityLevelFromRid (*::GetSidSubAuthority (label->Label.Sid, count - 1));
        }
        ::CloseHandle (token);
    }
    ::CloseHandle (process);
    return level;
}
} // namespace

bool createProcessIfMediumIntegrity (const std::string& commandLine)
{
    if (OwnIntegrityLevel() != kMediumIntegrity)
        return false;
    auto buffer = CommandBuffer (commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The child inherits handles and gets this process's environment and current folder.
    if (!::CreateProcessW (nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                           &startup, &info))
        return false;
    ::CloseHandle (info.hThread);
    ::CloseHandle (info.hProcess);
    return true;
}

bool createProcessWithMediumToken (const std::string& commandLine, const std::string& workingFolder)
{
    const DWORD access = TOKEN_ADJUST_DEFAULT | TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY;
    HANDLE own = nullptr;
    if (!::OpenProcessToken (::GetCurrentProcess(), access, &own))
        return false;
    HANDLE token = nullptr;
    // An access of 0 asks for the same access as the own token, which was opened with what
    // relabelling and CreateProcessAsUserW need.
    bool ok = ::DuplicateTokenEx (own, 0, nullptr, SecurityImpersonation, TokenPrimary, &token);
    ::CloseHandle (own);
    PSID medium = nullptr;
    ok = ok && ::ConvertStringSidToSidW (L"S-1-16-8192", &medium);
    if (ok)
    {
        TOKEN_MANDATORY_LABEL label{};
        label.Label.Attributes = SE_GROUP_INTEGRITY;
        label.Label.Sid = medium;
        ok = ::SetTokenInformation (token, TokenIntegrityLevel, &label, sizeof label + ::GetLengthSid (medium));
        ::LocalFree (medium);
    }
    if (!ok)
    {
        if (token != nullptr)
            ::CloseHandle (token);
        return false;
    }
    auto buffer = CommandBuffer (commandLine);
    const auto folder = platform::win::Widen (workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const bool created =
        ::CreateProcessAsUserW (token, nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    if (created)
    {
        ::CloseHandle (info.hThread);
        ::CloseHandle (info.hProcess);
    }
    ::CloseHandle (token);
    return created;
}

bool launchAtMediumIntegrity (const std::string& programPath, const std::string& arguments)
{
    const auto command = ComposeMediumCommand (programPath, arguments);
    if (!command)
        return false; // longer than the start buffer: refused whole, never cut
    if (createProcessIfMediumIntegrity (*command))
        return true;
    // The relabelled token is tried only when the direct start is refused or fails, and always
    // without a working folder.
    return createProcessWithMediumToken (*command, {});
}

bool launchTrayProgram()
{
    const auto tray = platform::JoinPath (platform::ProgramFolder(), "WvGamingTray.exe");
    if (platform::KindOfEntry (tray) != platform::EntryKind::File)
        return false;
    // PathAppendW works on a buffer of 260 characters; a zero result means the Windows folder
    // could not be read.
    wchar_t windows[260] = {};
    if (::GetWindowsDirectoryW (windows, 260) == 0)
        return false;
    ::PathAppendW (windows, L"explorer.exe");
    return launchAtMediumIntegrity (platform::win::Narrow (windows), platform::QuoteUnlessQuoted (tray));
}
} // namespace zov::bg
