#include "PackageStager.h"

#include <juce_cryptography/juce_cryptography.h>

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
    return (int) (juce::CharPointer_UTF16::getBytesRequiredFor (text.getCharPointer()) / 2);
}

bool Unpack (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& budget, juce::String& error)
{
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
    {
        error = "cannot read entry " + zip.getEntry (index)->filename;
        return false;
    }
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
        const int got = in->read (buffer, 65536);
        if (got < 0)
        {
            error = "broken entry " + zip.getEntry (index)->filename;
            return false;
        }
        if (got == 0)
            break;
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
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

juce::String FileSha256 (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};
    return juce::SHA256 (in).toHexString().toLowerCase();
}

bool IsSafeEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\') || name.containsChar (':'))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    for (const auto& part : juce::StringArray::fromTokens (name.trimCharactersAtEnd ("/"), "/", ""))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

StagedPackage StagePackage (const juce::File& package, const juce::String& expectedSha256, const juce::File& folder,
                            const juce::String& extension, const PackageLimits& limits)
{
    StagedPackage result;
    if (!IsSha256Hex (expectedSha256))
    {
        result.error = "no valid SHA256 in the manifest";
        return result;
    }
    const auto digest = FileSha256 (package);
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
        if (Utf16Units (folder.getFullPathName() + "/" + name) > limits.maxPathUnits)
        {
            result.error = "entry path too long";
            return result;
        }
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
    if (!folder.isDirectory() || folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 1)
    {
        result.error = "the target folder is not fresh";
        return result;
    }
    juce::int64 budget = limits.maxUnpackedBytes;
    for (int i = 0; i < count; ++i)
    {
        const auto& name = zip.getEntry (i)->filename;
        const auto target = folder.getChildFile (name);
        if (IsDirectoryEntry (name))
        {
            if (!target.createDirectory())
            {
                result.error = "cannot create " + target.getFullPathName();
                return result;
            }
            continue;
        }
        if (!Unpack (zip, i, target, budget, result.error))
            return result;
    }
    result.program = folder.getChildFile (zip.getEntry (programIndex)->filename);
    return result;
}
} // namespace zov
