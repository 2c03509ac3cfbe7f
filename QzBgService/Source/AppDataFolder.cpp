#include "AppDataFolder.h"

#include <Common/Logging/Logging.h>
#include <Common/Platform/AtomicFile.h>
#include <Common/Platform/FileTree.h>
#include <Common/Platform/Folders.h>
#include <Common/Platform/UserLock.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/MouseJson.h>
#include <Common/Settings/Utf8Text.h>
#include <Common/System/UserFolders.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace zov::bg
{

namespace
{
// In T: the copy is whole. Its text names the side folder the swap moves the old Q to.
const char* const kCompleteMarker = ".rebuild-complete";
// Side folders beside Q: "Q.old" (the replaced Q, removed after the swap, or at a later start
// when that fails) and "Q.kept" (a replaced Q that holds what could not be copied: left to the
// user, never removed by us). A second one of a kind is "Q.old-2", and so on.
const char* const kOldSide = ".old";
const char* const kKeptSide = ".kept";
constexpr int kLockWaitMs = 10000;

std::function<void (int)> stepHook;
bool swapByExchange = true;

void Step (int step)
{
    if (stepHook)
        stepHook (step);
}

std::string PathOf (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

platform::EntryKind KindOf (const juce::File& f)
{
    return platform::KindOfEntry (PathOf (f));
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
        auto kind = KindOf (folder);
        if (kind == platform::EntryKind::Missing)
        {
            platform::CreateSecuredDirectory (PathOf (folder), platform::DirectoryAccess::Protected);
            kind = KindOf (folder);
        }
        if (kind != platform::EntryKind::Folder)
        {
            QZ_LOG_ERROR ("{} is not a folder: the data folder is left alone", folder);
            return false;
        }
    }
    return true;
}

bool IsSideName (const juce::String& name, const juce::File& q, const char* kind)
{
    const auto base = q.getFileName() + kind;
    return name == base || (name.startsWith (base + "-") && name.length() > base.length() + 1 &&
                            name.substring (base.length() + 1).containsOnly ("0123456789"));
}

// A side folder of that kind whose name is free.
juce::File FreeSideFolder (const juce::File& q, const char* kind)
{
    for (int n = 1;; ++n)
    {
        const auto side =
            q.getSiblingFile (q.getFileName() + kind + (n == 1 ? juce::String() : "-" + juce::String (n)));
        if (KindOf (side) == platform::EntryKind::Missing || n >= 1000)
            return side;
    }
}

// The marker in a folder: nothing when there is none; else the side folder it names (an empty
// File when it names none, as an older version's marker).
std::optional<juce::File> MarkerIn (const juce::File& folder, const juce::File& q)
{
    const auto marker = folder.getChildFile (kCompleteMarker);
    if (KindOf (marker) != platform::EntryKind::File)
        return std::nullopt;
    const auto name = sarvik::ReadTextFile (marker, 4096).value_or (juce::String()).trim();
    if (IsSideName (name, q, kOldSide) || IsSideName (name, q, kKeptSide))
        return q.getSiblingFile (name);
    return juce::File();
}

bool RemoveMarker (const juce::File& folder)
{
    const auto marker = folder.getChildFile (kCompleteMarker);
    return KindOf (marker) != platform::EntryKind::File || platform::RemoveTree (PathOf (marker)).removed;
}

std::string Reason (const platform::RemoveTreeResult& result)
{
    return result.failedPath + ": " + std::strerror (result.error);
}

// Moves a folder beside Q under a side name of that kind.
bool MoveAside (const juce::File& folder, const juce::File& q, const char* kind, juce::File side = {})
{
    if (side == juce::File() || KindOf (side) != platform::EntryKind::Missing)
        side = FreeSideFolder (q, kind);
    if (platform::RenameAndSync (PathOf (folder), PathOf (side)))
        return true;
    QZ_LOG_ERROR ("Cannot move {} aside to {}: {}", folder, side, std::strerror (errno));
    return false;
}

// A copy that is not needed: removed, or when that fails moved aside so that T is free.
void DropCopy (const juce::File& t, const juce::File& q)
{
    const auto result = platform::RemoveTree (PathOf (t));
    if (!result.removed)
    {
        QZ_LOG_WARNING ("Cannot remove {} ({}): it is moved aside", t, Reason (result));
        MoveAside (t, q, kOldSide);
    }
}

// Removes the replaced folders ("Q.old*"); one that cannot go stays for a later start.
void RemoveReplacedFolders (const juce::File& q)
{
    for (const auto& entry : juce::RangedDirectoryIterator (
             q.getParentDirectory(), false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& side = entry.getFile();
        if (!IsSideName (side.getFileName(), q, kOldSide) || KindOf (side) != platform::EntryKind::Folder)
            continue;
        const auto result = platform::RemoveTree (PathOf (side));
        if (result.removed)
            QZ_LOG_INFO ("Removed the replaced data folder {}", side);
        else
            QZ_LOG_WARNING ("Cannot remove the replaced data folder {} ({}): it is tried again at the next start", side,
                            Reason (result));
    }
}

// The rebuilt Q takes the place of Q: in one step where the file system can swap two folders,
// else Q is renamed aside first. Either way the user's files are under Q, T or the side name at
// every moment, and the marker tells a later start which of them is whole.
bool SwapIn (const juce::File& q, const juce::File& t, const juce::File& side)
{
    if (swapByExchange && platform::ExchangeAndSync (PathOf (t), PathOf (q)))
    {
        Step (4); // Q is the rebuilt folder (with the marker), T the replaced one
        if (!platform::RenameAndSync (PathOf (t), PathOf (side)))
            QZ_LOG_WARNING ("Cannot move the replaced folder {} aside: the next start does", t);
        Step (5);
        return true;
    }
    if (!platform::RenameAndSync (PathOf (q), PathOf (side)))
    {
        QZ_LOG_ERROR ("Cannot move {} aside to {}: {}; the data folder is not rebuilt", q, side, std::strerror (errno));
        return false;
    }
    Step (4); // Q is missing: T (complete) is taken as Q by the next start
    if (!platform::RenameAndSync (PathOf (t), PathOf (q)))
    {
        QZ_LOG_ERROR ("Cannot rename {} to {}: {}", t, q, std::strerror (errno));
        if (!platform::RenameAndSync (PathOf (side), PathOf (q)))
            QZ_LOG_ERROR ("Cannot move {} back: the next start takes {} as the data folder", side, t);
        return false;
    }
    Step (5);
    return true;
}

// A settings file the copy could not read, left in the replaced folder, would be met by no
// program: each start would take its defaults and never say where the user's file went. Moved
// back whole under its own name (a rename reads nothing), it is met at the next start as one
// found unreadable there, which keeps it aside and tells the user where.
void MoveSettingsFilesBack (const juce::File& q, const juce::File& side, const std::vector<std::string>& names)
{
    for (const auto& name : names)
    {
        const auto from = side.getChildFile (name);
        const auto to = q.getChildFile (name);
        if (KindOf (from) != platform::EntryKind::File)
            continue;
        if (platform::MoveAndSync (PathOf (from), PathOf (to)))
            QZ_LOG_WARNING ("{} could not be copied: it is moved back into the rebuilt data folder as it is", to);
        else
            QZ_LOG_ERROR ("{} could not be copied nor moved back ({}): it stays in {}", to, std::strerror (errno),
                          side);
    }
}

// After the swap: the flag is saved, then the marker goes. A start that finds the marker in Q
// finishes exactly this.
bool MarkRebuilt (const juce::File& q)
{
    // Under the preparation's lock, which the settings program's changes of app.json wait for.
    const auto file = q.getChildFile ("app.json");
    if (!sarvik::ChangeAppJsonHoldingLock (file, [] (sarvik::AppJson& app)
                                           { setJsonBoolTrue (app.root, "AppDataMigrated"); }))
    {
        QZ_LOG_ERROR ("Cannot save the rebuilt flag in {}: it is tried again at the next start", file);
        return false;
    }
    Step (6);
    if (!RemoveMarker (q))
        QZ_LOG_WARNING ("Cannot remove the marker in {}: it is tried again at the next start", q);
    Step (7);
    return true;
}

// Stale temporary files of the atomic writer whose writer died: nothing to keep.
void RemoveStaleSaves (const juce::File& q)
{
    for (const auto& name : platform::RemoveStaleTemporaryFiles (PathOf (q)))
        QZ_LOG_INFO ("Removed {}, left by a save that was cut short", name);
}

PrepareResult PrepareHere (const juce::File& q, const juce::File& defaultAppJson)
{
    recoverAppDataFolder (q);
    const auto kind = KindOf (q);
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
    RemoveStaleSaves (q);
    ensureAppJson (q, defaultAppJson);
    if (const auto app = q.getChildFile ("app.json"); sarvik::IsUnreadableSettingsFile (app))
    {
        // Whether Q was rebuilt is unknown, and a rebuild would leave the file (which it cannot
        // copy) behind in a side folder: Q stays as it is, and the settings program keeps the
        // file aside under a name it tells the user.
        QZ_LOG_WARNING ("{} cannot be read: it is left as it is, and the data folder is not rebuilt", app);
        return PrepareResult::Kept;
    }
    if (getJsonBool (sarvik::ReadJsonFile (q.getChildFile ("app.json")), "AppDataMigrated"))
        return PrepareResult::Ready;
    return migrateAppDataFolder (q) ? PrepareResult::Ready : PrepareResult::Kept;
}

// Log lines of the preparation when it runs in a child as the folder's owner: the child sends
// each one over a pipe and this process logs it, so it reaches this program's log file too.
class ChildLogRelay
{
public:
    ChildLogRelay()
        : parent (::getpid())
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;
        readEnd = fds[0];
        writeEnd = fds[1];
        reader = std::thread (
            [this]
            {
                SetThreadName ("Folder log relay");
                char buffer[4096];
                for (;;)
                {
                    const auto n = ::read (readEnd, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    received.append (buffer, (size_t) n);
                }
            });
    }

    ~ChildLogRelay()
    {
        if (writeEnd >= 0)
            ::close (writeEnd);
        if (reader.joinable())
            reader.join();
        if (readEnd >= 0)
            ::close (readEnd);
        LogReceived();
    }

    // Called where the work runs: in the child, every later line goes to the pipe only.
    void SendFromChild()
    {
        if (::getpid() == parent || writeEnd < 0)
            return;
        auto& sinks = GetLogger().sinks();
        sinks.clear();
        sinks.push_back (std::make_shared<Sink> (writeEnd));
        GetLogger().set_level (spdlog::level::trace);
    }

private:
    // One record: level, line, file name and text, each length-prefixed.
    class Sink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
    {
    public:
        explicit Sink (int fd)
            : out (fd)
        {
        }

    protected:
        void sink_it_ (const spdlog::details::log_msg& message) override
        {
            std::string record;
            const std::string file = message.source.filename != nullptr ? message.source.filename : "";
            Put (record, (std::uint32_t) message.level);
            Put (record, (std::uint32_t) message.source.line);
            Put (record, (std::uint32_t) file.size());
            record += file;
            Put (record, (std::uint32_t) message.payload.size());
            record.append (message.payload.data(), message.payload.size());
            for (std::size_t done = 0; done < record.size();)
            {
                const auto n = ::write (out, record.data() + done, record.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                done += (std::size_t) n;
            }
        }
        void flush_() override {}

    private:
        static void Put (std::string& record, std::uint32_t value)
        {
            record.append ((const char*) &value, sizeof value);
        }
        int out;
    };

    void LogReceived()
    {
        std::size_t at = 0;
        auto take = [&] (std::uint32_t& value)
        {
            if (received.size() - at < sizeof value)
                return false;
            std::memcpy (&value, received.data() + at, sizeof value);
            at += sizeof value;
            return true;
        };
        for (;;)
        {
            std::uint32_t level = 0, line = 0, fileSize = 0, textSize = 0;
            if (!take (level) || !take (line) || !take (fileSize) || received.size() - at < fileSize)
                return;
            const std::string file = received.substr (at, fileSize);
            at += fileSize;
            if (!take (textSize) || received.size() - at < textSize)
                return;
            const std::string text = received.substr (at, textSize);
            at += textSize;
            GetLogger().log (spdlog::source_loc{file.c_str(), (int) line, ""},
                             (spdlog::level::level_enum) std::min<std::uint32_t> (level, spdlog::level::critical), "{}",
                             text);
        }
    }

    pid_t parent;
    int readEnd = -1;
    int writeEnd = -1;
    std::thread reader;
    std::string received;
};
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
    if (!sarvik::SeedSettingsFile (app, defaultAppJson))
        QZ_LOG_ERROR ("Create app.json fail!");
}

void recoverAppDataFolder (const juce::File& q)
{
    const auto t = q.getSiblingFile ("T");
    const auto tKind = KindOf (t);
    const auto qKind = KindOf (q);
    if (tKind == platform::EntryKind::Folder && qKind == platform::EntryKind::Missing)
    {
        // T holds the whole data: a swap was cut short between its two renames (or an older
        // version deleted Q before copying T back).
        if (platform::RenameAndSync (PathOf (t), PathOf (q)))
            QZ_LOG_WARNING ("Finished an interrupted rebuild of {}", q);
        else
            QZ_LOG_ERROR ("Cannot rename {} to {}: {}", t, q, std::strerror (errno));
    }
    else if (tKind == platform::EntryKind::Folder && qKind == platform::EntryKind::Folder)
    {
        const auto copyMarker = MarkerIn (t, q);
        if (!copyMarker)
        {
            if (const auto swapped = MarkerIn (q, q))
            {
                // Cut short right after Q and T were swapped: T is the replaced folder.
                MoveAside (t, q, kOldSide, *swapped);
            }
            else
            {
                QZ_LOG_WARNING ("Dropped the incomplete copy {}", t);
                DropCopy (t, q);
            }
        }
        else
        {
            const bool qMovedAside = *copyMarker != juce::File() && KindOf (*copyMarker) == platform::EntryKind::Folder;
            if (!qMovedAside && platform::CopyMatches (PathOf (q), PathOf (t), {kCompleteMarker}))
            {
                QZ_LOG_WARNING ("Finishing an interrupted rebuild of {}", q);
                const auto side = *copyMarker != juce::File() ? *copyMarker : FreeSideFolder (q, kOldSide);
                SwapIn (q, t, KindOf (side) == platform::EntryKind::Missing ? side : FreeSideFolder (q, kOldSide));
            }
            else if (qMovedAside || *copyMarker == juce::File())
            {
                // Either Q had been moved aside already and the Q here was made after the crash
                // (with default settings), or an older version marked its copy complete and then
                // deleted Q in place, so Q may be partly gone. The whole copy is the user's; the Q
                // here is kept aside, nothing is deleted.
                QZ_LOG_WARNING ("{} is not the whole data folder: it is kept aside and the complete copy {} takes its "
                                "place",
                                q, t);
                if (MoveAside (q, q, kKeptSide) && !platform::RenameAndSync (PathOf (t), PathOf (q)))
                    QZ_LOG_ERROR ("Cannot rename {} to {}: {}", t, q, std::strerror (errno));
            }
            else
            {
                // Something was saved into Q after the copy was made: the copy is stale.
                QZ_LOG_WARNING ("{} changed after its copy was made: the copy is dropped and made again", q);
                DropCopy (t, q);
            }
        }
    }
    else if (tKind != platform::EntryKind::Missing && tKind != platform::EntryKind::Folder)
    {
        // A link or file named T is no copy of ours: the entry itself goes (a link is not followed).
        const auto result = platform::RemoveTree (PathOf (t));
        if (result.removed)
            QZ_LOG_WARNING ("Removed {}, which was not a folder", t);
        else
            QZ_LOG_ERROR ("{} is not a folder and cannot be removed ({})", t, Reason (result));
    }

    if (KindOf (q) != platform::EntryKind::Folder)
        return;
    if (MarkerIn (q, q))
        MarkRebuilt (q); // the swap was done; the flag or the marker's removal was not
    RemoveReplacedFolders (q);
}

bool migrateAppDataFolder (const juce::File& q)
{
    if (KindOf (q) != platform::EntryKind::Folder)
        return false;
    QZ_LOG_INFO ("Migrating AppData folder....");
    const auto t = q.getSiblingFile ("T");
    if (KindOf (t) != platform::EntryKind::Missing)
    {
        QZ_LOG_ERROR ("{} is in the way: the data folder is not rebuilt", t);
        return false;
    }
    if (!platform::CreateSecuredDirectory (PathOf (t), platform::DirectoryAccess::Protected))
    {
        QZ_LOG_ERROR ("Cannot create {}: the data folder is not rebuilt", t);
        return false;
    }
    Step (1);
    std::string error;
    int skipped = 0;
    std::vector<std::string> settingsFiles; // skipped ones the programs read at their start
    const bool copied = platform::CopyTreeContents (
        PathOf (q), PathOf (t), &error,
        [&] (const std::string& path, const std::string& reason)
        {
            ++skipped;
            QZ_LOG_WARNING ("Not copied into the rebuilt data folder: {} ({})", path, reason);
            if (path == "mouse.json" || path == "ui_firsttime")
                settingsFiles.push_back (path);
        });
    if (!copied || !platform::CopyMatches (PathOf (q), PathOf (t)))
    {
        QZ_LOG_ERROR ("Rebuilding the data folder failed, it is kept as it was: {}",
                      error.empty() ? std::string ("the copy differs") : error);
        DropCopy (t, q);
        return false;
    }
    Step (2);
    // What could not be copied stays with the replaced folder, which is then kept.
    const auto side = FreeSideFolder (q, skipped > 0 ? kKeptSide : kOldSide);
    if (!platform::WriteFileSynced (PathOf (t.getChildFile (kCompleteMarker)), side.getFileName().toStdString() + "\n"))
    {
        QZ_LOG_ERROR ("Cannot mark {} complete: the data folder is not rebuilt", t);
        DropCopy (t, q);
        return false;
    }
    Step (3);
    if (!SwapIn (q, t, side))
        return false;
    if (skipped > 0)
        QZ_LOG_WARNING ("The replaced data folder {} keeps what could not be copied; it is left for the user", side);
    MoveSettingsFilesBack (q, side, settingsFiles);
    const bool marked = MarkRebuilt (q);
    RemoveReplacedFolders (q);
    return marked;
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
    bool ran = false;
    {
        ChildLogRelay relay;
        ran = platform::RunAsOwnerOf (PathOf (q.getParentDirectory()),
                                      [&]
                                      {
                                          relay.SendFromChild();
                                          result = PrepareHere (q, defaultAppJson);
                                          return *result != PrepareResult::Failed;
                                      });
    }
    if (result)
        return *result;
    if (!ran)
    {
        QZ_LOG_ERROR ("The data folder {} could not be prepared as its owner", q);
        return PrepareResult::Failed;
    }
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

void SetSwapByExchangeForTesting (bool exchange)
{
    swapByExchange = exchange;
}
} // namespace zov::bg
