/*
 * Scripts a fake mouse and firmware updater for the main settings tests. Device() wraps this
 * object's atomics in FirmwareDevice callbacks, so each call reads the current presence, type and
 * version. updateFirmware starts a player thread that runs Play over the script: it sleeps,
 * changes the version or presence, checks the image, or reports progress. The playing flag is set
 * before that thread starts and cleared once the script ends, so updaterRunning and a second
 * update call can see it. The callbacks capture this, so the device must not outlive the object,
 * whose destructor joins the last player.
 */
#include "FakeFirmwareMouse.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace mstest
{
FakeFirmwareMouse::FakeFirmwareMouse (std::vector<std::string> steps)
    : script (std::move (steps))
{
}

FakeFirmwareMouse::~FakeFirmwareMouse()
{
    if (player.joinable())
        player.join();
}

zov::FirmwareDevice FakeFirmwareMouse::Device()
{
    zov::FirmwareDevice device;
    // An absent mouse is reported as a default-constructed info.
    device.currentMouse = [this]
    {
        zov::SarvikMouseInfo mouse;
        if (present)
        {
            mouse.connectionType = type;
            mouse.devicePath = "fake:mouse";
        }
        return mouse;
    };
    device.updaterAvailable = [this] { return updater.load(); };
    device.readInfo = [this] (const juce::String&) -> std::optional<zov::FirmwareDevice::Info>
    {
        // onRead runs before the presence check, so it is called even for a read that returns
        // nullopt.
        if (onRead)
            onRead();
        if (!present)
            return std::nullopt;
        zov::FirmwareDevice::Info info;
        info.type = type;
        info.version[0] = info.version[1] = info.version[2] = version;
        return info;
    };
    device.updateFirmware = [this] (const juce::String& imagePath, void (*progress) (int, int))
    {
        if (playing)
            return false; // as the library: one update at a time
        ++updateCalls;
        // The previous player has already finished here (playing was false), but it must be joined
        // before the new thread is assigned, because assigning over a joinable std::thread
        // terminates the program.
        if (player.joinable())
            player.join();
        playing = true;
        player = std::thread (
            [this, path = imagePath.toStdString(), progress]
            {
                Play (path, progress);
                playing = false;
            });
        return true;
    };
    device.updaterRunning = [this] { return playing.load(); };
    return device;
}

void FakeFirmwareMouse::Play (std::string imagePath, void (*progress) (int, int))
{
    for (const auto& step : script)
    {
        // "sleep:250" parses to word "sleep" and number 250, and "40:3" reports progress (40, 3);
        // a step without a colon, such as "gone", gets number 0.
        const auto colon = step.find (':');
        const auto word = step.substr (0, colon);
        const auto number = colon == std::string::npos ? 0 : std::atoi (step.c_str() + colon + 1);
        if (word == "sleep")
            std::this_thread::sleep_for (std::chrono::milliseconds (number));
        else if (word == "reread")
        {
            std::ifstream image (imagePath);
            imageSeenAtReread = static_cast<bool> (image);
            if (!image)
                progress (11, 77);
        }
        else if (word == "version")
            version = (juce::uint32) number;
        else if (word == "gone")
            present = false;
        else
            progress (std::atoi (word.c_str()), number);
    }
}
} // namespace mstest
