/*
 * Turns a built-in effect type into a set of plain callbacks around one heap-allocated state
 * object. DescribeBuiltinEffect fills a description from the kEffects table, and the create
 * callback finds its row again by name and hangs the matching state on the unit's plugindata.
 * Parameter changes are clamped to the row's range and only mark the state dirty. The next read
 * then runs Prepare once before Run, so derived values change between blocks and not inside one.
 * The states have no virtual functions: the type number in EffectState tells the read and release
 * callbacks which struct to cast to.
 */
#include "Platform/AudioKit/AudioKitEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace audiokit_detail
{
namespace
{
// Also the frame stride of the delay lines and the size of the filter histories, so ReadEffect
// must refuse wider signals.
constexpr int kEffectChannels = 8; // the kit's widest signal
constexpr float kPi = 3.14159265358979f;

// Every effect keeps its parameters, the rate it was made at and the signal
// width it was last run with.
struct EffectState
{
    // Must stay as Create set it: the casts in ReadEffect and ReleaseEffect rest on it.
    int type = 0;
    float rate = 48000.0f;
    float parameters[8] = {};
    // Starts true so that Prepare runs before the first Run. The reverb depends on this, as its
    // buffers are empty until then.
    bool dirty = true;
};

// Falls back to 48000 when the system cannot be reached or reports no rate, so the result is above
// zero and later divisions by it hold.
float SystemRate(FMOD_DSP_STATE* state)
{
    FMOD::System* system = nullptr;
    int rate = 0;
    if (state->instance != nullptr && state->instance->getSystemObject(&system) == FMOD_OK && system != nullptr)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate > 0 ? static_cast<float>(rate) : 48000.0f;
}

// A delay line per channel, read with linear interpolation.
struct DelayLines
{
    // Interleaved by frame with a fixed stride of eight channels, whatever width is running, so
    // the signal width can change between blocks without moving data.
    std::vector<float> samples;
    unsigned int length = 0;
    // Index of the frame about to be written, always below length.
    unsigned int write = 0;

    void Allocate(unsigned int frames)
    {
        // Two frames at least, since Read subtracts 2 from this unsigned length.
        length = std::max(frames, 2u);
        samples.assign(static_cast<size_t>(length) * kEffectChannels, 0.0f);
        write = 0;
    }
    // `delay` frames behind the frame about to be written.
    float Read(int channel, float delay) const
    {
        // Keeps the two interpolated frames inside one turn of the ring.
        delay = std::min(std::max(delay, 0.0f), static_cast<float>(length - 2));
        // Adding length keeps the position from going negative before the unsigned cast. With
        // length 100, write 10 and delay 20.25 the position is 89.75, so the result is a quarter
        // of frame 89 and three quarters of frame 90.
        float position = static_cast<float>(write) + static_cast<float>(length) - delay;
        unsigned int whole = static_cast<unsigned int>(position);
        float fraction = position - static_cast<float>(whole);
        float a = samples[static_cast<size_t>(whole % length) * kEffectChannels + static_cast<size_t>(channel)];
        float b = samples[static_cast<size_t>((whole + 1) % length) * kEffectChannels + static_cast<size_t>(channel)];
        return a + (b - a) * fraction;
    }
    void Write(int channel, float value)
    {
        samples[static_cast<size_t>(write) * kEffectChannels + static_cast<size_t>(channel)] = value;
    }
    // Call once per frame, after every channel has been read and written; the channels share this
    // one position.
    void Advance() { write = (write + 1) % length; }
};

// Low-pass and high-pass: a two-pole filter with resonance as its quality
// (1 is the flat 0.707 response).
struct FilterState : EffectState
{
    // Already divided by a0, which is why a0 is not kept. The starting values pass the signal
    // through unchanged.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs of each channel. Prepare leaves them alone, so the filter
    // carries on through a parameter change instead of restarting from silence.
    float x1[kEffectChannels] = {}, x2[kEffectChannels] = {}, y1[kEffectChannels] = {}, y2[kEffectChannels] = {};

    void Prepare()
    {
        // Holds the cutoff below half the rate, where the sine in alpha would reach zero. At 44100
        // Hz the limit is 21609, so the table's maximum of 22000 is lowered; at 48000 Hz it
        // passes.
        float cutoff = std::min(std::max(parameters[0], 1.0f), rate * 0.49f);
        float q = std::max(parameters[1], 1.0f) * 0.70710678f;
        float w0 = 2.0f * kPi * cutoff / rate;
        float cosine = std::cos(w0), alpha = std::sin(w0) / (2.0f * q);
        float a0 = 1.0f + alpha;
        if (type == FMOD_DSP_TYPE_LOWPASS)
        {
            // The three b values add up to 1 + a1 + a2, which gives a constant signal a gain of
            // one.
            b0 = b2 = (1.0f - cosine) * 0.5f / a0;
            b1 = (1.0f - cosine) / a0;
        }
        else
        {
            // Here the b values add up to zero, so a constant signal dies away while the highest
            // frequencies keep a gain of one.
            b0 = b2 = (1.0f + cosine) * 0.5f / a0;
            b1 = -(1.0f + cosine) / a0;
        }
        a1 = -2.0f * cosine / a0;
        a2 = (1.0f - alpha) / a0;
    }
    void Run(const float* in, float* out, unsigned int length, int channels)
    {
        for (unsigned int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
            {
                float x = in[i * channels + c];
                float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The older slot is filled before the newer one is overwritten; in the other order
                // both would hold the same sample.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                out[i * channels + c] = y;
            }
    }
};

// Echo: delay (ms, 10..5000), decay ratio, unused channel limit, dry and wet mix.
struct EchoState : EffectState
{
    DelayLines line;
    void Prepare() {}
    void Run(const float* in, float* out, unsigned int length, int channels)
    {
        // Milliseconds to frames: the default 500 ms at 48000 Hz is 24000 frames. The 5000 ms
        // limit matches the five seconds that Create allocates.
        float delay = std::min(std::max(parameters[0], 10.0f), 5000.0f) * 0.001f * rate;
        for (unsigned int i = 0; i < length; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                float x = in[i * channels + c];
                // Read comes before Write because the slot at the write position still holds the
                // oldest frame. The echo is fed back scaled by the decay, so with decay 0.5 a
                // click returns at 1, 0.5, 0.25 and so on, before the wet mix is applied.
                float echo = line.Read(c, delay);
                line.Write(c, x + echo * parameters[1]);
                out[i * channels + c] = x * parameters[3] + echo * parameters[4];
            }
            line.Advance();
        }
    }
};

// Distortion: level 0..1 bends the signal towards a square.
struct DistortionState : EffectState
{
    void Prepare() {}
    void Run(const float* in, float* out, unsigned int length, int channels)
    {
        // Stops short of 1 because the next line divides by 1 - level; at 0.999 k is about 1998.
        float level = std::min(std::max(parameters[0], 0.0f), 0.999f);
        float k = 2.0f * level / (1.0f - level);
        // The curve has no memory, so the interleaved channels are handled as one flat run. Level
        // 0.5 gives k = 2, which lifts 0.5 to 0.75 and leaves 1.0 at 1.0; level 0 changes nothing.
        for (unsigned int i = 0; i < length * static_cast<unsigned int>(channels); ++i)
            out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    }
};

// Chorus: dry mix, three tap mixes, delay (ms), rate (Hz), depth (0..1).
struct ChorusState : EffectState
{
    DelayLines line;
    // Sweep position in cycles, kept in 0..1 and shared by the channels, which therefore move
    // together.
    float phase = 0.0f;
    void Prepare() {}
    void Run(const float* in, float* out, unsigned int length, int channels)
    {
        // The sweep can double this delay. At 48000 Hz, 100 ms with full depth reaches back 9601
        // frames, which fits the 0.21 s line made in Create.
        float delay = std::min(std::max(parameters[4], 0.1f), 100.0f) * 0.001f * rate;
        float step = std::max(parameters[5], 0.0f) / rate;
        float depth = std::min(std::max(parameters[6], 0.0f), 1.0f);
        for (unsigned int i = 0; i < length; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                float x = in[i * channels + c];
                line.Write(c, x);
                float wet = 0.0f;
                for (int tap = 0; tap < 3; ++tap)
                {
                    // The taps sit a third of a cycle apart, so their swings add up to zero at any
                    // moment. With the defaults each one moves about 58 frames either side of 1920
                    // at 48000 Hz.
                    float swing = std::sin(2.0f * kPi * (phase + static_cast<float>(tap) / 3.0f));
                    // The extra frame keeps the shortest delay at 1, when full depth swings a tap
                    // all the way down.
                    wet += parameters[1 + tap] * line.Read(c, 1.0f + delay * (1.0f + depth * swing));
                }
                out[i * channels + c] = x * parameters[0] + wet;
            }
            line.Advance();
            phase += step;
            // Drops whole cycles, so the phase keeps its float precision however long the effect
            // runs.
            phase -= std::floor(phase);
        }
    }
};

// Room reverb: dry level and room level (millibels), decay time (s). Four
// parallel combs into two all-passes over the channels' sum.
struct ReverbState : EffectState
{
    // The loop lengths are unequal, so their repeats seldom fall together and ring as one pitch.
    static constexpr float kCombMs[4] = {29.7f, 37.1f, 41.1f, 43.7f};
    static constexpr float kAllPassMs[2] = {5.0f, 1.7f};
    // One mono set of buffers serves the whole signal, however many channels it has.
    std::vector<float> combs[4], allPasses[2];
    unsigned int combAt[4] = {}, allPassAt[2] = {};
    float feedback[4] = {};
    float dry = 1.0f, room = 0.0f;

    void Prepare()
    {
        for (int i = 0; i < 4; ++i)
        {
            // Sized on the first Prepare only, so later parameter changes keep the ringing tail.
            // The first comb at 48000 Hz takes 1425 + 1 frames, and the added one also keeps the
            // modulo in Run away from zero.
            if (combs[i].empty())
                combs[i].assign(static_cast<size_t>(kCombMs[i] * 0.001f * rate) + 1, 0.0f);
            float decay = std::min(std::max(parameters[2], 0.1f), 20.0f);
            // Chosen so that a loop has fallen to a thousandth, or -60 dB, once the decay time has
            // passed. For 29.7 ms and a decay of 1 s the feedback is about 0.81.
            feedback[i] = std::pow(10.0f, -3.0f * kCombMs[i] * 0.001f / decay);
        }
        for (int i = 0; i < 2; ++i)
            if (allPasses[i].empty())
                allPasses[i].assign(static_cast<size_t>(kAllPassMs[i] * 0.001f * rate) + 1, 0.0f);
        // A millibel is a hundredth of a decibel, hence the 2000: -2000 gives a gain of 0.1 and 0
        // gives 1.
        dry = std::pow(10.0f, std::min(parameters[0], 0.0f) / 2000.0f);
        // The bottom of the range is true silence, not a tiny gain. It is also the default room
        // level, so a new reverb passes just the dry signal until Room is raised.
        room = parameters[1] <= -10000.0f ? 0.0f : std::pow(10.0f, std::min(parameters[1], 0.0f) / 2000.0f);
    }
    void Run(const float* in, float* out, unsigned int length, int channels)
    {
        for (unsigned int i = 0; i < length; ++i)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += in[i * channels + c];
            // The average keeps the reverb's level independent of the channel count, which
            // ReadEffect has checked to be at least one.
            sum /= static_cast<float>(channels);
            float wet = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // The cell holds the oldest sample and is then reused for the newest, so the
                // loop's delay is exactly the buffer's size.
                float& cell = combs[k][combAt[k]];
                float delayed = cell;
                cell = sum + delayed * feedback[k];
                combAt[k] = (combAt[k] + 1) % static_cast<unsigned int>(combs[k].size());
                wet += delayed * (1.0f - feedback[k]) * 0.25f; // each comb at unit gain for a steady signal
            }
            for (int k = 0; k < 2; ++k)
            {
                float& cell = allPasses[k][allPassAt[k]];
                // All-pass step: a steady signal comes out at its own level while its timing is
                // smeared. This local out hides the output pointer, but just within this loop.
                float out = cell - wet * 0.7f;
                cell = wet + out * 0.7f;
                wet = out;
                allPassAt[k] = (allPassAt[k] + 1) % static_cast<unsigned int>(allPasses[k].size());
            }
            // The same wet sample goes to every channel, so any stereo width comes from the dry
            // signal.
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = in[i * channels + c] * dry + wet * room;
        }
    }
};
constexpr float ReverbState::kCombMs[4];
constexpr float ReverbState::kAllPassMs[2];

