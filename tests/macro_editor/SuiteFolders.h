// Where the macro and recorder suites find what they need when run by hand rather than by
// ctest: the variables ctest sets (QZ_SOURCE_DIR, QZ_PROGRAM_DIR, QZ_BINARY_DIR) when they are
// there, otherwise the folders of the build the suite runs from (BuildFolders.h). They are set
// before main, so every helper that reads them sees them. What is still missing is said at
// start and kept in kMissingSuiteData for the tests that need it.
#pragma once

#include "BuildFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace macrotest
{
inline std::string UseOwnBuildFolders()
{
    namespace fs = std::filesystem;
    struct Folder
    {
        const char* variable;
        std::string found;
        const char* mustHold; // a file inside, or "" for a folder that must be writable
        const char* what;
    };
    const Folder folders[] = {
        {"QZ_SOURCE_DIR", qztest::SourceFolder(), "data/tr/en.txt", "the source tree's translations"},
        {"QZ_PROGRAM_DIR", qztest::ProgramFolder(), "default_mouse.json",
         "the program folder with default_mouse.json (build the target qz_program_data)"},
        {"QZ_BINARY_DIR", qztest::BuildFolder(), "", "a build folder whose tests folder is writable (pictures go there)"},
    };

    std::string missing;
    for (const auto& f : folders)
    {
        if (!f.found.empty())
            setenv (f.variable, f.found.c_str(), 0);

        std::error_code ec;
        const bool ok = !f.found.empty() &&
                        (*f.mustHold != '\0' ? fs::exists (fs::path (f.found) / f.mustHold, ec)
                                             : ::access ((f.found + "/tests").c_str(), W_OK) == 0);
        if (!ok)
            missing += std::string (f.variable) + "=" + f.found + " does not hold " + f.what + "; set " + f.variable +
                       " to one that does.\n";
    }
    if (!missing.empty())
        std::fprintf (stderr, "Missing for this suite:\n%s", missing.c_str());
    return missing;
}

inline const std::string kMissingSuiteData = UseOwnBuildFolders();
} // namespace macrotest
