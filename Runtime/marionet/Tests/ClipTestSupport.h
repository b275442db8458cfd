#pragma once
// Builds clips for the clip tests and benchmarks: streams of key frames,
// dense frames and constant values in a chained allocator.
//
//   clip_test_support::StreamBuilder stream;
//   stream.Frame(0.0f, {{0, 0, 0, 1, 2}});        // curve 0: 1·d + 2 from t = 0
//   stream.Close();                               // the +infinity frame
//   marionet::animation::Clip* clip = clip_test_support::MakeClip(allocator, stream, 2, dense, {...});
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/marionet/animation/Clip.h"

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

namespace clip_test_support
{
struct Key
{
    uint32_t curve;
    float c0, c1, c2, c3;
};

class StreamBuilder
{
public:
    void Frame(float time, std::initializer_list<Key> keys) { Frame(time, std::vector<Key>(keys)); }
    void Frame(float time, const std::vector<Key>& keys)
    {
        PushFloat(time);
        m_Words.push_back(uint32_t(keys.size()));
        for (const Key& key : keys)
        {
            m_Words.push_back(key.curve);
            PushFloat(key.c0);
            PushFloat(key.c1);
            PushFloat(key.c2);
            PushFloat(key.c3);
        }
    }
    // The closing frame at +infinity, with one key as every frame has.
    void Close() { Frame(__builtin_inff(), {{0, 0, 0, 0, 0}}); }
    std::vector<uint32_t>& Words() { return m_Words; }

private:
    void PushFloat(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        m_Words.push_back(word);
    }
    std::vector<uint32_t> m_Words;
};

// The stream of a set of curves: at each key, the cubic of its segment (the
// curve's own polynomial), and after the last key the last value held.
inline std::vector<uint32_t> StreamFromCurves(std::vector<AnimationCurve>& curves)
{
    std::map<float, std::vector<Key>> frames;
    for (uint32_t index = 0; index < curves.size(); ++index)
    {
        AnimationCurve& curve = curves[index];
        const int keyCount = curve.GetKeyCount();
        for (int k = 0; k + 1 < keyCount; ++k)
        {
            AnimationCurve::Cache cache;
            curve.CalculateCacheData(cache, k, k + 1, 0.0f);
            frames[curve.GetKey(k).time].push_back(
                {index, cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]});
        }
        if (keyCount > 0)
            frames[curve.GetKey(keyCount - 1).time].push_back({index, 0, 0, 0, curve.GetKey(keyCount - 1).value});
    }
    StreamBuilder stream;
    for (auto& frame : frames)
        stream.Frame(frame.first, frame.second);
    stream.Close();
    return stream.Words();
}

struct DenseSource
{
    int32_t frameCount = 0;
    uint32_t curveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    std::vector<float> samples;
};

inline marionet::animation::Clip* MakeClip(marionet::memory::Allocator& allocator, const std::vector<uint32_t>& stream,
                                           uint32_t streamedCurves, const DenseSource& dense,
                                           const std::vector<float>& constants)
{
    using namespace marionet::animation;
    Clip* clip = marionet::memory::New<Clip>(allocator);
    clip->m_StreamedClip.curveCount = streamedCurves;
    clip->m_StreamedClip.dataSize = uint32_t(stream.size());
    uint32_t* words = marionet::memory::AllocateArray<uint32_t>(allocator, stream.size());
    if (!stream.empty())
        std::memcpy(words, stream.data(), stream.size() * 4);
    clip->m_StreamedClip.data.Reset(words);
    clip->m_DenseClip.m_FrameCount = dense.frameCount;
    clip->m_DenseClip.m_CurveCount = dense.curveCount;
    clip->m_DenseClip.m_SampleRate = dense.sampleRate;
    clip->m_DenseClip.m_BeginTime = dense.beginTime;
    clip->m_DenseClip.m_SampleArraySize = uint32_t(dense.samples.size());
    float* samples = marionet::memory::AllocateArray<float>(allocator, dense.samples.size());
    if (!dense.samples.empty())
        std::memcpy(samples, dense.samples.data(), dense.samples.size() * 4);
    clip->m_DenseClip.m_SampleArray.Reset(samples);
    clip->m_ConstantClip.dataSize = uint32_t(constants.size());
    float* values = marionet::memory::AllocateArray<float>(allocator, constants.size());
    if (!constants.empty())
        std::memcpy(values, constants.data(), constants.size() * 4);
    clip->m_ConstantClip.data.Reset(values);
    return clip;
}
} // namespace clip_test_support
