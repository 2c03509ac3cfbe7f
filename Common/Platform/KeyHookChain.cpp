#include "KeyboardHook.h"

namespace zov::platform
{
KeyHookChain& KeyHookChain::Get()
{
    static KeyHookChain chain;
    return chain;
}

KeyHookChain::LinkId KeyHookChain::Add (Hook hook, std::string* reason)
{
    std::shared_ptr<KeySource> toStart;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (running == nullptr)
            toStart = testSource != nullptr ? testSource : MakeSystemKeySource (*this);
    }
    if (toStart != nullptr)
    {
        std::string why;
        const bool started = toStart->Start ([this] (const RawKeyEvent* event) { return Dispatch (event); }, why);
        if (!started)
        {
            if (reason != nullptr)
                *reason = why.empty() ? std::string ("the keyboard capture could not start") : why;
            return 0;
        }
    }
    std::lock_guard<std::mutex> guard (lock);
    if (toStart != nullptr)
        running = toStart;
    const LinkId id = nextId++;
    links.push_back ({id, std::make_shared<Hook> (std::move (hook))});
    return id;
}

void KeyHookChain::Remove (LinkId id)
{
    std::shared_ptr<KeySource> toStop;
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto it = links.begin(); it != links.end(); ++it)
        {
            if (it->id == id)
            {
                links.erase (it);
                break;
            }
        }
        if (links.empty())
            toStop = std::move (running);
    }
    if (toStop != nullptr)
        toStop->Stop();
}

bool KeyHookChain::Dispatch (const RawKeyEvent* event)
{
    std::vector<Link> snapshot;
    {
        std::lock_guard<std::mutex> guard (lock);
        snapshot.assign (links.rbegin(), links.rend());
    }
    for (const auto& link : snapshot)
    {
        {
            // A hook called before this one may have removed it.
            std::lock_guard<std::mutex> guard (lock);
            bool linked = false;
            for (const auto& l : links)
                linked = linked || l.id == link.id;
            if (!linked)
                continue;
        }
        if ((*link.hook) (event))
            return true;
    }
    return false;
}

bool KeyHookChain::IsCapturing() const
{
    std::lock_guard<std::mutex> guard (lock);
    return running != nullptr;
}

std::size_t KeyHookChain::LinkCount() const
{
    std::lock_guard<std::mutex> guard (lock);
    return links.size();
}

void KeyHookChain::SetDescriptorPump (DescriptorPump newPump)
{
    std::lock_guard<std::mutex> guard (lock);
    pump = std::move (newPump);
}

void KeyHookChain::SetSource (std::shared_ptr<KeySource> source)
{
    std::lock_guard<std::mutex> guard (lock);
    testSource = std::move (source);
}

bool FakeKeySource::Start (Sink newSink, std::string& reason)
{
    ++startCount;
    if (refuseStart)
    {
        reason = refuseReason;
        return false;
    }
    sink = std::move (newSink);
    return true;
}

void FakeKeySource::Stop()
{
    if (onStop)
        onStop();
    ++stopCount;
    sink = nullptr;
}

bool FakeKeySource::Inject (const RawKeyEvent& event)
{
    auto current = sink; // a hook may stop the capture while it runs
    return current ? current (&event) : false;
}

bool FakeKeySource::InjectNull()
{
    auto current = sink;
    return current ? current (nullptr) : false;
}

RawKeyEvent KeyEventFromHookMessage (unsigned message, unsigned vkCode, unsigned scanCode, unsigned flags,
                                     unsigned time)
{
    constexpr unsigned keyDown = 0x100, sysKeyDown = 0x104, sysKeyUp = 0x105;
    RawKeyEvent e;
    e.vkCode = static_cast<int> (vkCode);
    e.scanCode = static_cast<int> (scanCode);
    e.isKeyDown = message == keyDown || message == sysKeyDown;
    e.isSystemKey = message == sysKeyDown || message == sysKeyUp;
    e.flags = static_cast<int> (flags);
    e.time = static_cast<int> (time);
    return e;
}

