/*
 * Multiplies each particle's render colour by a gradient colour, looked up by age in one module
 * and by speed in the other. Both bulk updates go through UpdateByMode, which builds the gradient
 * tables once and picks a loop specialised for the gradient mode; the loop calls a small functor
 * for the lookup parameter of each particle. The single-particle variants evaluate the gradient
 * directly, without tables. Neither path tests the enabled flag, so that choice stays with the
 * caller.
 */
#include "Runtime/ParticleSystem/Modules/ColorModules.h"

#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>

namespace particle_color_modules_detail
{
// Added to a particle's seed before the draw, so the two modules pick their random colours
// independently. The bulk and single paths of a module must share the same id, or a particle would
// get a different random colour in each.
const uint32_t kColorModuleRandomId = 0x591BC05Cu;
const uint32_t kColorBySpeedRandomId = 0x40EB95E4u;

// c x g / 255 rounded to the nearest integer, per channel.
inline uint8_t MultiplyBulk(uint8_t c, uint8_t g)
{
    // Adding x >> 8 turns the shift by 8 into a division by 255. For 255 x 255, x is 65153, x >> 8
    // is 254, and 65407 >> 8 gives 255, so white times white stays white.
    const uint32_t x = uint32_t(c) * uint32_t(g) + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

inline ColorRGBA32 MultiplyBulk(ColorRGBA32 c, ColorRGBA32 g)
{
    return ColorRGBA32(MultiplyBulk(c.r, g.r), MultiplyBulk(c.g, g.g), MultiplyBulk(c.b, g.b), MultiplyBulk(c.a, g.a));
}

// Uses c x (g + 1) / 256, rounded down: g = 255 leaves c unchanged and g = 0 gives 0. It can be
// one lower than MultiplyBulk: c = 1 with g = 128 gives 0 here and 1 there.
inline ColorRGBA32 MultiplySingle(ColorRGBA32 c, ColorRGBA32 g)
{
    auto channel = [](uint8_t x, uint8_t y) { return uint8_t((uint32_t(x) * (uint32_t(y) + 1u)) >> 8); };
    return ColorRGBA32(channel(c.r, g.r), channel(c.g, g.g), channel(c.b, g.b), channel(c.a, g.a));
}

// The gradient colour of one particle by the MinMaxGradient mode, from the tables
// where the mode has gradients.
template <int kMode>
ColorRGBA32 BulkColor(const MinMaxGradient& gradient, const OptimizedMinMaxGradient& tables, GradientMode minKeys,
                      GradientMode maxKeys, float t, float r)
{
    // The blend weight is in 1/255 steps, rounded down; only the two blending random modes use it.
    const int w = int(r * 255.0f);
    if constexpr (kMode == kGradientStateGradient)
        return EvaluateOptimizedGradient(tables.max, maxKeys, t);
    else if constexpr (kMode == kGradientStateRandomBetweenTwoGradients)
        return BlendColor32(EvaluateOptimizedGradient(tables.min, minKeys, t),
                            EvaluateOptimizedGradient(tables.max, maxKeys, t), w);
    else if constexpr (kMode == kGradientStateRandomBetweenTwoColors)
        return BlendColor32(ColorRGBA32(gradient.minColor), ColorRGBA32(gradient.maxColor), w);
    else if constexpr (kMode == kGradientStateRandomColor)
        return gradient.Evaluate(0.0f, r);
    else
        return ColorRGBA32(gradient.maxColor);
}

// Parameter(i) gives the lookup parameter of particle i; the mode is chosen once.
template <int kMode, class Parameter>
void UpdateTpl(const MinMaxGradient& gradient, const OptimizedMinMaxGradient& tables,
               const ParticleSystemParticles& particles, ColorRGBA32* colors, uint32_t randomId, Parameter parameter)
{
    // Read once before the loop because the key mode is the same for all particles. A gradient
    // that is not set counts as blend.
    const GradientMode minKeys =
        gradient.GetMinGradient() != nullptr ? gradient.GetMinGradient()->GetMode() : kGradientModeBlend;
    const GradientMode maxKeys =
        gradient.GetMaxGradient() != nullptr ? gradient.GetMaxGradient()->GetMode() : kGradientModeBlend;
    const size_t n = particles.array_size();
    for (size_t i = 0; i < n; ++i)
    {
        // The draw is made from the particle's own seed, with no generator state kept here, so the
        // result does not depend on the order of the particles.
        const float r = GenerateRandom(particles.randomSeed[i] + randomId);
        colors[i] = MultiplyBulk(colors[i], BulkColor<kMode>(gradient, tables, minKeys, maxKeys, parameter(i), r));
    }
}

// Turns the run-time mode into a template argument, which keeps the mode test out of the particle
// loop. The default case covers the plain colour mode and any value not listed, and uses maxColor.
template <class Parameter>
void UpdateByMode(const MinMaxGradient& gradient, const ParticleSystemParticles& particles, ColorRGBA32* colors,
                  uint32_t randomId, Parameter parameter)
{
    OptimizedMinMaxGradient tables;
    gradient.InitializeOptimized(tables);
    switch (gradient.minMaxState)
    {
    case kGradientStateGradient:
        UpdateTpl<kGradientStateGradient>(gradient, tables, particles, colors, randomId, parameter);
        break;
    case kGradientStateRandomBetweenTwoGradients:
        UpdateTpl<kGradientStateRandomBetweenTwoGradients>(gradient, tables, particles, colors, randomId, parameter);
        break;
    case kGradientStateRandomBetweenTwoColors:
        UpdateTpl<kGradientStateRandomBetweenTwoColors>(gradient, tables, particles, colors, randomId, parameter);
        break;
    case kGradientStateRandomColor:
        UpdateTpl<kGradientStateRandomColor>(gradient, tables, particles, colors, randomId, parameter);
        break;
    default:
        UpdateTpl<kGradientStateColor>(gradient, tables, particles, colors, randomId, parameter);
        break;
    }
}

// Speed to the gradient parameter over the range (x, y).
struct SpeedParameter
{
    SpeedParameter(const Vector2f& range)
    {
        const Vector2f os = CalculateInverseLerpOffsetScale(range);
        scale = os.x, offset = os.y;
    }
    // With scale 0.25 and offset -0.5, speed 3 gives 0.25, while speed 10 gives 2 and is clamped
    // to 1.
    float operator()(float speed) const { return std::min(std::max(speed * scale + offset, 0.0f), 1.0f); }
    float offset, scale;
};

// Property index i is entry i - 1. The order must match the index arithmetic in GetFloatValue and
// SetFloatValue; the two range entries are reachable only for the speed module.
const char* const kChannelNames[] = {"gradient.minColor.r",
                                     "gradient.minColor.g",
                                     "gradient.minColor.b",
                                     "gradient.minColor.a",
                                     "gradient.maxColor.r",
                                     "gradient.maxColor.g",
                                     "gradient.maxColor.b",
                                     "gradient.maxColor.a",
                                     "range.x",
                                     "range.y"};
} // namespace particle_color_modules_detail

using namespace particle_color_modules_detail;

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& table, GradientMode keys, float t)
{
    // Even a count of 0 reads entry 0, and a count that is too large stays inside the arrays.
    const int n = std::max(1, std::min<int>(table.count, OptimizedGradient::kMaxKeys));
    if (keys == kGradientModeFixed)
    {
        // A fixed key holds its colour up to, but not including, its time. With keys at 0.25 and
        // 1, t = 0.25 already returns the second colour.
        for (int j = 0; j < n; ++j)
            if (table.times[j] > t)
                return table.colors[j];
        return table.colors[n - 1];
    }
    if (t < table.times[0] || n == 1)
        return table.colors[0];
    // Finds the segment from key j - 1 to key j. Stopping at n - 1 makes a t past the last key use
    // the last segment, where the weight is limited to 255. With keys at 0, 0.5 and 1, t = 0.75
    // gives j = 2, x = 0.25 * 2 = 0.5 and weight 127.
    int j = 1;
    while (j < n - 1 && !(table.times[j] > t))
        ++j;
    const float x = std::min(std::max(t - table.times[j - 1], 0.0f), 1.0f) * table.rcpSegmentLengths[j];
    // A zero-length segment gives infinity times zero: weight 0.
    const int w = std::isnan(x) ? 0 : int(std::min(x, 1.0f) * 255.0f);
    return BlendColor32(table.colors[j - 1], table.colors[j], w);
}

