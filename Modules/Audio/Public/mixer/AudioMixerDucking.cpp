/*
 * Computes a compressor gain from a detected level and applies it to interleaved audio. Each frame
 * feeds an envelope of signal power; every eighth frame the envelope is turned into a target gain,
 * which the frames in between approach in equal steps. Envelope, gain, step and frame counter live
 * in the state, so consecutive blocks join without a jump.
 */
#include "Modules/Audio/Public/mixer/AudioMixerDucking.h"

#include <algorithm>
#include <cmath>

namespace audio
{
namespace mixer
{
void DuckingSetParameter(DuckingState& state, int index, float value)
{
    if (index < 0 || index >= kDuckParameterCount)
        return;
    state.parameters[index] = value;
}

namespace
{
// After `product` updates the remaining distance has shrunk to about 1%. A time of 0 gives 1,
// which follows the level at once.
float Coefficient(float seconds, int channels, int rate)
{
    float product = static_cast<float>(channels) * seconds * static_cast<float>(rate);
    if (product <= 0.0f)
        return 1.0f;
    return 1.0f - std::pow(0.00999999f, 1.0f / product);
}
} // namespace

void DuckingProcess(DuckingState& state, const float* in, float* out, const float* sidechain, unsigned int frames,
                    int channels, int rate)
{
    const float* p = state.parameters;
    float attack = Coefficient(p[kDuckAttackTime], channels, rate);
    float release = Coefficient(p[kDuckReleaseTime], channels, rate);
    float makeUp = std::pow(10.0f, 0.05f * p[kDuckMakeUpGain]);
    float inverseThreshold = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    float kneeStart = std::pow(10.0f, -0.1f * p[kDuckKnee]);
    // Halved because x is a power while the gain is an amplitude: ratio 2 gives -0.25, so a level
    // 10 dB over the threshold (x = 10) gets gain 0.562, or -5 dB.
    float power = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    float kneeFactor = 0.025f * power / (p[kDuckKnee] > 0.0f ? p[kDuckKnee] : 1.0f);
    float mix = p[kDuckSidechainMix];
    for (unsigned int f = 0; f < frames; ++f)
    {
        const float* frameIn = in + static_cast<size_t>(f) * static_cast<size_t>(channels);
        float level = 1e-11f;
        for (int c = 0; c < channels; ++c)
        {
            float source = frameIn[c];
            float side =
                sidechain != nullptr
                    ? sidechain[static_cast<size_t>(f) * static_cast<size_t>(channels) + static_cast<size_t>(c)]
                    : source;
            float v = source + (side - source) * mix;
            level = std::max(level, v * v);
        }
        state.envelope += (level - state.envelope) * (level > state.envelope ? attack : release) + 1e-16f;
        if ((state.frameCounter++ & 7u) == 0)
        {
            float x = state.envelope * inverseThreshold;
            float target;
            if (x < kneeStart)
                target = makeUp;
            else if (x >= 1.0f / kneeStart)
                target = makeUp * std::pow(x, power);
            else
            {
                // Here y runs from 0 to twice the knee, and the curve meets both neighbours: with
                // knee 10 and ratio 2, y = 20 gives 10^-0.25, the value of the power branch at x =
                // 10.
                float y = 10.0f * std::log10(x) + p[kDuckKnee];
                target = makeUp * std::pow(10.0f, kneeFactor * y * y);
            }
            // An eighth per frame reaches the target just when the next one is computed.
            state.gainStep = (target - state.gain) * 0.125f;
        }
        state.gain += state.gainStep;
        float* frameOut = out + static_cast<size_t>(f) * static_cast<size_t>(channels);
        for (int c = 0; c < channels; ++c)
            frameOut[c] = frameIn[c] * state.gain;
    }
}
} // namespace mixer
} // namespace audio
