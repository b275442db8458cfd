#pragma once
// An animator's recording buffer: copies of its avatar memory and controller
// memory frame by frame, unbounded or in a ring, and the frame to restore for
// a time. Nothing in the player records: the buffer stays empty until a
// capacity is set up.
//
//   AvatarPlayback playback(kMemAnimation);
//   playback.SetUpRecording(3);                          // a ring of three frames
//   playback.RecordFrame(deltaTime, avatarMemory, controllerMemory);
//   AvatarMemory* avatar; ControllerMemory* controller;
//   float at = playback.PlayFrame(0.15f, avatar, controller);   // the frame at or before 0.15 s
//
// Main thread, with its animator.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

namespace marionet
{
namespace animation
{
struct AvatarMemory;
struct ControllerMemory;
} // namespace animation
} // namespace marionet

struct AvatarFrame
{
    marionet::animation::AvatarMemory* m_AvatarMemory = nullptr;
    marionet::animation::ControllerMemory* m_ControllerMemory = nullptr;
    float m_Time = 0.0f;
};

class AvatarPlayback
{
public:
    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // 0 or below: frames are appended without bound; n >= 1: a ring of n empty slots.
    void SetUpRecording(int32_t frameCapacity);
    void RecordFrame(float elapsedTime, const marionet::animation::AvatarMemory* avatar,
                     const marionet::animation::ControllerMemory* controller);
    // The frame to restore for `time`, its memories (not copies) and its time; 0 when nothing was recorded.
    float PlayFrame(float time, marionet::animation::AvatarMemory*& avatar,
                    marionet::animation::ControllerMemory*& controller);
    float CursorTime() const;
    float StopTime() const;
    // Frees every copy; the indices keep their values.
    void Clear();

    int32_t GetFrameCapacity() const { return m_FrameCapacity; }
    int32_t GetFirstFrame() const { return m_FirstFrame; }
    int32_t GetLastFrame() const { return m_LastFrame; }
    int32_t GetCursor() const { return m_Cursor; }
    const dynamic_array<AvatarFrame>& GetFrames() const { return m_Frames; }

private:
    bool IsRing() const { return m_FrameCapacity >= 1; }
    int32_t Next(int32_t index) const { return IsRing() ? (index + 1) % m_FrameCapacity : index + 1; }
    void FreeFrame(AvatarFrame& frame);

    MemLabelId m_Label;
    dynamic_array<AvatarFrame> m_Frames;
    int32_t m_FrameCapacity = -1;
    int32_t m_FirstFrame = -1;
    int32_t m_LastFrame = -1;
    int32_t m_Cursor = -1;
};
