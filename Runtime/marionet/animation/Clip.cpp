/*
 * Turns a clip and a time into one float per curve, written as streamed curves first, then dense,
 * then constant. Streamed sampling keeps state: SeekClip reads key frames forward into a per-curve
 * segment cache, and SampleSegments evaluates the cached cubics at the requested time. Dense
 * sampling keeps none and interpolates between two stored frames, while constants are copied. The
 * validity checks establish the counts and pointers that the samplers use, so they come before
 * sampling. Clip memory must be created for the clip before evaluation and be released through the
 * allocator that made it.
 */
#include "Runtime/marionet/animation/Clip.h"
#include "Runtime/marionet/math/Simd.h"

#include <atomic>
#include <cmath>
#include <cstring>

#if MARIONET_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// The wide path needs the compiler's per-function target attribute and its processor query, so it
// is limited to GNU-compatible x86-64 builds.
#define MARIONET_WIDE_SAMPLING 1
#endif

namespace marionet
{
namespace animation
{
namespace
{
// Sizes in 32-bit words: a frame with 3 keys takes 2 + 3 * 5 = 17 words, or 68 bytes.
constexpr int32_t kFrameHeaderWords = 2;
constexpr int32_t kKeyWords = 5;
constexpr int32_t kSegmentFloats = 5;

float WordAsFloat(uint32_t word)
{
    float value;
    // Copies the bits as they are; a cast would convert the integer's value, and a pointer cast
    // would break the aliasing rules.
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

float* AllocateZeroedCache(int32_t curveCount, memory::Allocator& allocator)
{
    // Zero curves and a failed allocation both give null, which the callers turn into a curve
    // count of 0.
    if (curveCount <= 0)
        return nullptr;
    const size_t bytes = size_t(curveCount) * kSegmentFloats * sizeof(float);
    float* cache = static_cast<float*>(allocator.Allocate(bytes, 4));
    // With all coefficients zero, a curve that no key has reached yet samples as 0 at a finite
    // time.
    if (cache != nullptr)
        std::memset(cache, 0, bytes);
    return cache;
}

void ResetStreamedMemory(StreamedClipMemory& memory)
{
    // Any finite time is later than -infinity, so the next seek reads forward from the first
    // frame.
    memory.m_LastTime = -__builtin_inff();
    memory.m_ReadPosition = 0;
}
} // namespace

void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator)
{
    memory.m_CurveCount = int32_t(clip.curveCount);
    memory.m_SegmentCache = AllocateZeroedCache(memory.m_CurveCount, allocator);
    // The count has to match the cache: at 0 the seek skips every key and the sampling loops do
    // not run, so the null pointer is never read or written.
    if (memory.m_SegmentCache == nullptr)
        memory.m_CurveCount = 0;
    ResetStreamedMemory(memory);
}

void CloneStreamedClipMemory(const StreamedClipMemory& source, StreamedClipMemory& target, memory::Allocator& allocator)
{
    target.m_CurveCount = source.m_CurveCount;
    target.m_SegmentCache = AllocateZeroedCache(target.m_CurveCount, allocator);
    if (target.m_SegmentCache == nullptr)
        target.m_CurveCount = 0;
    // The clone's cache is zeroed and not copied, so it must start unread even when the source is
    // in the middle of the clip.
    ResetStreamedMemory(target);
}

void DestroyStreamedClipMemory(StreamedClipMemory& memory, memory::Allocator& allocator)
{
    if (memory.m_SegmentCache != nullptr)
        allocator.Deallocate(memory.m_SegmentCache);
    // Clearing both fields lets a second call find nothing to free.
    memory.m_SegmentCache = nullptr;
    memory.m_CurveCount = 0;
}

// Applies each frame at or before time to the cache, so later keys of a curve replace earlier
// ones. With frames at 0, 1, 2 and +infinity, seeking 1.5 applies the first two and stops in front
// of 2. Seeking 0.5 afterwards starts over and applies the first.
void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time)
{
    if (time == memory.m_LastTime)
        return;
    // The stream can only be walked forward, so going back means replaying it from the start.
    if (memory.m_LastTime > time)
        ResetStreamedMemory(memory);

    const uint32_t* words = clip.data.Get();
    const int64_t wordCount = clip.dataSize;
    // The cache's own count bounds the writes, whatever the stream names.
    const uint32_t curveCount = uint32_t(memory.m_CurveCount);
    float* cache = memory.m_SegmentCache;
    int64_t word = memory.m_ReadPosition / 4;
    // Bounded by the word count too: a stream without its closing frame stops at its end.
    while (word + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = WordAsFloat(words[word]);
        // Written as a negation so that a NaN on either side also ends the walk.
        if (!(frameTime <= time))
            break;
        const int32_t keyCount = int32_t(words[word + 1]);
        // Computed in 64 bits so that a huge key count cannot wrap and pass the bound.
        if (keyCount < 0 || word + kFrameHeaderWords + int64_t(keyCount) * kKeyWords > wordCount)
            break;
        const uint32_t* key = words + word + kFrameHeaderWords;
        for (int32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            const uint32_t curve = key[0];
            if (curve >= curveCount)
                continue;
            const size_t stride = curveCount;
            // Each coefficient has its own run across the curves. With 10 curves, curve 2 keeps
            // its frame time at index 2, c0 at 12, c1 at 22, c2 at 32 and c3 at 42.
            float* segment = cache + curve;
            segment[0] = frameTime;
            for (int c = 1; c < kSegmentFloats; ++c)
                segment[size_t(c) * stride] = WordAsFloat(key[c]);
        }
        word += kFrameHeaderWords + int64_t(keyCount) * kKeyWords;
    }
    memory.m_LastTime = time;
    // Points at the first frame not applied, where the next forward seek resumes.
    memory.m_ReadPosition = int32_t(word * 4);
}

namespace
{
// Relaxed access is enough: the flag guards no other data, and both paths compute the same values.
std::atomic<bool> g_WideSampling{true};

#if MARIONET_WIDE_SAMPLING
bool WideSamplingSupported()
{
    // The processor is queried once, on first use; C++ makes this initialisation run once even
    // with several threads.
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
    return supported;
}

// Eight curves a step in eight-lane registers: the same single-precision
// operations in the same order as the four-lane form; returns the curves done.
__attribute__((target("avx"))) int32_t SampleSegmentsWide(int32_t count, const float* __restrict times,
                                                          const float* __restrict c0, const float* __restrict c1,
                                                          const float* __restrict c2, const float* __restrict c3,
                                                          float time, float* __restrict out)
{
    const __m256 at = _mm256_set1_ps(time);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // Time since the start of each curve's own segment. The loads are unaligned because the
        // cache is allocated with 4-byte alignment.
        const __m256 d = _mm256_sub_ps(at, _mm256_loadu_ps(times + i));
        // A separate multiply and add, not a fused one, which rounds once and could differ from
        // the narrower paths.
        __m256 value = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(c0 + i), d), _mm256_loadu_ps(c1 + i));
        value = _mm256_add_ps(_mm256_mul_ps(value, d), _mm256_loadu_ps(c2 + i));
        value = _mm256_add_ps(_mm256_mul_ps(value, d), _mm256_loadu_ps(c3 + i));
        _mm256_storeu_ps(out + i, value);
    }
    // A remainder below eight is left to the caller: 13 curves return 8.
    return i;
}
#else
bool WideSamplingSupported()
{
    return false;
}
#endif