ColorModule::ColorModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kGradientStateGradient);
}

template <class TransferFunction> void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors) const
{
    // agePercent runs on a scale of 100, so 25 becomes the gradient parameter 0.25.
    UpdateByMode(gradient, particles, colors, kColorModuleRandomId,
                 [&](size_t i) { return particles.agePercent[i] * 0.01f; });
}

void ColorModule::UpdateSingle(const ParticleSystemParticle& particle, ColorRGBA32& colour) const
{
    // The age comes from the lifetimes here: 4 at the start with 3 remaining gives 0.25. A zero
    // start lifetime uses the start of the gradient instead of dividing by zero.
    const float t = particle.startLifetime != 0.0f
                        ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                        : 0.0f;
    colour = MultiplySingle(colour, gradient.Evaluate(t, GenerateRandom(particle.randomSeed + kColorModuleRandomId)));
}

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kGradientStateGradient);
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::ClampRange()
{
    // Only negative speeds are raised to 0; the order of the two ends is left as it is.
    range.x = std::max(range.x, 0.0f);
    range.y = std::max(range.y, 0.0f);
}

template <class TransferFunction> void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", 0x200000);
    // Must follow the transfer of range, since a read may have brought in negative values.
    ClampRange();
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors) const
{
    const SpeedParameter parameter(range);
    UpdateByMode(gradient, particles, colors, kColorBySpeedRandomId,
                 [&](size_t i)
                 {
                     // Speed is the length of the summed velocities, not the sum of two lengths:
                     // (3, 0, 0) plus (0, 4, 0) gives 5.
                     const float x = particles.velocity.x[i] + particles.animatedVelocity.x[i];
                     const float y = particles.velocity.y[i] + particles.animatedVelocity.y[i];
                     const float z = particles.velocity.z[i] + particles.animatedVelocity.z[i];
                     return parameter(std::sqrt(x * x + y * y + z * z));
                 });
}

