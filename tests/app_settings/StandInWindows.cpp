// Stand-in for the settings program in the Windows launcher test: records its command line
// in "<own path>.args".
#include <windows.h>

#include <string>

int main()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW (nullptr, path, MAX_PATH);
    const std::wstring argsPath = std::wstring (path) + L".args";

    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte (CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text (static_cast<size_t> (size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte (CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);

    HANDLE file = CreateFileW (argsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile (file, text.data(), static_cast<DWORD> (text.size()), &written, nullptr);
    CloseHandle (file);
    return 0;
}
