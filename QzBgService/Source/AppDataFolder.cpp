#include "AppDataFolder.h"

#include "Common/Platform/FileTree.h"
#include "Common/Platform/Folders.h"
#include "Common/Platform/UserLock.h"
#include "Common/Sarvik/AppJson.h"
#include "Common/Sarvik/UserFolders.h"
#include "Common/Sarvik/mouse_json.h"
#include "Common/logging/Logging.h"

#include <cstdio>
#include <optional>

namespace zov::bg
{

namespace
{
const char* const kCompleteMarker = ".rebuild-complete";
constexpr int kLockWaitMs = 10000;

std::function<void (int)> stepHook;

void Step (int step)
{
    if (stepHook)
        stepHook (step);
}

std::string PathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// "Sarvik" and "Gaming Mouse" above Q: made private when missing, refused when they are not
// real folders.
bool PrepareParents (const juce::File& q)
{
    const auto product = q.getParentDirectory();
    const auto vendor = product.getParentDirectory();
    const auto roaming = vendor.getParentDirectory();
    if (!roaming.isDirectory())
        roaming.createDirectory();
    for (const auto& folder : {vendor, product})
    {
        auto kind = platform::KindOfEntry (PathOf (folder));
        if (kind == platform::EntryKind::Missing)
        {
            platform::CreateSecuredDirectory (PathOf (folder), platform::DirectoryAccess::Protected);
            kind = platform::KindOfEntry (PathOf (folder));
        }
        if (kind != platform::EntryKind::Folder)
        {
            QZ_LOG_ERROR ("{} is not a folder: the data folder is left alone", folder);
            return false;
        }
    }
    return true;
}

void RemoveStrayMarker (const juce::File& q)
{
    const auto marker = q.getChildFile (kCompleteMarker);
    if (platform::KindOfEntry (PathOf (marker)) == platform::EntryKind::File)
        ::remove (PathOf (marker).c_str());
}

PrepareResult PrepareHere (const juce::File& q, const juce::File& defaultAppJson)
{
    recoverAppDataFolder (q);
    const auto kind = platform::KindOfEntry (PathOf (q));
    if (kind == platform::EntryKind::Missing)
    {
        if (!sarvik::CreateProtectedDirectory (q.getFullPathName()))
            QZ_LOG_ERROR ("Create Q directory fail!");
        ensureAppJson (q, defaultAppJson);
        return PrepareResult::Created;
    }
    if (kind != platform::EntryKind::Folder)
    {
        QZ_LOG_ERROR ("{} is not a folder: the data folder is left alone", q);
        return PrepareResult::Failed;
    }
    ensureAppJson (q, defaultAppJson);
    sarvik::AppJson app (q.getChildFile ("app.json"));
    if (getJsonBool (app.root, "AppDataMigrated"))
        return PrepareResult::Ready;
    if (!migrateAppDataFolder (q))
        return PrepareResult::Kept;
    app.Reload();
    setJsonBoolTrue (app.root, "AppDataMigrated");
    app.Save();
    return PrepareResult::Ready;
}
} // namespace

bool getJsonBool (const juce::var& root, const juce::String& name)
{
    if (!root.isObject() || !root.hasProperty (name))
        return false;
    const auto& value = root[juce::Identifier (name)];
    if (value.isString())
        return false; // read as an integer: text is not a number
    return (int) value != 0;
}

void setJsonBoolTrue (juce::var& root, const juce::String& name)
{
    sarvik::SetBoolProperty (root, name, true);
}

void ensureAppJson (const juce::File& q, const juce::File& defaultAppJson)
{
    const auto app = q.getChildFile ("app.json");
    if (platform::KindOfEntry (PathOf (app)) == platform::EntryKind::File)
        return;
    if (platform::KindOfEntry (PathOf (app)) == platform::EntryKind::Link || !defaultAppJson.copyFileTo (app))
        QZ_LOG_ERROR ("Create app.json fail!");
}

void recoverAppDataFolder (const juce::File& q)
{
    const auto t = q.getSiblingFile ("T");
    const auto tKind = platform::KindOfEntry (PathOf (t));
    if (tKind == platform::EntryKind::Missing)
    {
        RemoveStrayMarker (q);
        return;
    }
    if (tKind != platform::EntryKind::Folder)
    {
        QZ_LOG_ERROR ("{} is not a folder: left alone", t);
        return;
    }
    const bool complete =
        platform::KindOfEntry (PathOf (t.getChildFile (kCompleteMarker))) == platform::EntryKind::File;
    const auto qKind = platform::KindOfEntry (PathOf (q));
    if (complete || qKind == platform::EntryKind::Missing)
    {
        // T holds the whole data (a rebuild was cut short after its copy, or an older version
        // lost Q): it becomes Q.
        if (qKind == platform::EntryKind::Folder && !platform::RemoveTree (PathOf (q)).removed)
            return;
        if (qKind != platform::EntryKind::Folder && qKind != platform::EntryKind::Missing)
            return;
        if (platform::RenameAndSync (PathOf (t), PathOf (q)))
        {
            RemoveStrayMarker (q);
            QZ_LOG_WARNING ("Finished an interrupted rebuild of {}", q);
        }
        return;
    }
    // An incomplete copy beside a whole Q.
    platform::RemoveTree (PathOf (t));
    QZ_LOG_WARNING ("Dropped the incomplete copy {}", t);
}

bool migrateAppDataFolder (const juce::File& q)
{
    if (platform::KindOfEntry (PathOf (q)) != platform::EntryKind::Folder)
        return false;
    QZ_LOG_INFO ("Migrating AppData folder....");
    const auto t = q.getSiblingFile ("T");
    if (platform::KindOfEntry (PathOf (t)) != platform::EntryKind::Missing &&
        !platform::RemoveTree (PathOf (t)).removed)
    {
        QZ_LOG_ERROR ("Cannot clear {}: the data folder is not rebuilt", t);
        return false;
    }
    if (!platform::CreateSecuredDirectory (PathOf (t), platform::DirectoryAccess::Protected))
    {
        QZ_LOG_ERROR ("Cannot create {}: the data folder is not rebuilt", t);
        return false;
    }
    Step (1);
    std::string error;
    if (!platform::CopyTreeContents (PathOf (q), PathOf (t), &error) || !platform::TreesEqual (PathOf (q), PathOf (t)))
    {
        QZ_LOG_ERROR ("Rebuilding the data folder failed, it is kept as it was: {}",
                      error.empty() ? std::string ("the copy differs") : error);
        platform::RemoveTree (PathOf (t));
        return false;
    }
    Step (2);
    if (!platform::WriteFileSynced (PathOf (t.getChildFile (kCompleteMarker)), "complete\n"))
    {
        QZ_LOG_ERROR ("Cannot mark {} complete: the data folder is not rebuilt", t);
        platform::RemoveTree (PathOf (t));
        return false;
    }
    Step (3);
    if (!platform::RemoveTree (PathOf (q)).removed)
    {
        QZ_LOG_ERROR ("Cannot delete {}: the rebuild finishes at the next start", q);
        return false;
    }
    Step (4);
    if (!platform::RenameAndSync (PathOf (t), PathOf (q)))
    {
        QZ_LOG_ERROR ("Cannot rename {}: the rebuild finishes at the next start", t);
        return false;
    }
    Step (5);
    RemoveStrayMarker (q);
    return true;
}

PrepareResult prepareAppDataFolder (const juce::File& q, const juce::File& defaultAppJson)
{
    if (q == juce::File() || !PrepareParents (q))
        return PrepareResult::Failed;
    platform::UserLock lock (sarvik::kMouseJsonLockName);
    platform::ScopedUserLock locked (lock, kLockWaitMs);
    if (!locked.IsLocked())
        QZ_LOG_WARNING ("The settings lock cannot be had: the data folder is prepared without it");
    std::optional<PrepareResult> result; // set only when the work ran in this process
    const bool ran = platform::RunAsOwnerOf (PathOf (q.getParentDirectory()),
                                             [&]
                                             {
                                                 result = PrepareHere (q, defaultAppJson);
                                                 return *result != PrepareResult::Failed;
                                             });
    if (result)
        return *result;
    if (!ran)
        return PrepareResult::Failed;
    // The work ran in a child as the owner: read the state it left.
    return getJsonBool (sarvik::ReadJsonFile (q.getChildFile ("app.json")), "AppDataMigrated") ? PrepareResult::Ready
                                                                                               : PrepareResult::Kept;
}

PrepareResult prepareAppDataFolder()
{
    const auto q = sarvik::GetUserDataSubFolder ("Q");
    if (q == juce::File())
    {
        QZ_LOG_ERROR ("Create Q directory fail!");
        return PrepareResult::Failed;
    }
    return prepareAppDataFolder (q, sarvik::GetProgramFolderFile ("default_app.json"));
}

void SetRebuildStepHookForTesting (std::function<void (int step)> hook)
{
    stepHook = std::move (hook);
}
} // namespace zov::bg
