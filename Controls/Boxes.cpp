#include "Boxes.h"

#include "WindowSystem.h"

#include <Common/Logging/Logging.h>

#include <deque>
#include <vector>

namespace zov
{
struct BoxQueue : private juce::DeletedAtShutdown, private juce::AsyncUpdater
{
    struct Waiting
    {
        std::unique_ptr<BoxWindow> box;
        juce::Component::SafePointer<juce::Component> owner;
        bool hadOwner = false;
    };

    ~BoxQueue() override
    {
        // The program is ending: boxes still open or waiting go unanswered.
        cancelPendingUpdate();
        current.reset();
        waiting.clear();
        closed.clear();
        clearSingletonInstance();
    }

    BoxWindow* Open (std::unique_ptr<BoxWindow> box, juce::Component* owner, std::function<void (int)> answered)
    {
        auto* raw = box.get();
        raw->onAnswer = std::move (answered);
        waiting.push_back ({std::move (box), owner, owner != nullptr});
        ShowNext();
        return raw;
    }

    // The box was answered: it leaves the screen now and is deleted once the call that answered
    // it (a click of one of its own buttons, say) has returned.
    void Closed (BoxWindow& box)
    {
        if (current.get() == &box)
        {
            closed.push_back (std::move (current));
            triggerAsyncUpdate();
        }
        else
        {
            for (auto it = waiting.begin(); it != waiting.end(); ++it)
                if (it->box.get() == &box)
                {
                    closed.push_back (std::move (it->box));
                    waiting.erase (it);
                    triggerAsyncUpdate();
                    break;
                }
        }
    }

    void ShowNext()
    {
        while (current == nullptr && !waiting.empty())
        {
            auto next = std::move (waiting.front());
            waiting.pop_front();
            // A box asked for by a component that has gone since has nobody left to read it.
            if (next.hadOwner && next.owner == nullptr)
            {
                closed.push_back (std::move (next.box));
                triggerAsyncUpdate();
                continue;
            }
            current = std::move (next.box);
            Present (*current, next.owner.getComponent());
        }
    }

    static void Present (BoxWindow& box, juce::Component* owner)
    {
        auto* top = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
        if (top != nullptr && !top->isShowing())
            top = nullptr;
        box.centreAroundComponent (top, box.getWidth(), box.getHeight());
        box.setAlwaysOnTop (true);
        EnterModal (box);
        box.toFront (true);
        box.KeepPlaceAfterShowing();
        box.followOwner.Watch (box, top);
        // What the user was told, for whoever reads the log after them.
        QZ_LOG_INFO ("Box \"{}\" shown: {}", box.getName(), box.text);
    }

    static void EnterModal (BoxWindow& box)
    {
        juce::Component::SafePointer<BoxWindow> weak (&box);
        Boxes::KeepModal (box, [weak] { return weak == nullptr || weak->IsAnswered(); }, nullptr);
    }

    void handleAsyncUpdate() override { closed.clear(); }