// The cubic of each cached segment at time, in Horner form in single precision,
// in exactly this order. No dependence between curves, and each run is read
// contiguously: eight lanes at a time where the processor has them, then four,
// then one.
void SampleSegments(int32_t count, const float* __restrict times, const float* __restrict c0,
                    const float* __restrict c1, const float* __restrict c2, const float* __restrict c3, float time,
                    float* __restrict out)
{
    // Shared by all widths, so each continues where the last stopped. With 15 curves the wide path
    // takes 0 to 7, one group of four takes 8 to 11 and the scalar loop takes 12 to 14.
    int32_t i = 0;
#if MARIONET_WIDE_SAMPLING
    if (count >= 8 && g_WideSampling.load(std::memory_order_relaxed) && WideSamplingSupported())
        i = SampleSegmentsWide(count, times, c0, c1, c2, c3, time, out);
#endif
#if MARIONET_SSE2
    const __m128 at = _mm_set1_ps(time);
    const auto four = [&](int32_t j)
    {
        const __m128 d = _mm_sub_ps(at, _mm_loadu_ps(times + j));
        __m128 value = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(c0 + j), d), _mm_loadu_ps(c1 + j));
        value = _mm_add_ps(_mm_mul_ps(value, d), _mm_loadu_ps(c2 + j));
        value = _mm_add_ps(_mm_mul_ps(value, d), _mm_loadu_ps(c3 + j));
        _mm_storeu_ps(out + j, value);
    };
    for (; i + 8 <= count; i += 8)
    {
        four(i);
        four(i + 4);
    }
    // Fewer than eight curves remain here, so at most one group of four fits.
    if (i + 4 <= count)
    {
        four(i);
        i += 4;
    }