void ColorBySpeedModule::UpdateSingle(const ParticleSystemParticle& particle, ColorRGBA32& colour) const
{
    const float t = SpeedParameter(range)(Magnitude(particle.velocity + particle.animatedVelocity));
    colour = MultiplySingle(colour, gradient.Evaluate(t, GenerateRandom(particle.randomSeed + kColorBySpeedRandomId)));
}

int ColorModulePropertyBindings::GetPropertyCount(bool bySpeed)
{
    // Counts index 0 as well: 1 + 8 colour channels, plus 2 for the range.
    return bySpeed ? 11 : 9;
}

const char* ColorModulePropertyBindings::GetPropertyName(bool bySpeed, int index)
{
    return index >= 1 && index < GetPropertyCount(bySpeed) ? kChannelNames[index - 1] : nullptr;
}

float ColorModulePropertyBindings::GetFloatValue(const MinMaxGradient& gradient, const Vector2f* range, int index)
{
    // Index 6, for example, is maxColor channel 1, green. Index 0 and unknown indices return 0, as
    // do 9 and 10 when range is null.
    if (index >= 1 && index <= 4)
        return gradient.minColor.GetPtr()[index - 1];
    if (index >= 5 && index <= 8)
        return gradient.maxColor.GetPtr()[index - 5];
    if (range != nullptr && (index == 9 || index == 10))
        return index == 9 ? range->x : range->y;
    return 0.0f;
}

void ColorModulePropertyBindings::SetFloatValue(MinMaxGradient& gradient, Vector2f* range, int index, float value)
{
    if (index >= 1 && index <= 4)
        gradient.minColor.GetPtr()[index - 1] = value;
    else if (index >= 5 && index <= 8)
        gradient.maxColor.GetPtr()[index - 5] = value;
    else if (range != nullptr && (index == 9 || index == 10))
    {
        (index == 9 ? range->x : range->y) = value;
        // Repeats the rule of ClampRange, because only the vector is at hand here and not the
        // module. Colour channels are stored without a limit.
        range->x = std::max(range->x, 0.0f);
        range->y = std::max(range->y, 0.0f);
    }
}

// The Transfer bodies are defined in this source file, so they have to be instantiated here for
// callers elsewhere to link.
INSTANTIATE_TEMPLATE_TRANSFER(ColorModule)
INSTANTIATE_TEMPLATE_TRANSFER(ColorBySpeedModule)
