#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zov::platform
{
// The one writer of every file we save. Replaces the file at path with the given bytes so that
// it always holds either its old or its new content, even when the process dies mid-way: the
// bytes go to a temporary file of a unique name in the same folder (two writers at once never
// share one), which is synced and renamed over path, then the folder is synced. A file that
// already exists keeps its permission bits; a new one gets newFileMode (less the umask). An
// empty folder standing at path is removed first. On failure the temporary file is removed, path
// is untouched and error says why.
bool ReplaceFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                            unsigned newFileMode = 0666);

// As ReplaceFileAtomically, but never over anything: when something stands at path (also one that
// appeared while the bytes were written) nothing is changed, exists is set and false returned. A
// copy kept under a name chosen by looking first cannot take the place of what appeared there.
bool WriteNewFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                             bool& exists, unsigned newFileMode = 0666);

// The writer's process id in the name of a temporary file of ReplaceFileAtomically
// (".<name>.tmp-<pid>-<count>-<ticks>"); 0 when the name is not one.
std::uint32_t TemporaryFileWriter (const std::string& fileName);

// Removes the temporary files ReplaceFileAtomically left directly in folder when their writer
// died before it could (its process no longer runs). Returns the names removed.
std::vector<std::string> RemoveStaleTemporaryFiles (const std::string& folder);
} // namespace zov::platform