#endif
    for (; i < count; ++i)
    {
        const float d = time - times[i];
        // With coefficients 1, 2, 3, 4 and d = 2 this gives ((1 * 2 + 2) * 2 + 3) * 2 + 4 = 26.
        out[i] = ((c0[i] * d + c1[i]) * d + c2[i]) * d + c3[i];
    }
}
} // namespace

bool SetWideStreamedSampling(bool enabled)
{
    g_WideSampling.store(enabled, std::memory_order_relaxed);
    return enabled && WideSamplingSupported();
}

void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output)
{
    // Most samples move forward inside the cached segments: the next frame still
    // lies ahead, so the seek would only note the time.
    if (time != memory.m_LastTime)
    {
        const int64_t next = memory.m_ReadPosition / 4;
        // The short way needs time not to run backwards, a frame header left to read, and that
        // frame not yet due. Anything else goes through SeekClip.
        if (!(memory.m_LastTime > time) && next + kFrameHeaderWords <= int64_t(clip.dataSize) &&
            !(WordAsFloat(clip.data.Get()[next]) <= time))
        {
            memory.m_LastTime = time;
            memory.m_ReadPosition = int32_t(next * 4);
        }
        else
            SeekClip(clip, memory, time);
    }
    const int32_t count = memory.m_CurveCount;
    const float* times = memory.m_SegmentCache;
    // The five pointers follow the run order that SeekClip writes: frame times, then c0 to c3.
    SampleSegments(count, times, times + count, times + 2 * size_t(count), times + 3 * size_t(count),
                   times + 4 * size_t(count), time, output);
}

bool IsStreamedClipValid(const StreamedClip& clip)
{
    if (clip.dataSize != 0 && clip.data.IsNull())
        return false;
    // With data but no curves the walk still runs, and passes only if the stream opens with its
    // closing frame, since any key index would be out of range.
    if (clip.curveCount == 0 && clip.dataSize == 0)
        return true;
    const uint32_t* words = clip.data.Get();
    const int64_t wordCount = clip.dataSize;
    // Each streamed curve has keys of its own (one-key curves are constant), so
    // a curve count the stream cannot hold is damage, not a reason to allocate.
    if (int64_t(clip.curveCount) * kKeyWords > wordCount)
        return false;
    int64_t word = 0;
    float previous = -__builtin_inff();
    while (word + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = WordAsFloat(words[word]);
        // Equal neighbouring times are accepted. NaN needs its own test because it would pass the
        // comparison.
        if (std::isnan(frameTime) || frameTime < previous)
            return false;
        // Tested before the key count, so the closing frame may carry any count, zero included.
        if (frameTime == __builtin_inff())
            return true; // the closing frame; anything behind it is never read
        const int32_t keyCount = int32_t(words[word + 1]);
        if (keyCount < 1 || word + kFrameHeaderWords + int64_t(keyCount) * kKeyWords > wordCount)
            return false;
        for (int32_t k = 0; k < keyCount; ++k)
            if (words[word + kFrameHeaderWords + int64_t(k) * kKeyWords] >= clip.curveCount)
                return false;
        previous = frameTime;
        word += kFrameHeaderWords + int64_t(keyCount) * kKeyWords;
    }
    return false; // no closing frame
}

namespace
{
// Finds the two frames around time and the fraction between them. With begin time 0, rate 30 and
// 10 frames, time 0.25 gives t = 7.5, so frames 7 and 8 with factor 0.5. Time 1 gives t = 30, and
// both indices clamp to frame 9.
void PrepareBlendValues(const DenseClip& clip, float time, const float*& left, const float*& right, float& factor)
{
    const float t = (time - clip.m_BeginTime) * clip.m_SampleRate;
    float integral;
    factor = std::modf(t, &integral);
    // Out-of-range times clamp to the ends before the conversion, which C++
    // leaves undefined outside int's range.
    const float clamped =
        integral < -2147483520.0f ? -2147483520.0f : (integral > 2147483520.0f ? 2147483520.0f : integral);
    const int32_t frame = std::isnan(clamped) ? 0 : int32_t(clamped);
    const int32_t last = clip.m_FrameCount - 1;
    int32_t leftIndex = frame > 0 ? frame : 0;
    leftIndex = leftIndex < last ? leftIndex : last;
    int32_t rightIndex = frame < 2147483647 ? frame + 1 : frame;
    rightIndex = rightIndex > 0 ? rightIndex : 0;
    rightIndex = rightIndex < last ? rightIndex : last;
    // Samples are stored frame by frame, so with 20 curves frame 7 starts at index 140.
    left = clip.m_SampleArray.Get() + size_t(leftIndex) * clip.m_CurveCount;
    right = clip.m_SampleArray.Get() + size_t(rightIndex) * clip.m_CurveCount;
    // A NaN time has already chosen frame 0 as the left one; a zero factor then returns its values
    // unchanged.
    if (std::isnan(factor))
        factor = 0.0f;
}
} // namespace

