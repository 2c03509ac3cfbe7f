/*
 * Stages a downloaded zip package in two passes. First, the whole file's SHA-256 and every entry's
 * name, kind, path length and declared size are checked before anything is written. Then the
 * entries are unpacked one by one, with the bytes actually written counted against the same bound.
 * Stage notes each file and folder it creates in `written`, and StagePackage deletes those,
 * deepest path first, whenever the result is not Ok. The cancel callback is polled during hashing,
 * between entries and between 64 KiB blocks; a true answer ends the work with the error
 * "cancelled".
 */
#include "PackageStager.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>

namespace zov
{
namespace
{
bool IsDirectoryEntry (const juce::String& name)
{
    return name.endsWithChar ('/');
}

int Utf16Units (const juce::String& text)
{
    // The UTF-16 byte count is halved, so a character outside the basic plane counts as two units,
    // as it does in a Windows path.
    return (int) (juce::CharPointer_UTF16::getBytesRequiredFor (text.getCharPointer()) / 2);
}

constexpr const char* kCancelled = "cancelled";

bool IsCancelled (const StagingCancel& cancelled)
{
    // An empty callback means the staging cannot be cancelled.
    return cancelled && cancelled();
}

// A file read that ends early, as at its end, once the staging is cancelled: the digest over it
// is then thrown away.
class CancellableInput : public juce::InputStream
{
public:
    CancellableInput (juce::InputStream& source, const StagingCancel& cancelledToUse)
        : in (source)
        , cancelled (cancelledToUse)
    {
    }
    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return stopped || in.isExhausted(); }
    int read (void* dest, int bytes) override
    {
        // One look per 64 KiB: the digest reads in small blocks.
        if (!stopped && (sinceLook += bytes) >= 65536)
        {
            // Counted by requested bytes, so the callback is asked about once per 64 KiB read.
            // Once stopped is true it stays true, every later read returns 0, and the digest ends
            // as if at end of file.
            sinceLook = 0;
            stopped = IsCancelled (cancelled);
        }
        return stopped ? 0 : in.read (dest, bytes);
    }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 pos) override { return in.setPosition (pos); }
    bool WasStopped() const { return stopped; }

private:
    juce::InputStream& in;
    const StagingCancel& cancelled;
    int sinceLook = 0;
    bool stopped = false;
};

bool Unpack (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& budget, juce::String& error,
             const StagingCancel& cancelled)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
    {
        error = "cannot read entry " + zip.getEntry (index)->filename;
        return false;
    }
    // An existing target is refused rather than overwritten, so a name that appears twice in the
    // archive fails the staging.
    if (!target.getParentDirectory().createDirectory() || target.exists())
    {
        error = "cannot create " + target.getFullPathName();
        return false;
    }
    juce::FileOutputStream out (target);
    if (out.failedToOpen())
    {
        error = "cannot create " + target.getFullPathName();
        return false;
    }
    juce::HeapBlock<char> buffer (65536);
    for (;;)
    {
        if (IsCancelled (cancelled))
        {
            error = kCancelled;
            return false;
        }
        const int got = in->read (buffer, 65536);
        if (got < 0)
        {
            error = "broken entry " + zip.getEntry (index)->filename;
            return false;
        }
        if (got == 0)
            break;
        // The budget is shared by all entries of one staging, so it bounds the total actually
        // written, whatever sizes the archive declares.
        budget -= got;
        if (budget < 0)
        {
            error = "unpacked size over the bound";
            return false;
        }
        if (!out.write (buffer, (size_t) got))
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
    }
    out.flush();
    if (out.getStatus().failed())
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }
    // The zip reader reports a corrupt stream only through a short read.
    if (out.getPosition() != zip.getEntry (index)->uncompressedSize)
    {
        error = "broken entry " + zip.getEntry (index)->filename;
        return false;
    }
    return true;
}
} // namespace

bool IsSha256Hex (const juce::String& text)
{
    // For example, 64 hex digits in either case pass; 63 digits, or a 'g' anywhere, fail.
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

juce::String FileSha256 (const juce::File& file, const StagingCancel& cancelled)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};
    CancellableInput input (in, cancelled);
    const auto digest = juce::SHA256 (input).toHexString().toLowerCase();
    // A cancelled read yields a digest of only part of the file, so that digest is discarded.
    return input.WasStopped() ? juce::String() : digest;
}

