#pragma once
// The mixer's ducking effect ("Duck Volume"): a compressor whose level is
// detected from a sidechain signal (mixed with the source by "Sidechain Mix")
// and whose gain follows a soft-knee curve above the threshold.
//
//   audio::mixer::DuckingState state;                     // the defaults
//   state.parameters[audio::mixer::kDuckRatio] = 4.0f;
//   audio::mixer::DuckingProcess(state, in, out, sidechain, frames, channels, rate);
//
// Threading: one state is processed by the kit's mixer thread; parameters are
// set where the kit is called from.
namespace audio
{
namespace mixer
{
enum DuckingParameter
{
    kDuckThreshold = 0,
    kDuckRatio = 1,
    kDuckAttackTime = 2,
    kDuckReleaseTime = 3,
    kDuckMakeUpGain = 4,
    kDuckKnee = 5,
    kDuckSidechainMix = 6,
    kDuckParameterCount = 7
};

struct DuckingState
{
    float envelope = 0.0f;
    float gain = 0.0f;
    float gainStep = 0.0f;
    float parameters[kDuckParameterCount] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
    unsigned int frameCounter = 0;
};

// Ignores an index of 7 or more.
void DuckingSetParameter(DuckingState& state, int index, float value);
// `sidechain` may be null (detects from the source alone).
void DuckingProcess(DuckingState& state, const float* in, float* out, const float* sidechain, unsigned int frames,
                    int channels, int rate);
} // namespace mixer
} // namespace audio
