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
namespace ft = platform::filetree;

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
        auto kind = ft::KindOf (PathOf (folder));
        if (kind == ft::Kind::Missing)
        {
            platform::CreateSecuredDirectory (PathOf (folder), platform::DirectoryAccess::Protected);
            kind = ft::KindOf (PathOf (folder));
        }
        if (kind != ft::Kind::Folder)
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
    if (ft::KindOf (PathOf (marker)) == ft::Kind::File)
        ::remove (PathOf (marker).c_str());
}

PrepareResult PrepareHere (const juce::File& q, const juce::File& defaultAppJson)
{
    recoverAppDataFolder (q);
    const auto kind = ft::KindOf (PathOf (q));
    if (kind == ft::Kind::Missing)
    {
        if (!sarvik::CreateProtectedDirectory (q.getFullPathName()))
            QZ_LOG_ERROR ("Create Q directory fail!");
        ensureAppJson (q, defaultAppJson);
        return PrepareResult::Created;
    }
    if (kind != ft::Kind::Folder)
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
    if (ft::KindOf (PathOf (app)) == ft::Kind::File)
        return;
    if (ft::KindOf (PathOf (app)) == ft::Kind::Link || !defaultAppJson.copyFileTo (app))
        QZ_LOG_ERROR ("Create app.json fail!");
}

void recoverAppDataFolder (const juce::File& q)
{
    const auto t = q.getSiblingFile ("T");
    const auto tKind = ft::KindOf (PathOf (t));
    if (tKind == ft::Kind::Missing)
    {
        RemoveStrayMarker (q);
        return;
    }
    if (tKind != ft::Kind::Folder)
    {
        QZ_LOG_ERROR ("{} is not a folder: left alone", t);
        return;
    }
    const bool complete = ft::KindOf (PathOf (t.getChildFile (kCompleteMarker))) == ft::Kind::File;
    const auto qKind = ft::KindOf (PathOf (q));
    if (complete || qKind == ft::Kind::Missing)
    {
        // T holds the whole data (a rebuild was cut short after its copy, or an older version
        // lost Q): it becomes Q.
        if (qKind == ft::Kind::Folder && !ft::RemoveTree (PathOf (q)))
            return;
        if (qKind != ft::Kind::Folder && qKind != ft::Kind::Missing)
            return;
        if (ft::RenameAndSync (PathOf (t), PathOf (q)))
        {
            RemoveStrayMarker (q);
            QZ_LOG_WARNING ("Finished an interrupted rebuild of {}", q);
        }
        return;
    }
    // An incomplete copy beside a whole Q.
    ft::RemoveTree (PathOf (t));
    QZ_LOG_WARNING ("Dropped the incomplete copy {}", t);
}

bool migrateAppDataFolder (const juce::File& q)
{
    if (ft::KindOf (PathOf (q)) != ft::Kind::Folder)
        return false;
    QZ_LOG_INFO ("Migrating AppData folder....");
    const auto t = q.getSiblingFile ("T");
    if (ft::KindOf (PathOf (t)) != ft::Kind::Missing && !ft::RemoveTree (PathOf (t)))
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
    if (!ft::CopyTreeContents (PathOf (q), PathOf (t), &error) || !ft::TreesEqual (PathOf (q), PathOf (t)))
    {
        QZ_LOG_ERROR ("Rebuilding the data folder failed, it is kept as it was: {}",
                      error.empty() ? std::string ("the copy differs") : error);
        ft::RemoveTree (PathOf (t));
        return false;
    }
    Step (2);
    if (!ft::WriteFileSynced (PathOf (t.getChildFile (kCompleteMarker)), "complete\n"))
    {
        QZ_LOG_ERROR ("Cannot mark {} complete: the data folder is not rebuilt", t);
        ft::RemoveTree (PathOf (t));
        return false;
    }
    Step (3);
    if (!ft::RemoveTree (PathOf (q)))
    {
        QZ_LOG_ERROR ("Cannot delete {}: the rebuild finishes at the next start", q);
        return false;
    }
    Step (4);
    if (!ft::RenameAndSync (PathOf (t), PathOf (q)))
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
    const bool ran = ft::RunAsOwnerOf (PathOf (q.getParentDirectory()),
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