bool IsSafeEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\') || name.containsChar (':'))
        return false;
    // Control characters below 0x20 and DEL are refused anywhere in the name.
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    // The trailing slash of a directory entry is trimmed first, so 'a/b/' passes. 'a//b', './a'
    // and 'a/../b' each yield an empty or dot part and fail.
    for (const auto& part : juce::StringArray::fromTokens (name.trimCharactersAtEnd ("/"), "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

namespace
{
StagedPackage Stage (const juce::File& package, const juce::String& expectedSha256, const juce::File& folder,
                     const juce::String& extension, const PackageLimits& limits, const StagingCancel& cancelled,
                     juce::Array<juce::File>& written)
{
    StagedPackage result;
    if (!IsSha256Hex (expectedSha256))
    {
        result.error = "no valid SHA256 in the manifest";
        return result;
    }
    // The digest is checked before the archive is opened, so a file that does not match is never
    // parsed as a zip.
    const auto digest = FileSha256 (package, cancelled);
    if (IsCancelled (cancelled))
    {
        result.error = kCancelled;
        return result;
    }
    if (digest != expectedSha256.toLowerCase())
    {
        result.error = "digest mismatch";
        return result;
    }
    juce::ZipFile zip (package);
    const int count = zip.getNumEntries();
    if (count == 0)
    {
        result.error = "not a zip archive or empty";
        return result;
    }
    if (count > limits.maxEntries)
    {
        result.error = "too many entries";
        return result;
    }
    // Matching is case-insensitive: with extension 'exe', 'Setup.EXE' at the top level counts, but
    // 'bin/x.exe' does not.
    const auto wanted = "." + extension.toLowerCase();
    int programIndex = -1;
    juce::int64 declared = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto& name = entry->filename;
        if (!IsSafeEntryName (name))
        {
            result.error = "unsafe entry name";
            return result;
        }
        if (entry->isSymbolicLink)
        {
            result.error = "symbolic link entry " + name;
            return result;
        }
        // The length is measured on the final joined path, so the same entry can pass under a
        // short folder and fail under a long one.
        if (Utf16Units (folder.getFullPathName() + "/" + name) > limits.maxPathUnits)
        {
            result.error = "entry path too long";
            return result;
        }
        // Negative declared sizes add nothing. This early sum only refuses archives that announce
        // too much; the written bytes are bounded again in Unpack.
        declared += juce::jmax ((juce::int64) 0, entry->uncompressedSize);
        if (!IsDirectoryEntry (name) && !name.containsChar ('/') && name.toLowerCase().endsWith (wanted))
        {
            if (programIndex >= 0)
            {
                result.error = "more than one " + wanted + " at the top level";
                return result;
            }
            programIndex = i;
        }
    }
    if (programIndex < 0)
    {
        result.error = "no " + wanted + " at the top level";
        return result;
    }
    if (declared > limits.maxUnpackedBytes)
    {
        result.error = "unpacked size over the bound";
        return result;
    }
    // The folder must exist and may already hold at most one entry.
    if (!folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 1)
    {
        result.error = "the target folder is not fresh";
        return result;
    }
    juce::int64 budget = limits.maxUnpackedBytes;
    for (int i = 0; i < count; ++i)
    {
        if (IsCancelled (cancelled))
        {
            result.error = kCancelled;
            return result;
        }
        const auto& name = zip.getEntry (i)->filename;
        const auto target = folder.getChildFile (name);
        // Every folder on the way that is made here is noted, so a failure can take it back.
        for (auto dir = target.getParentDirectory(); dir != folder && dir.isAChildOf (folder) && !dir.exists();
             dir = dir.getParentDirectory())
            written.add (dir);
        // Directory entries only create folders. A folder that already exists is not noted, so a
        // failure leaves it in place.
        if (IsDirectoryEntry (name))
        {
            if (!target.exists())
                written.add (target);
            if (!target.createDirectory())
            {
                result.error = "cannot create " + target.getFullPathName();
                return result;
            }
            continue;
        }
        if (!target.exists())
            written.add (target);
        // Unpack writes its reason into result.error and leaves program empty, so the result is
        // not Ok.
        if (!Unpack (zip, i, target, budget, result.error, cancelled))
            return result;
    }
    // Set only after every entry is written, so Ok() means the whole package is on disk.
    result.program = folder.getChildFile (zip.getEntry (programIndex)->filename);
    return result;
}
} // namespace

StagedPackage StagePackage (const juce::File& package, const juce::String& expectedSha256, const juce::File& folder,
                            const juce::String& extension, const PackageLimits& limits, const StagingCancel& cancelled)
{
    juce::Array<juce::File> written;
    auto result = Stage (package, expectedSha256, folder, extension, limits, cancelled, written);
    // On any failure, cancellation included, everything noted is deleted; the package file itself
    // was never noted.
    if (!result.Ok())
    {
        // Deepest first: a folder is removed once what was written into it is gone.
        std::sort (written.begin(), written.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().length() > b.getFullPathName().length(); });
        // The false argument means symbolic links are not followed while deleting.
        for (const auto& file : written)
            file.deleteRecursively (false);
    }
    return result;
}
} // namespace zov