struct EffectKind
{
    int type;
    const char* name;
    // Entries past this count are zero-filled, and the parameter callbacks refuse their indices.
    int parameterCount;
    // The order is the index the callers pass and the index the Run and Prepare methods read, so
    // reordering a row changes the sound.
    FMOD_DSP_PARAMETERDESC parameters[8];
};

// Each parameter row starts with minimum, maximum and default. Names must differ, because
// CreateEffect searches by them. A new effect also needs its own case in the create, read and
// release switches, whose default branch takes the state for a reverb.
const EffectKind kEffects[] = {
    {FMOD_DSP_TYPE_LOWPASS,
     "Lowpass",
     2,
     {{10.0f, 22000.0f, 5000.0f, "Cutoff freq", "Hz", ""}, {1.0f, 10.0f, 1.0f, "Resonance", "", ""}}},
    {FMOD_DSP_TYPE_HIGHPASS,
     "Highpass",
     2,
     {{10.0f, 22000.0f, 5000.0f, "Cutoff freq", "Hz", ""}, {1.0f, 10.0f, 1.0f, "Resonance", "", ""}}},
    {FMOD_DSP_TYPE_ECHO,
     "Echo",
     5,
     {{10.0f, 5000.0f, 500.0f, "Delay", "ms", ""},
      {0.0f, 1.0f, 0.5f, "Decay", "", ""},
      {0.0f, 16.0f, 0.0f, "Max channels", "", ""},
      {0.0f, 1.0f, 1.0f, "Drymix", "", ""},
      {0.0f, 1.0f, 1.0f, "Wetmix", "", ""}}},
    {FMOD_DSP_TYPE_DISTORTION, "Distortion", 1, {{0.0f, 1.0f, 0.5f, "Level", "", ""}}},
    {FMOD_DSP_TYPE_CHORUS,
     "Chorus",
     7,
     {{0.0f, 1.0f, 0.5f, "Dry mix", "", ""},
      {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", ""},
      {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", ""},
      {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", ""},
      {0.1f, 100.0f, 40.0f, "Delay", "ms", ""},
      {0.0f, 20.0f, 0.8f, "Rate", "Hz", ""},
      {0.0f, 1.0f, 0.03f, "Depth", "", ""}}},
    {FMOD_DSP_TYPE_SFXREVERB,
     "SFX Reverb",
     3,
     {{-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", ""},
      {-10000.0f, 0.0f, -10000.0f, "Room", "mB", ""},
      {0.1f, 20.0f, 1.0f, "Decay Time", "s", ""}}},
};

// The result points into the constant table, so it stays valid for the whole program; null means
// the type has no row.
const EffectKind* FindKind(int type)
{
    for (const EffectKind& kind : kEffects)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

template <class State> FMOD_RESULT Create(FMOD_DSP_STATE* dsp, const EffectKind& kind)
{
    State* state = new State();
    state->type = kind.type;
    // Read once at creation; delays and filter values are worked out from this rate from then on.
    state->rate = SystemRate(dsp);
    for (int i = 0; i < kind.parameterCount; ++i)
        state->parameters[i] = kind.parameters[i].defaultval;
    // Picks out the states that own a delay line, echo and chorus. At 48000 Hz the echo gets
    // 240004 frames, enough for its longest delay plus the two that Read holds back.
    if constexpr (requires { state->line; })
        state->line.Allocate(static_cast<unsigned int>(state->rate * (kind.type == FMOD_DSP_TYPE_ECHO ? 5.0f : 0.21f)) +
                             4u);
    // The unit holds the state from here until ReleaseEffect deletes it.
    dsp->plugindata = state;
    return FMOD_OK;
}

// The callback is given no type, so it asks the unit for the name that DescribeBuiltinEffect put
// in the description and looks the type up by exact match.
FMOD_RESULT CreateEffect(FMOD_DSP_STATE* dsp)
{
    int type = 0;
    char name[32] = {};
    dsp->instance->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    for (const EffectKind& kind : kEffects)
        if (std::strcmp(kind.name, name) == 0)
            type = kind.type;
    const EffectKind* kind = FindKind(type);
    if (kind == nullptr)
        return FMOD_ERR_INTERNAL;
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS:
    case FMOD_DSP_TYPE_HIGHPASS:
        return Create<FilterState>(dsp, *kind);
    case FMOD_DSP_TYPE_ECHO:
        return Create<EchoState>(dsp, *kind);
    case FMOD_DSP_TYPE_DISTORTION:
        return Create<DistortionState>(dsp, *kind);
    case FMOD_DSP_TYPE_CHORUS:
        return Create<ChorusState>(dsp, *kind);
    default:
        return Create<ReverbState>(dsp, *kind);
    }
}

// The cast is unchecked, so State must be the struct Create built for this type. Preparing here
// and not in the setter means several changes between two blocks cost one recalculation.
template <class State> void RunAs(EffectState* base, const float* in, float* out, unsigned int length, int channels)
{
    State* state = static_cast<State*>(base);
    if (state->dirty)
    {
        state->Prepare();
        state->dirty = false;
    }
    state->Run(in, out, length, channels);
}

// The input width goes unused: both buffers are stepped by the output channel count, so the caller
// must supply the two at equal width.
FMOD_RESULT ReadEffect(FMOD_DSP_STATE* dsp, float* in, float* out, unsigned int length, int, int channels)
{
    auto* state = static_cast<EffectState*>(dsp->plugindata);
    if (state == nullptr || channels <= 0 || channels > kEffectChannels)
        return FMOD_ERR_INVALID_PARAM;
    switch (state->type)
    {
    case FMOD_DSP_TYPE_LOWPASS:
    case FMOD_DSP_TYPE_HIGHPASS:
        RunAs<FilterState>(state, in, out, length, channels);
        break;
    case FMOD_DSP_TYPE_ECHO:
        RunAs<EchoState>(state, in, out, length, channels);
        break;
    case FMOD_DSP_TYPE_DISTORTION:
        RunAs<DistortionState>(state, in, out, length, channels);
        break;
    case FMOD_DSP_TYPE_CHORUS:
        RunAs<ChorusState>(state, in, out, length, channels);
        break;
    default:
        RunAs<ReverbState>(state, in, out, length, channels);
        break;
    }
    return FMOD_OK;
}

// Out-of-range values are pulled to the nearest limit and still succeed: an echo delay of 6000 is
// stored as 5000. An unknown index is refused and leaves the state untouched.
FMOD_RESULT SetEffectParameter(FMOD_DSP_STATE* dsp, int index, float value)
{
    auto* state = static_cast<EffectState*>(dsp->plugindata);
    const EffectKind* kind = state != nullptr ? FindKind(state->type) : nullptr;
    if (kind == nullptr || index < 0 || index >= kind->parameterCount)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& range = kind->parameters[index];
    state->parameters[index] = std::min(std::max(value, range.min), range.max);
    state->dirty = true;
    return FMOD_OK;
}

// Reports the stored value, which may be the clamped one. Either output may be null; a text buffer
// must have room for 16 bytes, including the terminator.
FMOD_RESULT GetEffectParameter(FMOD_DSP_STATE* dsp, int index, float* value, char* text)
{
    auto* state = static_cast<EffectState*>(dsp->plugindata);
    const EffectKind* kind = state != nullptr ? FindKind(state->type) : nullptr;
    if (kind == nullptr || index < 0 || index >= kind->parameterCount)
        return FMOD_ERR_INVALID_PARAM;
    if (value != nullptr)
        *value = state->parameters[index];
    if (text != nullptr)
        std::snprintf(text, 16, "%.2f", static_cast<double>(state->parameters[index]));
    return FMOD_OK;
}

// Deletes through the concrete type because EffectState has no virtual destructor, and the derived
// structs own vectors. Clearing plugindata makes a second call return FMOD_OK without deleting
// again.
FMOD_RESULT ReleaseEffect(FMOD_DSP_STATE* dsp)
{
    auto* state = static_cast<EffectState*>(dsp->plugindata);
    if (state == nullptr)
        return FMOD_OK;
    switch (state->type)
    {
    case FMOD_DSP_TYPE_LOWPASS:
    case FMOD_DSP_TYPE_HIGHPASS:
        delete static_cast<FilterState*>(state);
        break;
    case FMOD_DSP_TYPE_ECHO:
        delete static_cast<EchoState*>(state);
        break;
    case FMOD_DSP_TYPE_DISTORTION:
        delete static_cast<DistortionState*>(state);
        break;
    case FMOD_DSP_TYPE_CHORUS:
        delete static_cast<ChorusState*>(state);
        break;
    default:
        delete static_cast<ReverbState*>(state);
        break;
    }
    dsp->plugindata = nullptr;
    return FMOD_OK;
}
} // namespace

bool DescribeBuiltinEffect(int type, FMOD_DSP_DESCRIPTION* description)
{
    const EffectKind* kind = FindKind(type);
    if (kind == nullptr || description == nullptr)
        return false;
    *description = {};
    // This copy is the key CreateEffect searches for, so the name must reach the unit unchanged.
    std::snprintf(description->name, sizeof(description->name), "%s", kind->name);
    description->version = 1;
    description->create = CreateEffect;
    description->release = ReleaseEffect;
    description->read = ReadEffect;
    description->numparameters = kind->parameterCount;
    // The description wants a non-const pointer, but the table is constant: nothing may write
    // through it.
    description->paramdesc = const_cast<FMOD_DSP_PARAMETERDESC*>(kind->parameters);
    description->setparameter = SetEffectParameter;
    description->getparameter = GetEffectParameter;
    return true;
}
} // namespace audiokit_detail
