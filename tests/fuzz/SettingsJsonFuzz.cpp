// app.json, ver.json and the first-run marker: every reader, and a marker update that keeps the
// file readable.
#include "FuzzSupport.h"

#include <Common/Settings/AppJson.h>
#include <Common/Settings/JsonFile.h>
#include <Common/Settings/VerJson.h>

using namespace zov::sarvik;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::File file (qzfuzz::WriteInput ("settings.json", data, size));
    // Removes the file GetBadJsonFileCopy names for this path, so nothing an earlier input left
    // there carries into this run.
    GetBadJsonFileCopy (file).deleteFile();

    // The same bytes are read in turn as app.json, as ver.json and as the first-run marker.
    const AppJson app (file);
    (void) app.GetAutoStartApSwitch();
    (void) app.GetAutoCheckNewVersion();
    (void) app.GetAppDataMigrated();

    const VerJson ver (file);
    (void) GetApplicationVersion (ver);
    (void) ver.GetSwJsonURL();
    if (ver.GetStartupDelayMinutes() < 0 || ver.GetCheckIntervalMinutes() < 0)
        qzfuzz::Fail ("a negative interval from ver.json");

    (void) IsFirstRun (file);
    // Only a mark that reports success is held to reading back: if MarkFirstRunDone returns true
    // and IsFirstRun still says first run, the oracle fails.
    if (MarkFirstRunDone (file) && IsFirstRun (file))
        qzfuzz::Fail ("the first-run mark does not read back");
    return 0;
}
