#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zov
{
// How a box may be answered.
// - Question: by its buttons; Escape and the window's close answer Cancel (0).
// - Notice: by OK; Escape and the window's close answer OK too (1).
// - Progress: by nothing the user does; the box ends with its work (Finish).
// Return answers the button drawn as the main one (1). Hiding or minimising a box, or minimising
// the window behind it, is never an answer: the box stays open and modal and is there again when
// its window comes back.
enum class BoxKind
{
    Question,
    Notice,
    Progress
};

// The base of every box of both programs. It keeps the size and layout it was built with when a
// look changes (the toolkit's alert lays itself out again from its title and message on every
// look change, the desktop default's included), and answers only as its kind says.
class BoxWindow : public juce::AlertWindow
{
public:
    BoxWindow (const juce::String& title, const juce::String& message, BoxKind kind,
               juce::Component* associatedComponent);
    ~BoxWindow() override;

    BoxKind GetKind() const noexcept { return kind; }

    // The user's answer (1 the main button, 0 Cancel): closes the box and hands the answer on.
    // Only the first call counts.
    void Answer (int result);

    // A progress window's work has ended: it closes and `result` is handed on as its answer.
    void Finish (int result = 0) { Answer (result); }

    // True once answered or finished (the box is on its way out).
    bool IsAnswered() const noexcept { return answered; }

    bool keyPressed (const juce::KeyPress&) override;
    void userTriedToCloseWindow() override;
    void lookAndFeelChanged() override;
    void inputAttemptWhenModal() override;

protected:
    // Called once with the answer, before it is handed on (the box is still whole then).
    virtual void Answering (int /*result*/) {}

    void mouseDown (const juce::MouseEvent&) override;

private:
    friend struct BoxQueue;

    // A window manager may still place a box that was just shown where it likes (openbox now and
    // then put one opened again at the screen's corner): for a short while after it is shown, the
    // box goes back where it was put, until the user takes hold of it.
    struct KeepPlace : juce::Timer
    {
        BoxWindow* box = nullptr;
        juce::Rectangle<int> place;
        juce::uint32 until = 0;
        void timerCallback() override;
    };
    void KeepPlaceAfterShowing();

    // Without a window manager nothing keeps a box above the window it belongs to: when that window
    // is clicked or comes to the front, the toolkit, meaning to bring the box forward, stacks the
    // window above it. The box then goes back on top itself.
    struct FollowOwner : juce::ComponentListener
    {
        BoxWindow* box = nullptr;
        juce::Component::SafePointer<juce::Component> owner;
        void Watch (BoxWindow& shown, juce::Component* window);
        ~FollowOwner() override;
        void componentBroughtToFront (juce::Component&) override;
    };
    void BackOnTop();

    BoxKind kind;
    juce::String text; // what it says, for the log once it shows
    bool answered = false;
    std::function<void (int)> onAnswer; // set by the queue
    KeepPlace keepPlace;
    FollowOwner followOwner;

    JUCE_DECLARE_NON_COPYABLE (BoxWindow)
};

// The program's boxes open one after another: a box opened while another is open waits until that
// one is answered, so each is read in turn (a failure before a restart notice, say).
namespace Boxes
{
// Shows `box` centred on the window of `owner` (on the screen when there is none), or queues it
// behind the box that is open. `answered` runs once, on the message thread, with the answer;
// never when the box goes away unanswered (the program quits first). The queue owns the box; the
// pointer returned stays valid until the box is answered (keep it in a SafePointer).
BoxWindow* Open (std::unique_ptr<BoxWindow> box, juce::Component* owner, std::function<void (int)> answered);

// Makes `component` modal for clicks and keys (no loop runs) until `answered` says it was answered:
// `finished` then gets the result it ended its modal state with. The toolkit ends a modal state by
// itself when the component or its window is minimised or hidden; that is no answer: the
// component takes its modal state back. A component deleted unanswered hands nothing on.
void KeepModal (juce::Component& component, std::function<bool()> answered, std::function<void (int)> finished);

// The box on screen now (nullptr when none), and how many wait behind it.
BoxWindow* Current();
int Waiting();
} // namespace Boxes
} // namespace zov
