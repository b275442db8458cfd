#pragma once
// The curve part of a muscle clip and its sampling: streamed (key-framed,
// cached) curves, then uniformly baked dense curves, then constant curves.
//
//   marionet::animation::ClipMemory* memory = CreateClipMemory(clip, GetClipCurveCount(clip), allocator);
//   marionet::animation::ClipOutput* output = CreateClipOutput(clip, allocator);
//   marionet::animation::ClipInput input;
//   input.m_Time = 0.25f;
//   EvaluateClip(clip, input, *memory, *output);        // one float per curve
//   DestroyClipOutput(output, allocator);
//   DestroyClipMemory(memory, allocator);
//
// A clip is a read-only blob shared by any number of threads; its memory and
// output belong to one playable and are used on one thread at a time.
// Evaluation never allocates. Check a clip read from outside data with
// IsClipValid before sampling it: the samplers trust a valid clip's counts.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

namespace marionet
{
namespace animation
{
// Key frames in time order: [time, key count n, n × (curve index, c0, c1, c2,
// c3)], closed by a frame at a time no sample reaches (+infinity).
struct StreamedClip
{
    uint32_t dataSize = 0; // 32-bit words in data
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The sampler's cache: per curve the active segment (frame time, c0..c3), as
// five runs of m_CurveCount floats (all frame times, then all c0, ...), so the
// sampling loop reads each coefficient contiguously across curves.
struct StreamedClipMemory
{
    float* m_SegmentCache = nullptr;
    int32_t m_CurveCount = 0;
    float m_LastTime = -__builtin_inff();
    int32_t m_ReadPosition = 0; // byte offset of the first frame not applied
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArraySize = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ConstantClip
{
    uint32_t dataSize = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ClipInput
{
    float m_Time = 0.0f;
};

struct ClipMemory
{
    StreamedClipMemory m_StreamedClipCache;
    uint32_t m_ConstantClipValueCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
};

// Streamed curves.
void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator);
// A fresh, unread memory of the source's curve count.
void CloneStreamedClipMemory(const StreamedClipMemory& source, StreamedClipMemory& target,
                             memory::Allocator& allocator);
void DestroyStreamedClipMemory(StreamedClipMemory& memory, memory::Allocator& allocator);
void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time);
void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output);
// Eight-lane streamed sampling where the processor has it (on at start); true
// when it is in use after the call. The results are the same either way.
bool SetWideStreamedSampling(bool enabled);
// True when every frame lies inside the data, carries at least one key, names
// curves below curveCount, frame times do not descend, and a frame at +infinity
// closes the stream.
bool IsStreamedClipValid(const StreamedClip& clip);

// Dense curves: m_CurveCount values at time, interpolated between two frames.
void SampleClip(const DenseClip& clip, float time, float* output);
bool IsDenseClipValid(const DenseClip& clip);

uint32_t GetClipCurveCount(const Clip& clip);
bool IsClipValid(const Clip& clip);

void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output);

// valueCount limits the constant curves copied (the used-curve count of a
// clip's entry in an animation set, or its total curve count).
ClipMemory* CreateClipMemory(const Clip& clip, int32_t valueCount, memory::Allocator& allocator);
ClipMemory* CloneClipMemory(const ClipMemory& source, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);
} // namespace animation
} // namespace marionet