namespace
{
struct EvdevKey
{
    int code, vk;
    bool extended;
};

// US positions: the mouse plays keys by HID usage, which names the key's place, not its letter.
constexpr EvdevKey kEvdevKeys[] = {
    {1, 0x1B, false},   {2, 0x31, false},   {3, 0x32, false},   {4, 0x33, false},   {5, 0x34, false},
    {6, 0x35, false},   {7, 0x36, false},   {8, 0x37, false},   {9, 0x38, false},   {10, 0x39, false},
    {11, 0x30, false},  {12, 0xBD, false},  {13, 0xBB, false},  {14, 0x08, false},  {15, 0x09, false},
    {16, 0x51, false},  {17, 0x57, false},  {18, 0x45, false},  {19, 0x52, false},  {20, 0x54, false},
    {21, 0x59, false},  {22, 0x55, false},  {23, 0x49, false},  {24, 0x4F, false},  {25, 0x50, false},
    {26, 0xDB, false},  {27, 0xDD, false},  {28, 0x0D, false},  {29, 0xA2, false},  {30, 0x41, false},
    {31, 0x53, false},  {32, 0x44, false},  {33, 0x46, false},  {34, 0x47, false},  {35, 0x48, false},
    {36, 0x4A, false},  {37, 0x4B, false},  {38, 0x4C, false},  {39, 0xBA, false},  {40, 0xDE, false},
    {41, 0xC0, false},  {42, 0xA0, false},  {43, 0xDC, false},  {44, 0x5A, false},  {45, 0x58, false},
    {46, 0x43, false},  {47, 0x56, false},  {48, 0x42, false},  {49, 0x4E, false},  {50, 0x4D, false},
    {51, 0xBC, false},  {52, 0xBE, false},  {53, 0xBF, false},  {54, 0xA1, false},  {55, 0x6A, false},
    {56, 0xA4, false},  {57, 0x20, false},  {58, 0x14, false},  {59, 0x70, false},  {60, 0x71, false},
    {61, 0x72, false},  {62, 0x73, false},  {63, 0x74, false},  {64, 0x75, false},  {65, 0x76, false},
    {66, 0x77, false},  {67, 0x78, false},  {68, 0x79, false},  {69, 0x90, true},   {70, 0x91, false},
    {71, 0x67, false},  {72, 0x68, false},  {73, 0x69, false},  {74, 0x6D, false},  {75, 0x64, false},
    {76, 0x65, false},  {77, 0x66, false},  {78, 0x6B, false},  {79, 0x61, false},  {80, 0x62, false},
    {81, 0x63, false},  {82, 0x60, false},  {83, 0x6E, false},  {86, 0xE2, false},  {87, 0x7A, false},
    {88, 0x7B, false},  {96, 0x0D, true},   {97, 0xA3, true},   {98, 0x6F, true},   {99, 0x2C, true},
    {100, 0xA5, true},  {102, 0x24, true},  {103, 0x26, true},  {104, 0x21, true},  {105, 0x25, true},
    {106, 0x27, true},  {107, 0x23, true},  {108, 0x28, true},  {109, 0x22, true},  {110, 0x2D, true},
    {111, 0x2E, true},  {113, 0xAD, true},  {114, 0xAE, true},  {115, 0xAF, true},  {119, 0x13, false},
    {125, 0x5B, true},  {126, 0x5C, true},  {127, 0x5D, true},  {142, 0x5F, true},  {155, 0xB4, true},
    {156, 0xAB, true},  {158, 0xA6, true},  {159, 0xA7, true},  {163, 0xB0, true},  {164, 0xB3, true},
    {165, 0xB1, true},  {166, 0xB2, true},  {172, 0xAC, true},  {173, 0xA8, true},  {183, 0x7C, false},
    {184, 0x7D, false}, {185, 0x7E, false}, {186, 0x7F, false}, {187, 0x80, false}, {188, 0x81, false},
    {189, 0x82, false}, {190, 0x83, false}, {191, 0x84, false}, {192, 0x85, false}, {193, 0x86, false},
    {194, 0x87, false}, {217, 0xAA, true},
};

const EvdevKey* findEvdev (int code)
{
    for (const auto& k : kEvdevKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}
} // namespace

int VirtualKeyForEvdevCode (int evdevCode)
{
    const auto* k = findEvdev (evdevCode);
    return k != nullptr ? k->vk : 0;
}

bool IsExtendedEvdevCode (int evdevCode)
{
    const auto* k = findEvdev (evdevCode);
    return k != nullptr && k->extended;
}
} // namespace zov::platform
