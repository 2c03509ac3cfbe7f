/*
 * Tests SignalHub, the hub that routes text, mouse-record and text-pair signals to listeners by
 * channel id. Each Add returns a string key for RemoveListener. The tests check the key format,
 * that emits reach only listeners of the right kind on the right channel, removal of stale keys,
 * refusal of empty functions, changing the listener set from inside a handler, and that
 * GetInstance gives one object.
 */
#include <Common/Mouse/SignalHub.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zov;

namespace
{
// Builds a minimal mouse record with only the connection type and device path set; the listeners
// here ignore its content.
SarvikMouseInfo Mouse (const char* path)
{
    SarvikMouseInfo m;
    m.connectionType = 0;
    m.devicePath = path;
    return m;
}
} // namespace

TEST (SignalHub, ListenersOnlyReachChannelsOfTheirKind)
{
    SignalHub hub;
    int texts = 0, records = 0, pairs = 0;
    // A text listener on MouseConnect, which the later emits show to be a mouse-record channel, so
    // text sent there must never reach it.
    const auto wrongKind = hub.AddTextListener (MouseConnect, [&] (const juce::String&) { ++texts; });
    const auto text = hub.AddTextListener (MacroCreated, [&] (const juce::String&) { ++texts; });
    const auto record = hub.AddMouseInfoListener (MouseConnect, [&] (const SarvikMouseInfo&) { ++records; });
    const auto unused = hub.AddMouseInfoListener (1, [&] (const SarvikMouseInfo&) { ++records; });
    const auto pair = hub.AddTextPairListener ([&] (const juce::String&, const juce::String&) { ++pairs; });

    // Every key, the wrong-kind one included, has the shape of a version 4 UUID in 32 lowercase
    // hex digits without dashes: '4' at index 12 and one of 8, 9, a, b at index 16.
    for (const auto& key : {wrongKind, text, record, unused, pair})
    {
        EXPECT_EQ (key.length(), 32);
        EXPECT_EQ (key[12], '4');
        EXPECT_TRUE (juce::String ("89ab").containsChar (key[16])) << key;
        EXPECT_TRUE (key.containsOnly ("0123456789abcdef")) << key;
    }

    // Text on a record channel, a record on a text channel, records on 1, 12 and 13, and text on
    // -1 must reach nobody, including the listener registered on 1.
    hub.EmitText (MouseConnect, "x");
    hub.EmitMouseInfo (MacroCreated, Mouse ("a"));
    hub.EmitMouseInfo (1, Mouse ("a"));
    hub.EmitMouseInfo (12, Mouse ("a"));
    hub.EmitMouseInfo (13, Mouse ("a"));
    hub.EmitText (-1, "x");
    EXPECT_EQ (texts + records + pairs, 0);

    // One correct emit per kind reaches exactly one listener each; wrongKind stays silent even
    // now.
    hub.EmitText (MacroCreated, "x");
    hub.EmitMouseInfo (MouseConnect, Mouse ("a"));
    hub.EmitTextPair ("old", "new");
    EXPECT_EQ (texts, 1);
    EXPECT_EQ (records, 1);
    EXPECT_EQ (pairs, 1);

    // Removing a key twice, or a string that was never a key, has no visible effect; only the real
    // removal stops the count.
    hub.RemoveListener (wrongKind);
    hub.RemoveListener (text);
    hub.RemoveListener (text);
    hub.RemoveListener ("not a key");
    hub.EmitText (MacroCreated, "x");
    EXPECT_EQ (texts, 1);
}

TEST (SignalHub, SameFunctionTwiceGetsTwoKeysAndTwoCalls)
{
    SignalHub hub;
    int calls = 0;
    std::function<void (const SarvikMouseInfo&)> fn = [&] (const SarvikMouseInfo&) { ++calls; };
    const auto a = hub.AddMouseInfoListener (FactoryReset, fn);
    const auto b = hub.AddMouseInfoListener (FactoryReset, fn);
    EXPECT_NE (a, b);
    hub.EmitMouseInfo (FactoryReset, Mouse ("p"));
    EXPECT_EQ (calls, 2);
}

TEST (SignalHub, EmptyListenersAreRefused)
{
    SignalHub hub;
    // nullptr and empty braces both give empty std::function values; the hub answers with an empty
    // key, and later emits must not call them.
    EXPECT_TRUE (hub.AddMouseInfoListener (MouseConnect, nullptr).isEmpty());
    EXPECT_TRUE (hub.AddTextListener (MacroDeleted, {}).isEmpty());
    EXPECT_TRUE (hub.AddTextPairListener ({}).isEmpty());
    EXPECT_NO_THROW (hub.EmitMouseInfo (MouseConnect, Mouse ("p")));
    EXPECT_NO_THROW (hub.EmitText (MacroDeleted, "m"));
    EXPECT_NO_THROW (hub.EmitTextPair ("a", "b"));
}

// A page destroyed inside a handler unsubscribes its own and other pages' listeners.
TEST (SignalHub, UnsubscribingDuringAPublishIsSafe)
{
    SignalHub hub;
    struct Page
    {
        std::vector<juce::String> keys;
        int calls = 0;
    };
    auto first = std::make_unique<Page>();
    auto second = std::make_unique<Page>();
    // Kept because second is reset inside the first handler; the second listener holds only this
    // raw pointer, so running it after the reset would touch a freed Page.
    Page* secondRaw = second.get();

    juce::String addedDuringPublish;
    int lateCalls = 0;
    first->keys.push_back (hub.AddMouseInfoListener (
        FactoryReset,
        [&] (const SarvikMouseInfo&)
        {
            ++first->calls;
            // tear the other page down, and ourselves
            for (auto& k : second->keys)
                hub.RemoveListener (k);
            second.reset();
            for (auto& k : first->keys)
                hub.RemoveListener (k);
            // Adding from inside a handler is allowed; the checks after the first emit require the
            // new listener to wait for the next publish.
            addedDuringPublish = hub.AddMouseInfoListener (FactoryReset, [&] (const SarvikMouseInfo&) { ++lateCalls; });
        }));
    secondRaw->keys.push_back (hub.AddMouseInfoListener (FactoryReset,
                                                         [secondRaw] (const SarvikMouseInfo&)
                                                         {
                                                             ADD_FAILURE() << "called after it was removed";
                                                             ++secondRaw->calls;
                                                         }));

    hub.EmitMouseInfo (FactoryReset, Mouse ("p"));
    EXPECT_EQ (first->calls, 1);
    EXPECT_EQ (lateCalls, 0) << "a listener added during a publish waits for the next one";

    hub.EmitMouseInfo (FactoryReset, Mouse ("p"));
    EXPECT_EQ (first->calls, 1);
    EXPECT_EQ (lateCalls, 1);
    hub.RemoveListener (addedDuringPublish);
}

TEST (SignalHub, TheInstanceIsOne)
{
    EXPECT_EQ (&SignalHub::GetInstance(), &SignalHub::GetInstance());
}
