/*
 * Builds zip archive bytes by hand for tests, plus a hex SHA-256 helper. Each entry's local
 * header, name and raw data are appended to the output, while a matching central-directory record
 * is built up in a separate string that points back to that header's offset. After the last entry
 * the directory is appended, and an end-of-directory record gives the entry count, the directory
 * size and its offset. Every field is written little-endian through two small writers.
 */
#include "ZipFixture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <zlib.h>

namespace mstest
{
namespace
{
// Writes the low 16 bits of v, low byte first as zip fields require; higher bits are dropped.
void Put16 (std::string& out, unsigned v)
{
    out.push_back ((char) (v & 0xFF));
    out.push_back ((char) ((v >> 8) & 0xFF));
}
// Two Put16 calls, low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void Put32 (std::string& out, unsigned long v)
{
    Put16 (out, (unsigned) (v & 0xFFFF));
    Put16 (out, (unsigned) ((v >> 16) & 0xFFFF));
}
} // namespace

std::string MakeZip (const std::vector<ZipEntry>& entries)
{
    std::string out, directory;
    for (const auto& e : entries)
    {
        // The checksum covers the data exactly as written, since entries are stored without
        // compression.
        const auto crc = crc32 (0, reinterpret_cast<const Bytef*> (e.data.data()), (uInt) e.data.size());
        // The offset of this local header is taken before writing it; the directory record points
        // back to it.
        const auto offset = out.size();
        Put32 (out, 0x04034b50);
        Put16 (out, 10);
        Put16 (out, 0);
        // With method 0 (stored), the compressed and uncompressed sizes written next are both the
        // data size.
        Put16 (out, 0); // stored
        Put16 (out, 0);
        Put16 (out, 0);
        Put32 (out, crc);
        Put32 (out, e.data.size());
        Put32 (out, e.data.size());
        Put16 (out, (unsigned) e.name.size());
        Put16 (out, 0);
        out += e.name;
        out += e.data;

        Put32 (directory, 0x02014b50);
        Put16 (directory, (3u << 8) | 20); // made on Unix: the high attribute word is the mode
        Put16 (directory, 10);
        Put16 (directory, 0);
        Put16 (directory, 0);
        Put16 (directory, 0);
        Put16 (directory, 0);
        Put32 (directory, crc);
        Put32 (directory, e.data.size());
        Put32 (directory, e.data.size());
        Put16 (directory, (unsigned) e.name.size());
        Put16 (directory, 0);
        Put16 (directory, 0);
        Put16 (directory, 0);
        Put16 (directory, 0);
        // Unix mode in the high 16 bits of the external attributes: 0120777 is the symlink type
        // with all permissions, 0100644 a regular file.
        Put32 (directory, (unsigned long) (e.symlink ? 0120777 : 0100644) << 16);
        Put32 (directory, offset);
        directory += e.name;
    }
    // The directory starts right after the last entry's data, and the end record must give this
    // offset.
    const auto directoryOffset = out.size();
    out += directory;
    Put32 (out, 0x06054b50);
    Put16 (out, 0);
    Put16 (out, 0);
    // The end record's entry counts are 16-bit fields, one for this disk and one in total.
    Put16 (out, (unsigned) entries.size());
    Put16 (out, (unsigned) entries.size());
    Put32 (out, directory.size());
    Put32 (out, directoryOffset);
    Put16 (out, 0);
    return out;
}

std::string Sha256Hex (const std::string& bytes)
{
    // Hashes the raw bytes and lower-cases the hex so it compares equal to other lower-case
    // digests.
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toLowerCase().toStdString();
}
} // namespace mstest
