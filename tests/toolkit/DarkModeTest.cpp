// The desktop's theme (patched, cmake/juce-patches/16-dark-mode-asked-on-a-thread.patch): without
// an X settings manager (the suites' X server has none) gsettings is asked on a thread when the
// desktop is made; its answer arrives by message, and a dark-mode listener hears of it.
#include "FullDisk.h"
#include "MessagePump.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
constexpr const char* kGSettings = "/usr/bin/gsettings";

struct Listener : juce::DarkModeSettingListener
{
    int heard = 0;
    void darkModeSettingChanged() override { ++heard; }
};
} // namespace

TEST (ToolkitDarkMode, TheDesktopIsMadeWithoutWaitingForGSettingsAndItsAnswerArrivesByMessage)
{
    std::string why;
    const auto where = qztest::OwnMountNamespace (why);
    if (where == qztest::MountNamespace::RanThere)
        return;
    if (where == qztest::MountNamespace::Unavailable)
        GTEST_SKIP() << why;
    if (!std::filesystem::exists (kGSettings))
        GTEST_SKIP() << kGSettings << " is missing (Debian package libglib2.0-bin)";

    // In this namespace only: a gsettings that notes it was asked and answers a dark theme a
    // little later (the toolkit waited up to 200 ms for it on the message thread).
    qztest::TempDir folder;
    const auto asked = folder.file ("asked");
    const auto script = folder.file ("gsettings");
    std::ofstream (script) << "#!/bin/sh\necho \"$*\" >> '" << asked << "'\nsleep 0.15\necho \"'Adwaita-dark'\"\n";
    std::filesystem::permissions (script, std::filesystem::perms::owner_all);
    ASSERT_EQ (::mount (script.c_str(), kGSettings, nullptr, MS_BIND, nullptr), 0) << std::strerror (errno);

    juce::ScopedJuceInitialiser_GUI gui;
    Listener listener;
    auto& desktop = juce::Desktop::getInstance();
    desktop.addDarkModeSettingListener (&listener);
    // Made: the question was put, and no answer was waited for.
    EXPECT_FALSE (desktop.isDarkModeActive());
    EXPECT_EQ (listener.heard, 0);

    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return listener.heard > 0; }, 10000))
        << "the answer never arrived";
    EXPECT_TRUE (desktop.isDarkModeActive());
    EXPECT_EQ (listener.heard, 1);
    std::ifstream questions (asked);
    bool themeAsked = false;
    for (std::string line; std::getline (questions, line);)
        themeAsked = themeAsked || line == "get org.gnome.desktop.interface gtk-theme";
    EXPECT_TRUE (themeAsked);
    desktop.removeDarkModeSettingListener (&listener);
}