    std::unique_ptr<BoxWindow> current;
    std::deque<Waiting> waiting;
    std::vector<std::unique_ptr<BoxWindow>> closed;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (BoxQueue)
};

JUCE_IMPLEMENT_SINGLETON (BoxQueue)

BoxWindow::BoxWindow (const juce::String& title, const juce::String& message, BoxKind k,
                      juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associatedComponent)
    , kind (k)
    , text (message)
{
    setWantsKeyboardFocus (true);
}

BoxWindow::~BoxWindow() = default;

void BoxWindow::KeepPlaceAfterShowing()
{
    keepPlace.box = this;
    keepPlace.place = getBounds();
    keepPlace.until = juce::Time::getMillisecondCounter() + 1500;
    keepPlace.startTimer (50);
}

void BoxWindow::KeepPlace::timerCallback()
{
    if (box == nullptr || juce::Time::getMillisecondCounter() > until || !box->isShowing())
    {
        stopTimer();
        return;
    }
    // Asked again even where the box believes it is there already: what the window manager did
    // with it need not have reached it.
    const auto at = place.getPosition();
    box->setTopLeftPosition (at.translated (0, 1));
    box->setTopLeftPosition (at);
    startTimer (juce::jmin (getTimerInterval() * 2, 400));
}

void BoxWindow::FollowOwner::Watch (BoxWindow& shown, juce::Component* window)
{
    box = &shown;
    if (owner != nullptr)
        owner->removeComponentListener (this);
    owner = window;
    if (owner != nullptr)
        owner->addComponentListener (this);
}

BoxWindow::FollowOwner::~FollowOwner()
{
    if (owner != nullptr)
        owner->removeComponentListener (this);
}

void BoxWindow::FollowOwner::componentBroughtToFront (juce::Component&)
{
    // After the toolkit's own restacking, which follows this call.
    juce::Component::SafePointer<BoxWindow> weak (box);
    juce::MessageManager::callAsync (
        [weak]
        {
            if (weak != nullptr)
                weak->BackOnTop();
        });
}

void BoxWindow::BackOnTop()
{
    if (!answered && isShowing() && !WindowSystem::HasWindowManager())
        WindowSystem::Raise (*this);
}

void BoxWindow::inputAttemptWhenModal()
{
    // A click behind the box: the toolkit brings it forward (a window manager's job) and beeps.
    juce::AlertWindow::inputAttemptWhenModal();
    BackOnTop();
}

void BoxWindow::mouseDown (const juce::MouseEvent& e)
{
    keepPlace.stopTimer(); // the user moves it now
    juce::AlertWindow::mouseDown (e);
}

void BoxWindow::Answer (int result)
{
    if (answered)
        return;
    answered = true;
    Answering (result);
    auto handOn = std::move (onAnswer);
    juce::Component::SafePointer<BoxWindow> weak (this);
    if (isCurrentlyModal (false))
        exitModalState (result);
    if (weak == nullptr)
        return;
    setVisible (false);
    if (auto* queue = BoxQueue::getInstanceWithoutCreating())
    {
        queue->Closed (*this);
        if (handOn)
            handOn (result);
        // The answer may have opened boxes of its own: they wait behind those already waiting.
        if (auto* stillThere = BoxQueue::getInstanceWithoutCreating())
            stillThere->ShowNext();
        return;
    }
    if (handOn)
        handOn (result);
}

bool BoxWindow::keyPressed (const juce::KeyPress& key)
{
    const bool isReturn = key.isKeyCode (juce::KeyPress::returnKey);
    const bool isEscape = key.isKeyCode (juce::KeyPress::escapeKey);
    if (!isReturn && !isEscape)
        return false;
    if (kind == BoxKind::Progress)
        return true; // a progress window ends with its work, never by a key
    Answer (isReturn || kind == BoxKind::Notice ? 1 : 0);
    return true;
}

void BoxWindow::userTriedToCloseWindow()
{
    if (kind != BoxKind::Progress)
        Answer (kind == BoxKind::Notice ? 1 : 0);
}

void BoxWindow::lookAndFeelChanged()
{
    // The toolkit's alert would size itself to its title and message here; a box keeps the size
    // and layout it was built with and only takes the new window flags.
    const int flags = getLookAndFeel().getAlertBoxWindowFlags();
    setUsingNativeTitleBar ((flags & juce::ComponentPeer::windowHasTitleBar) != 0);
    setDropShadowEnabled (isOpaque() && (flags & juce::ComponentPeer::windowHasDropShadow) != 0);
    repaint();
}

namespace Boxes
{
BoxWindow* Open (std::unique_ptr<BoxWindow> box, juce::Component* owner, std::function<void (int)> answered)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    if (box == nullptr)
        return nullptr;
    return BoxQueue::getInstance()->Open (std::move (box), owner, std::move (answered));
}

BoxWindow* Current()
{
    auto* queue = BoxQueue::getInstanceWithoutCreating();
    return queue != nullptr ? queue->current.get() : nullptr;
}

int Waiting()
{
    auto* queue = BoxQueue::getInstanceWithoutCreating();
    return queue != nullptr ? (int) queue->waiting.size() : 0;
}

void KeepModal (juce::Component& component, std::function<bool()> answered, std::function<void (int)> finished)
{
    juce::Component::SafePointer<juce::Component> weak (&component);
    component.enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [weak, answered, finished] (int result) mutable
            {
                if (weak == nullptr)
                    return; // gone unanswered: nothing to hand on
                if (answered())
                {
                    if (finished)
                        finished (result);
                    return;
                }
                // Ended by the toolkit (minimised, hidden): taken back once this callback is over.
                juce::MessageManager::callAsync (
                    [weak, answered = std::move (answered), finished = std::move (finished)]() mutable
                    {
                        if (weak != nullptr && !answered() && !weak->isCurrentlyModal (false))
                            KeepModal (*weak, std::move (answered), std::move (finished));
                    });
            }),
        false);
}
} // namespace Boxes
} // namespace zov
