/*
 * Keeps deep copies of an animator's avatar and controller memory, each stamped with a time, and
 * finds the one to restore for a requested time. SetUpRecording must come first, as it chooses
 * between a growing list and a ring of fixed slots. RecordFrame and PlayFrame share a cursor:
 * recording advances it and adds to the time of the frame it stood on, while playing moves it to
 * the frame chosen. The buffer owns the copies throughout, including those PlayFrame hands out.
 */
#include "Runtime/Animation/AvatarPlayback.h"

// The transfer headers first: the blob writer needs their serialization traits.
#include "Runtime/marionet/animation/AvatarTransfer.h"
#include "Runtime/marionet/animation/ControllerTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Label(label), m_Frames(label) {}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::SetUpRecording(int32_t frameCapacity)
{
    Clear();
    m_Frames.clear();
    // Three states share this field: -1 until set up, which blocks recording, 0 for unbounded, and
    // n for a ring of n slots.
    m_FrameCapacity = frameCapacity < 1 ? 0 : frameCapacity;
    m_FirstFrame = m_LastFrame = m_Cursor = -1;
    if (IsRing())
        m_Frames.resize_initialized(size_t(m_FrameCapacity));
}

void AvatarPlayback::FreeFrame(AvatarFrame& frame)
{
    if (frame.m_AvatarMemory != nullptr)
        ORRERY_FREE(m_Label, frame.m_AvatarMemory);
    if (frame.m_ControllerMemory != nullptr)
        ORRERY_FREE(m_Label, frame.m_ControllerMemory);
    // Emptying the slot keeps a later Clear from freeing the same copies again.
    frame = AvatarFrame();
}

void AvatarPlayback::RecordFrame(float elapsedTime, const marionet::animation::AvatarMemory* avatar,
                                 const marionet::animation::ControllerMemory* controller)
{
    if (m_FrameCapacity == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    AvatarFrame frame;
    // The first frame is at 0 whatever elapsedTime says; steps of 0.1 then give 0.1 and 0.2.
    frame.m_Time = m_FirstFrame == -1 ? 0.0f : m_Frames[size_t(m_Cursor)].m_Time + elapsedTime;
    size_t size = 0;
    // A copy that fails for lack of memory stays null: nothing to restore.
    if (avatar != nullptr)
        frame.m_AvatarMemory = CopyBlob(*const_cast<marionet::animation::AvatarMemory*>(avatar), m_Label, size);
    if (controller != nullptr)
        frame.m_ControllerMemory =
            CopyBlob(*const_cast<marionet::animation::ControllerMemory*>(controller), m_Label, size);
    m_Cursor = Next(m_Cursor);
    // The first index moves on the very first frame, from -1 to 0, and whenever the ring
    // overwrites its oldest frame. In a ring of three the fourth frame lands in slot 0, so the
    // oldest becomes slot 1.
    if (m_FirstFrame == -1 || m_FirstFrame == m_Cursor)
        m_FirstFrame = Next(m_FirstFrame);
    m_LastFrame = m_Cursor;
    if (IsRing())
    {
        // The slot may hold the oldest frame's copies, which would leak if simply overwritten.
        FreeFrame(m_Frames[size_t(m_Cursor)]);
        m_Frames[size_t(m_Cursor)] = frame;
    }
    else
        m_Frames.push_back(frame);
}

float AvatarPlayback::PlayFrame(float time, marionet::animation::AvatarMemory*& avatar,
                                marionet::animation::ControllerMemory*& controller)
{
    // Both pointers are left as the caller set them when nothing was recorded.
    if (m_FirstFrame == -1)
        return 0.0f;
    const int32_t end = Next(m_LastFrame);
    int32_t chosen = m_LastFrame;
    int32_t previous = -1;
    // The end is tested after a frame is visited. In a full ring with first 1 and last 0, end is 1
    // as well, and a test up front would visit nothing.
    for (int32_t i = m_FirstFrame;; i = Next(i))
    {
        if (m_Frames[size_t(i)].m_Time > time)
        {
            // The search stops at the first later frame and takes the one before it: for 0.15
            // among 0, 0.1 and 0.2 that is 0.1. A time before the first frame gets the first, a
            // time past the last gets the last.
            chosen = previous == -1 ? i : previous;
            break;
        }
        previous = i;
        if (Next(i) == end)
            break;
    }
    m_Cursor = chosen;
    AvatarFrame& frame = m_Frames[size_t(chosen)];
    avatar = frame.m_AvatarMemory;
    controller = frame.m_ControllerMemory;
    // The controller rebuilds its playables from the restored state.
    if (controller != nullptr)
        for (uint32_t s = 0; s < controller->m_StateMachineCount; ++s)
            if (!controller->m_StateMachineMemory[s].IsNull())
                controller->m_StateMachineMemory[s]->m_ResetPlayableGraph = true;
    return frame.m_Time;
}

float AvatarPlayback::CursorTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_Cursor)].m_Time;
}

float AvatarPlayback::StopTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_LastFrame)].m_Time;
}

void AvatarPlayback::Clear()
{
    for (AvatarFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
}
