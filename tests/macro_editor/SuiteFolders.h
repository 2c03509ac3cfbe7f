// Where the macro and recorder suites find what they need when run by hand rather than by
// ctest: the variables ctest sets (QZ_SOURCE_DIR, QZ_PROGRAM_DIR, QZ_BINARY_DIR) when they are
// there, otherwise the folders of the build the suite was built in (compiled in). They are set
// before main, so every helper that reads them sees them. What is still missing is said at
// start and kept in kMissingSuiteData for the tests that need it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#ifndef QZ_BUILT_SOURCE_DIR
    #error "the suite's CMakeLists gives the build folders (QZ_BUILT_SOURCE_DIR, QZ_BUILT_PROGRAM_DIR, QZ_BUILT_BINARY_DIR)"
#endif

namespace macrotest
{
inline std::string UseOwnBuildFolders()
{
    namespace fs = std::filesystem;
    struct Folder
    {
        const char* variable;
        const char* builtIn;
        const char* mustHold; // a file inside, or "" for a folder that must be writable
        const char* what;
    };
    const Folder folders[] = {
        {"QZ_SOURCE_DIR", QZ_BUILT_SOURCE_DIR, "data/tr/en.txt", "the source tree's translations"},
        {"QZ_PROGRAM_DIR", QZ_BUILT_PROGRAM_DIR, "default_mouse.json",
         "the program folder with default_mouse.json (build the target qz_program_data)"},
        {"QZ_BINARY_DIR", QZ_BUILT_BINARY_DIR, "", "a build folder whose tests folder is writable (pictures go there)"},
    };

    std::string missing;
    for (const auto& f : folders)
    {
        const char* given = std::getenv (f.variable);
        const std::string folder = given != nullptr && *given != '\0' ? given : f.builtIn;
        if (given == nullptr || *given == '\0')
            setenv (f.variable, folder.c_str(), 1);

        std::error_code ec;
        const bool ok = *f.mustHold != '\0' ? fs::exists (fs::path (folder) / f.mustHold, ec)
                                            : ::access ((folder + "/tests").c_str(), W_OK) == 0;
        if (!ok)
            missing += std::string (f.variable) + "=" + folder + " does not hold " + f.what + "; set " + f.variable +
                       " to one that does.\n";
    }
    if (!missing.empty())
        std::fprintf (stderr, "Missing for this suite:\n%s", missing.c_str());
    return missing;
}

inline const std::string kMissingSuiteData = UseOwnBuildFolders();
} // namespace macrotest
