// mouse_page_latency: the performance page on the device library and an in-process virtual
// mouse; stage clicks, level edits and report-rate clicks go in through the window's peer, and
// stage and rate clicks also as real clicks through the X server (XTest), as a person's click
// arrives. Each is timed from the input event to the arrival of the action's last report at the
// mouse. The bound is latency x reports + 5 ms (a stage click or a rate click is two reports: the
// change and the profile store; a level edit too). Exits 1 when a median is over its bound or
// an action did not reach the mouse as it should.
//
//   mouse_page_latency [--latency MS] [--rounds N]

#include "MessagePump.h"
#include "MouseManagerStart.h"
#include "VirtualMouseServer.h"
#include <Common/X11/WindowManagerAtoms.h>

#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <mutex>
#include <vector>

using zov::MouseSettingPage;
using Clock = std::chrono::steady_clock;

namespace
{
struct Arrivals
{
    std::mutex mutex;
    int count = 0;
    Clock::time_point last;

    void Reset()
    {
        std::lock_guard<std::mutex> l (mutex);
        count = 0;
    }
    void Note()
    {
        std::lock_guard<std::mutex> l (mutex);
        ++count;
        last = Clock::now();
    }
};

struct Figure
{
    const char* name;
    int reports;
    std::vector<double> ms;
    int wrongCounts = 0;
};

class Driver
{
public:
    explicit Driver (juce::Component& c)
        : comp (c)
    {
    }
    void Mouse (juce::Point<int> at, bool down)
    {
        time += 10;
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = mods;
        comp.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, time);
    }
    juce::Component& comp;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Clicks through the X server on its own connection, in the screen's pixels.
class XClicker
{
public:
    XClicker()
        : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (display != nullptr && !XTestQueryExtension (display, &event, &error, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
    }
    ~XClicker()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    bool IsOpen() const { return display != nullptr; }

    void MoveTo (juce::Point<int> screen)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
        XSync (display, False);
    }
    // Press and release, sent together: the time starts when they leave for the server.
    void Click()
    {
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

private:
    Display* display;
};

// The last place the pointer was seen at by the page or one of its controls, on the screen.
struct PointerSeen : juce::MouseListener
{
    void mouseEnter (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    void mouseMove (const juce::MouseEvent& e) override { at = e.getScreenPosition(); }
    juce::Point<int> at{-1, -1};
};

double Median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    double latencyMs = 1.0;
    int rounds = 50;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--latency") == 0)
            latencyMs = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::max (1, std::atoi (argv[i + 1]));
    }

    auto* atoms = zov::x11::OpenDisplayWithWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto scratch = juce::File::createTempFile ("mouse-page-latency");
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    const auto sockets = scratch.getChildFile ("sockets");
    setenv ("QZ_VIRTUAL_MOUSE_DIR", sockets.getFullPathName().toRawUTF8(), 1);
    zov::platform::SetProgramFolderForTesting (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                   .getParentDirectory()
                                                   .getFullPathName()
                                                   .toStdString());

    qzvm::ServerOptions options;
    options.folder = sockets.getFullPathName().toStdString();
    options.latency = std::chrono::microseconds ((long) (latencyMs * 1000));
    qzvm::VirtualMouseServer server;
    std::string error;
    if (!server.Start (options, error))
    {
        std::fprintf (stderr, "virtual mouse: %s\n", error.c_str());
        return 1;
    }
    Arrivals arrivals;
    server.Mouse (qzmou::sim::SimKind::Cable)->SetArrivalListener ([&arrivals] (const auto&) { arrivals.Note(); });

    auto* manager = qztest::StartMouseManager();
    for (int i = 0; i < 100 && manager->GetMouseCount() == 0; ++i)
        qztest::DispatchMessagesFor (20);
    // As the program names an arriving mouse and reads its buttons.
    const auto first = manager->GetFirstMouseInfo();
    // Off the message thread, as the program does (the cache reads the mouse's macros as it is
    // made); the loop runs meanwhile.
    std::atomic<bool> macrosRead{false};
    std::thread reader (
        [&]
        {
            auto* cache = zov::MouseDataCache::GetInstance();
            cache->SetMouseInfo (first);
            cache->SetMacros (first, zov::MouseDataCache::ReadAllButtonMacros (first));
            macrosRead = true;
        });
    qztest::DispatchMessagesUntil ([&] { return macrosRead.load(); }, 30000);
    reader.join(); // it has ended, or ends with its read's time-out
    if (zov::MouseDataCache::GetInstance()->GetMouseInfo().devicePath.isEmpty())
    {
        std::fprintf (stderr, "no mouse listed\n");
        return 1;
    }