void SampleClip(const DenseClip& clip, float time, float* output)
{
    const float* left;
    const float* right;
    float factor;
    PrepareBlendValues(clip, time, left, right, factor);
    const uint32_t count = clip.m_CurveCount;
    uint32_t i = 0;
#if MARIONET_SSE2
    // Four curves at a time; the same operations as the scalar tail, so the same results.
    const __m128 factors = _mm_set1_ps(factor);
    for (; i + 4 <= count; i += 4)
    {
        // Unaligned access is needed since output may start at any float, for example after 5
        // streamed curves.
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        _mm_storeu_ps(output + i, _mm_add_ps(l, _mm_mul_ps(factors, _mm_sub_ps(r, l))));
    }
#endif
    for (; i < count; ++i)
        output[i] = left[i] + factor * (right[i] - left[i]);
}

bool IsDenseClipValid(const DenseClip& clip)
{
    if (clip.m_CurveCount == 0)
        return true;
    // Without a frame the last index would be -1 and the sampler would read before the array.
    if (clip.m_FrameCount < 1)
        return false;
    // Multiplied in 64 bits: 65536 frames of 65536 curves would wrap to 0 in 32 bits and match an
    // empty array.
    if (uint64_t(uint32_t(clip.m_FrameCount)) * clip.m_CurveCount != clip.m_SampleArraySize)
        return false;
    return !clip.m_SampleArray.IsNull();
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}

bool IsClipValid(const Clip& clip)
{
    if (clip.m_ConstantClip.dataSize != 0 && clip.m_ConstantClip.data.IsNull())
        return false;
    return IsStreamedClipValid(clip.m_StreamedClip) && IsDenseClipValid(clip.m_DenseClip);
}

// The output must have room for the streamed and dense counts plus the constant count held in
// memory, and memory must have been created for this clip.
void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    if (clip.m_StreamedClip.curveCount != 0)
    {
        SampleClip(clip.m_StreamedClip, memory.m_StreamedClipCache, input.m_Time, out);
        // Advances by the clip's count, not the cache's, so that the dense curves keep their place
        // even if the cache holds none.
        out += clip.m_StreamedClip.curveCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        SampleClip(clip.m_DenseClip, input.m_Time, out);
        out += clip.m_DenseClip.m_CurveCount;
    }
    // Uses the count clamped at creation, so a smaller valueCount ends the copy early.
    if (memory.m_ConstantClipValueCount != 0)
        std::memcpy(out, clip.m_ConstantClip.data.Get(), memory.m_ConstantClipValueCount * sizeof(float));
}

ClipMemory* CreateClipMemory(const Clip& clip, int32_t valueCount, memory::Allocator& allocator)
{
    ClipMemory* memory = memory::New<ClipMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    // The count left for constant curves, clamped to [0, constant curves]: it
    // must not wrap below the streamed and dense counts.
    const int64_t left =
        int64_t(valueCount) - int64_t(clip.m_StreamedClip.curveCount) - int64_t(clip.m_DenseClip.m_CurveCount);
    const int64_t constants = clip.m_ConstantClip.dataSize;
    // With 10 streamed, 5 dense and 8 constant curves, a valueCount of 18 leaves 3, 12 leaves 0
    // and 40 leaves 8.
    memory->m_ConstantClipValueCount = uint32_t(left < 0 ? 0 : (left > constants ? constants : left));
    CreateStreamedClipMemory(clip.m_StreamedClip, memory->m_StreamedClipCache, allocator);
    return memory;
}

ClipMemory* CloneClipMemory(const ClipMemory& source, memory::Allocator& allocator)
{
    ClipMemory* memory = memory::New<ClipMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_ConstantClipValueCount = source.m_ConstantClipValueCount;
    CloneStreamedClipMemory(source.m_StreamedClipCache, memory->m_StreamedClipCache, allocator);
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The cache goes first, because its pointer lives inside the memory deleted next.
    DestroyStreamedClipMemory(memory->m_StreamedClipCache, allocator);
    memory::Delete(allocator, memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    return CreateClipOutput(int32_t(GetClipCurveCount(clip)), allocator);
}

ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator)
{
    ClipOutput* output = memory::New<ClipOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    // With no values the output object still exists, holding a null array that DestroyClipOutput
    // accepts.
    output->m_Values = valueCount > 0 ? memory::AllocateArray<float>(allocator, size_t(valueCount), 16) : nullptr;
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (output->m_Values != nullptr)
        allocator.Deallocate(output->m_Values);
    memory::Delete(allocator, output);
}
} // namespace animation
} // namespace marionet
