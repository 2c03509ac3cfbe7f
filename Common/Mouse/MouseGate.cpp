/*
 * Decides which single task owns the mouse and hands out Claims that give it back when destroyed.
 * Take refuses while any task owns it. A Flash also gets its own nonzero worker lane and tells
 * MouseWork to hold all other work for that lane; GiveBack lifts the hold with lane 0. Listeners
 * are called after each real change of owner, and Claim::Post sends jobs to the claim's lane.
 */
#include "MouseGate.h"

#include "MouseWork.h"

#include <Common/Logging/Logging.h>

namespace zov
{
namespace
{
// These names appear only in log lines; "?" covers a value outside the enum.
const char* TaskName (MouseTask task)
{
    switch (task)
    {
        case MouseTask::None:
            return "nothing";
        case MouseTask::FactoryReset:
            return "the factory reset";
        case MouseTask::CableCheck:
            return "the cable check";
        case MouseTask::Flash:
            return "the firmware update";
    }
    return "?";
}
} // namespace

MouseGate& MouseGate::GetInstance()
{
    return MouseWork::GetInstance().Gate();
}

MouseGate::MouseGate (MouseWork& w)
    : work (w)
{
}

std::unique_ptr<MouseGate::Claim> MouseGate::Take (MouseTask task)
{
    // None is never an owner, so asking for it is refused like a busy mouse.
    if (task == MouseTask::None)
        return nullptr;
    const auto current = Owner();
    if (current != MouseTask::None)
    {
        QZ_LOG_INFO ("The mouse is busy with {}: {} waits for it to end.", TaskName (current), TaskName (task));
        return nullptr;
    }
    // Each flash takes the next lane number (1, then 2, and so on), never 0. The other tasks share
    // lane 0, which also means no hold.
    const int lane = task == MouseTask::Flash ? nextLane++ : 0;
    std::unique_ptr<Claim> claim (new Claim (*this, task, lane));
    owner = task;
    if (lane != 0)
    {
        QZ_LOG_INFO ("The firmware update owns the mouse: page device work waits until it ends.");
        work.HoldFor (lane);
    }
    listeners.Call();
    return claim;
}

void MouseGate::GiveBack (const Claim& claim)
{
    // A claim that is not the current owner changes nothing, so listeners fire only when the owner
    // really changes.
    if (Owner() != claim.Task())
        return;
    owner = MouseTask::None;
    if (claim.lane != 0)
    {
        work.HoldFor (0);
        QZ_LOG_INFO ("The firmware update gave the mouse back.");
    }
    listeners.Call();
}

//==============================================================================
MouseGate::Claim::Claim (MouseGate& g, MouseTask t, int l)
    : gate (g)
    , task (t)
    , lane (l)
{
}

MouseGate::Claim::~Claim()
{
    // Dropping the pointer that Take returned is what ends the task.
    gate.GiveBack (*this);
}

bool MouseGate::Claim::Post (std::function<void()> job)
{
    return gate.work.PostInLane (lane, std::move (job));
}
} // namespace zov