    int status = 0;
    {
        MouseSettingPage page;
        page.setSize (1716, 951);
        page.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        page.setVisible (true);
        // Shown, with its first reads of the mouse back: the actions measured find it free.
        auto settled = [&page]
        { return !page.IsWorking() && !page.IsReadingBattery() && zov::MouseWork::GetInstance().WaitUntilIdle (0); };
        if (!qztest::DispatchMessagesUntil ([&] { return page.isShowing() && settled(); }, 10000))
        {
            std::fprintf (stderr, "the page never finished reading the mouse\n");
            return 1;
        }
        Driver driver (page);

        Figure stage{"stage click", 2, {}}, level{"level edit", 2, {}}, rate{"rate click", 2, {}};
        Figure xStage{"stage click through the X server", 2, {}}, xRate{"rate click through the X server", 2, {}};
        auto measure = [&] (Figure& f, const std::function<void()>& action)
        {
            arrivals.Reset();
            const auto t0 = Clock::now();
            action();
            // Until the reports have arrived and the page has its result, a message that comes after
            // them (no report can follow then); asleep between messages, so the input waits for no
            // poll of this pump.
            qztest::DispatchMessagesAsleepUntil (
                [&]
                {
                    std::lock_guard<std::mutex> l (arrivals.mutex);
                    return arrivals.count >= f.reports && !page.IsWorking();
                },
                5000 + 3 * f.reports * (int) std::ceil (latencyMs));
            std::lock_guard<std::mutex> l (arrivals.mutex);
            if (arrivals.count != f.reports)
                ++f.wrongCounts;
            if (arrivals.count > 0)
                f.ms.push_back (std::chrono::duration<double, std::milli> (arrivals.last - t0).count());
        };

        auto& slider = page.GetDPISlider();
        for (int i = 0; i < rounds; ++i)
        {
            const int target = i % 2 == 0 ? 4 : 0;
            const juce::Point<int> at (slider.getX() + (int) slider.getPositionOfValue (target), slider.getY() + 35);
            measure (stage,
                     [&]
                     {
                         driver.Mouse (at, true);
                         driver.Mouse (at, false);
                     });
        }
        for (int i = 0; i < rounds; ++i)
        {
            auto& label = slider.GetValueLabel (2);
            label.showEditor();
            qztest::DispatchMessagesPostedSoFar(); // what opening the editor posted is not part of the edit
            if (auto* editor = label.getCurrentTextEditor())
                editor->setText (i % 2 == 0 ? "1700" : "1600", false);
            measure (level, [&] { label.hideEditor (false); });
        }
        for (int i = 0; i < rounds; ++i)
        {
            auto& button = page.GetReportRateButton (i % 2 == 0 ? 0 : 2);
            const auto at = button.getBounds().getCentre();
            measure (rate,
                     [&]
                     {
                         driver.Mouse (at, true);
                         driver.Mouse (at, false);
                     });
        }

        // The same clicks as a person makes them: through the X server to the window.
        XClicker clicker;
        if (!clicker.IsOpen())
        {
            std::fprintf (stderr, "no XTest on the display: the clicks through the X server are not measured\n");
            status = 1;
        }
        const double scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
        auto onScreen = [&] (juce::Point<int> inPage)
        { return (page.localPointToGlobal (inPage).toDouble() * scale).roundToInt(); };
        PointerSeen pointer;
        page.addMouseListener (&pointer, true);
        auto xClick = [&] (juce::Point<int> inPage)
        {
            clicker.MoveTo (onScreen (inPage));
            // The pointer's arrival is not part of the click: the page has seen it where it clicks.
            const auto there = page.localPointToGlobal (inPage);
            qztest::DispatchMessagesAsleepUntil ([&] { return pointer.at.getDistanceFrom (there) <= 1; }, 2000);
            return [&clicker] { clicker.Click(); };
        };
        for (int i = 0; i < rounds && clicker.IsOpen(); ++i)
        {
            const int target = i % 2 == 0 ? 4 : 0;
            measure (xStage, xClick ({slider.getX() + (int) slider.getPositionOfValue (target), slider.getY() + 35}));
        }
        for (int i = 0; i < rounds && clicker.IsOpen(); ++i)
            measure (xRate, xClick (page.GetReportRateButton (i % 2 == 0 ? 0 : 2).getBounds().getCentre()));
        page.removeMouseListener (&pointer);

        std::printf ("virtual mouse reply latency %.1f ms, %d rounds\n", latencyMs, rounds);
        for (auto* f : {&stage, &level, &rate, &xStage, &xRate})
        {
            const double bound = latencyMs * f->reports + 5.0;
            const double max = f->ms.empty() ? 0.0 : *std::max_element (f->ms.begin(), f->ms.end());
            std::printf ("%-32s median %6.2f ms  max %6.2f ms  bound %5.1f ms (%d reports)%s%s\n", f->name,
                         Median (f->ms), max, bound, f->reports, Median (f->ms) <= bound ? "" : "  OVER",
                         f->wrongCounts == 0 ? "" : "  (report count differed)");
            if (f->ms.size() != (size_t) rounds || f->wrongCounts != 0 || Median (f->ms) > bound)
                status = 1;
        }
        page.removeFromDesktop();
    }
    zov::MouseComponent::DeleteInstance();
    zov::MouseDataCache::DeleteInstance();
    qztest::EndMouseManager();
    server.Stop();
    scratch.deleteRecursively();
    zov::x11::CloseDisplay (atoms);
    return status;
}
