#pragma once

#include "FullDisk.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qztest
{
// The two ways a save into a settings file fails, as rows of a table: a folder in the file's
// place, and no space left in its folder (a full disk wants the test in a namespace of
// OwnMountNamespace). Break makes the next save fail; Mend puts the file back as it was when
// broken. The file is asked for at each call, so a fixture made again between rows is followed.
struct SaveFailure
{
    std::string name;
    bool fullDisk = false;
    std::function<void()> Break, Mend;

    // True, saying so, when the row cannot run where the test runs.
    bool SkippedIn (MountNamespace where, const std::string& why) const
    {
        if (!fullDisk || where != MountNamespace::Unavailable)
            return false;
        std::printf ("[  SKIPPED ] %s: %s\n", name.c_str(), why.c_str());
        return true;
    }
};

inline std::vector<SaveFailure> SaveFailuresOf (std::function<juce::File()> file)
{
    struct State
    {
        std::optional<FullDisk> disk;
        juce::String held;
    };
    auto state = std::make_shared<State>();
    return {
        {"a folder in the file's place", false,
         [file, state]
         {
             state->held = file().loadFileAsString();
             ASSERT_TRUE (file().deleteFile());
             ASSERT_TRUE (file().getChildFile ("kept").create().wasOk());
         },
         [file, state]
         {
             file().deleteRecursively();
             file().replaceWithText (state->held);
         }},
        {"full disk", true,
         [file, state]
         {
             state->disk.emplace (file().getParentDirectory().getFullPathName().toStdString());
             ASSERT_TRUE (state->disk->Ok()) << state->disk->Why();
             state->disk->Fill();
         },
         [state] { state->disk.reset(); }},
    };
}
} // namespace qztest
