#pragma once

#include <string>

namespace qztest
{
// Where the calling test runs after OwnMountNamespace.
enum class MountNamespace
{
    Own,        // this process is the test run again in a private mount namespace: go on
    RanThere,   // the test ran there as a child; its result was checked here: return
    Unavailable // no namespace could be made (why says so): skip
};

// Runs the calling test once more, alone, in a private mount namespace (`unshare -rm`: a user
// namespace too when not root), so that it may mount what it likes without touching the machine.
// The child's failures fail the calling test, with its output.
MountNamespace OwnMountNamespace (std::string& why);

// A tiny tmpfs mounted over `folder` with the folder's files copied onto it, then filled to the
// last byte: every write into the folder fails with "no space left". Only in a namespace of
// OwnMountNamespace. Free gives the space back; the end unmounts it.
class FullDisk
{
public:
    explicit FullDisk (const std::string& folder);
    ~FullDisk();
    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

    // False (why says so) when the folder could not be put on the small disk.
    bool Ok() const { return mounted; }
    const std::string& Why() const { return why; }

    void Fill();
    void Free();

private:
    std::string folder, why;
    bool mounted = false;
};
} // namespace qztest
