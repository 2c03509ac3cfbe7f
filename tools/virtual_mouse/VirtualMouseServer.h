#pragma once

// Serves SimMouse interfaces as SOCK_SEQPACKET sockets in a folder: the virtual mouse.

#include "SimMouse.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzvm
{
struct ServerOptions
{
    std::string folder;
    std::vector<qzmou::sim::SimKind> kinds{qzmou::sim::SimKind::Cable};
    int battery = -1;                        // -1: keep the saved or default level
    int firmware = -1;                       // -1: keep the saved or default firmware version
    std::chrono::microseconds latency{1000}; // reply delay, like one USB frame
    std::string stateFile;                   // empty: nothing saved
    // Tests: one line per report received, "<interface> <program> <direction> <code>" (the
    // sending program's name, the report's bytes 1 and 2 in hex); empty: none.
    std::string commandLog;
    // Tests: a write command (its code, report byte 2) held for a while once it arrives, then
    // carried out, as a mouse that falls silent and comes back; the interface answers nothing
    // meanwhile. holdFor 0: none.
    int holdCommand = -1;
    std::chrono::milliseconds holdFor{0};
    // The receiver's mouse starts switched off: the receiver answers only its link status until
    // SwitchMouseOn.
    bool mouseOff = false;
    // Starts a connection's thread; std::thread by default. May throw std::system_error, as
    // std::thread does when the system has no thread left: the connection is then refused.
    std::function<std::thread (std::function<void()>)> startThread;
};

// Socket file name of an interface kind: "cable.sock", "receiver.sock", "bluetooth.sock".
std::string SocketName (qzmou::sim::SimKind kind);

class VirtualMouseServer
{
public:
    VirtualMouseServer();
    ~VirtualMouseServer();
    VirtualMouseServer (const VirtualMouseServer&) = delete;
    VirtualMouseServer& operator= (const VirtualMouseServer&) = delete;

    // Takes the folder's lock (another virtual mouse serving it is refused) and creates the
    // sockets; false with a message in error when it cannot.
    bool Start (const ServerOptions& options, std::string& error);
    // Removes the sockets it made (never one put there by someone else), closes every
    // connection, saves the state and lets go of the folder.
    void Stop();

    // After a failed Start: whether another virtual mouse holds the folder.
    bool FolderTaken() const { return folderTaken; }

    std::shared_ptr<qzmou::sim::SimMouse> Mouse (qzmou::sim::SimKind kind) const;
    // Switches the receiver's mouse on: it answers from now on, and the receiver reports the link
    // as it does when a mouse is switched on.
    void SwitchMouseOn();
    std::string SocketPath (qzmou::sim::SimKind kind) const;

private:
    struct Interface;
    struct Connection;

    void AcceptLoop();
    // Binds the interface's socket under a hidden name, then renames it into place.
    bool Listen (Interface& i, std::string& error);
    // The flash command restarts an interface: gone now, back after kRestartTime.
    void InstallFlashCommand (Interface& i);
    void BeginRestarts();
    void EndRestarts();
    // Milliseconds until the next restarting interface returns; -1 when none is away.
    int NextReturnMs() const;
    // False when the process is out of descriptors: the listeners then wait for a connection to end.
    bool Accept (Interface& i);
    void ConnectionEnded();
    void StartThreads (Connection& connection, const std::shared_ptr<qzmou::sim::SimMouse>& mouse, size_t inputLength,
                       qzmou::sim::SimKind kind);
    void ReapConnections (bool all);
    void SaverLoop();
    void MarkDirty();
    std::string SerializeAll() const;

    ServerOptions options;
    std::vector<std::unique_ptr<Interface>> interfaces;
    std::vector<std::unique_ptr<Connection>> connections; // accept thread only, and Stop after it ended
    int lockFd = -1;                                      // flock'd ".lock" in the folder while serving
    int commandLogFd = -1;
    bool folderTaken = false;
    int wakeFd = -1;
    int endedFd = -1; // counts connections whose threads have ended, and flash commands
    std::thread acceptThread;
    bool started = false;

    std::mutex saveMutex;
    std::condition_variable saveCv;
    bool dirty = false;
    bool stopping = false;
    std::thread saverThread;
};
} // namespace qzvm
