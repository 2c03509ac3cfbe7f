// A stand-in for the outside firmware updater, loaded by name from a folder. It plays the
// script in the "image" file: lines "stage <s> <v>", "return <n>" and "error <n>".

#include "QzMouV1.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace
{
int lastError = 0;

FILE* OpenImage (const QzChar16* path)
{
#if defined(_WIN32)
    return _wfopen (path, L"r");
#else
    std::string narrow;
    for (size_t i = 0; path[i] != 0; ++i)
        narrow.push_back (static_cast<char> (path[i])); // test paths are ASCII
    return std::fopen (narrow.c_str(), "r");
#endif
}
} // namespace

FAKE_EXPORT int FWU_Update (const QzChar16* imagePath, void (*progress) (int stage, int value))
{
    FILE* f = OpenImage (imagePath);
    if (f == nullptr)
    {
        lastError = 404;
        return 0;
    }
    int result = 1;
    char word[16] = {};
    int a = 0, b = 0;
    while (std::fscanf (f, "%15s %d", word, &a) == 2)
    {
        const std::string w = word;
        if (w == "stage" && std::fscanf (f, "%d", &b) == 1)
            progress (a, b);
        else if (w == "return")
            result = a;
        else if (w == "error")
            lastError = a;
    }
    std::fclose (f);
    return result;
}

#if !defined(FAKE_NO_ERROR_ENTRY)
FAKE_EXPORT int FWU_Get_FW_ErrorCode()
{
    return lastError;
}
#endif

FAKE_EXPORT int FWU_GetDllVersion (QzChar16* out)
{
    const char* v = "9.8.7";
    int i = 0;
    for (; v[i] != 0; ++i)
        out[i] = static_cast<QzChar16> (v[i]);
    out[i] = 0;
    return 7;
}
