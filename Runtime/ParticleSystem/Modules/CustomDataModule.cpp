/*
 * Fills up to two streams of four float channels per particle, each from four curves or from one
 * colour gradient, as the stream's mode says. Update skips streams the store does not use, then
 * either evaluates the curves over a range of particles or hands the stream to WriteColors, which
 * covers the whole store. Values depend on a particle's age and seed alone, so no state is carried
 * between calls. The property bindings reach the same curves and gradients by a flat index.
 */
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"

#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace custom_data_detail
{
const uint32_t kColorRandomId = 0x73A7F7BAu;

// The colour id of stream d is the base minus d; component j of stream d's
// vector has the base plus 4 d + 1 + j, so no two settings share a draw.
uint32_t ColorId(int stream)
{
    return kColorRandomId - uint32_t(stream);
}
// Stream 0 adds 1 to 4 and stream 1 adds 5 to 8, while the colour ids go down from the base.
uint32_t VectorId(int stream, int component)
{
    return kColorRandomId + uint32_t(4 * stream + 1 + component);
}

// Entry i - 1 names property index i: first 16 curve values, as scalar and minScalar pairs, then
// 16 colour channels. Changing the order here means changing the arithmetic in GetFloatValue and
// SetFloatValue too.
const char* const kCustomDataNames[] = {
    "vector0_0.scalar",    "vector0_0.minScalar", "vector0_1.scalar",    "vector0_1.minScalar", "vector0_2.scalar",
    "vector0_2.minScalar", "vector0_3.scalar",    "vector0_3.minScalar", "vector1_0.scalar",    "vector1_0.minScalar",
    "vector1_1.scalar",    "vector1_1.minScalar", "vector1_2.scalar",    "vector1_2.minScalar", "vector1_3.scalar",
    "vector1_3.minScalar", "color0.minColor.r",   "color0.minColor.g",   "color0.minColor.b",   "color0.minColor.a",
    "color0.maxColor.r",   "color0.maxColor.g",   "color0.maxColor.b",   "color0.maxColor.a",   "color1.minColor.r",
    "color1.minColor.g",   "color1.minColor.b",   "color1.minColor.a",   "color1.maxColor.r",   "color1.maxColor.g",
    "color1.maxColor.b",   "color1.maxColor.a"};

// The gradient returns four colours with each channel stored together; this gathers one of them.
ColorRGBAf Lane(const GradientColorLanes& lanes, int lane)
{
    return ColorRGBAf(lanes.r[lane], lanes.g[lane], lanes.b[lane], lanes.a[lane]);
}

void WriteColors(const MinMaxGradient& gradient, ParticleSystemParticles& store, int stream)
{
    const size_t count = store.array_size();
    const ParticleSystemGradientMode mode = gradient.GetMode();
    const Gradient* max = gradient.GetMaxGradient();
    const Gradient* min = gradient.GetMinGradient();
    ParticleChannel<float>* out = store.customData[stream];
    for (size_t group = 0; group < count; group += 4)
    {
        // The last group may be partly filled: 6 particles give groups of 4 and 2. Unused lanes
        // are evaluated at 0, but their results are not written, so nothing past the end of the
        // store is touched.
        const size_t lanes = std::min<size_t>(4, count - group);
        Vector4f times(0.0f, 0.0f, 0.0f, 0.0f), randoms(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            times[int(lane)] = store.agePercent[group + lane] * 0.01f;
            randoms[int(lane)] = GenerateRandom(store.randomSeed[group + lane] + ColorId(stream));
        }
        GradientColorLanes upper = {}, lower = {};
        // Gradients are evaluated once per group of four, and only those the mode needs.
        if (max != nullptr && (mode == kGradientStateGradient || mode == kGradientStateRandomBetweenTwoGradients))
            upper = max->EvaluateHDR(times);
        if (min != nullptr && mode == kGradientStateRandomBetweenTwoGradients)
            lower = min->EvaluateHDR(times);
        // In this mode the random draw takes the place of age as the position in the gradient.
        if (max != nullptr && mode == kGradientStateRandomColor)
            upper = max->EvaluateHDR(randoms);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const int l = int(lane);
            // The plain colour mode keeps this value. A mode whose gradient is not set gives
            // white, and the mode with two gradients needs both of them.
            ColorRGBAf c = gradient.maxColor;
            if (mode == kGradientStateRandomBetweenTwoColors)
                c = Lerp(gradient.minColor, gradient.maxColor, randoms[l]);
            else if (mode == kGradientStateGradient || mode == kGradientStateRandomColor)
                c = max != nullptr ? Lane(upper, l) : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            else if (mode == kGradientStateRandomBetweenTwoGradients)
                c = max != nullptr && min != nullptr ? Lerp(Lane(lower, l), Lane(upper, l), randoms[l])
                                                     : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            const size_t i = group + lane;
            // All four channels are written, whatever vectorComponentCount says; that count limits
            // only the vector mode.
            out[0][i] = c.r, out[1][i] = c.g, out[2][i] = c.b, out[3][i] = c.a;
        }
    }
}
} // namespace custom_data_detail

using namespace custom_data_detail;

CustomDataModule::CustomDataModule(MemLabelId label)
    : vectors{{Curve(label), Curve(label), Curve(label), Curve(label)},
              {Curve(label), Curve(label), Curve(label), Curve(label)}},
      colors{MinMaxGradient(label), MinMaxGradient(label)}
{
    for (auto& stream : vectors)
        for (auto& curve : stream)
            curve.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int s = 0; s < 2; ++s)
    {
        mode[s] = 0;
        vectorComponentCount[s] = 4;
        colors[s].Reset(kGradientStateColor);
        for (auto& curve : vectors[s])
        {
            // GetWritable gives direct access to the curve, so Clamp has to follow the change to
            // apply the property's limits.
            curve.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
            curve.Clamp();
        }
    }
}

template <class TransferFunction> void CustomDataModule::Transfer(TransferFunction& transfer)
{
    // Indexed by stream, then by component. The colour and vector names are also the prefixes of
    // the entries in kCustomDataNames, so keep the two in step.
    static const char* const kModeNames[2] = {"mode0", "mode1"};
    static const char* const kCountNames[2] = {"vectorComponentCount0", "vectorComponentCount1"};
    static const char* const kColorNames[2] = {"color0", "color1"};
    static const char* const kVectorNames[2][4] = {{"vector0_0", "vector0_1", "vector0_2", "vector0_3"},
                                                   {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
    ParticleSystemModule::Transfer(transfer);
    for (int s = 0; s < 2; ++s)
    {
        mode[s].Transfer(transfer, kModeNames[s]);
        vectorComponentCount[s].Transfer(transfer, kCountNames[s]);
        transfer.Transfer(colors[s], kColorNames[s]);
        for (int j = 0; j < 4; ++j)
            vectors[s][j].Transfer(transfer, kVectorNames[s][j]);
    }
}

void CustomDataModule::Update(ParticleSystemParticles& store, size_t from, size_t to, bool colours) const
{
    // A caller may pass an end beyond the store; it is cut to the number of particles.
    to = std::min(to, store.array_size());
    for (int s = 0; s < 2; ++s)
    {
        if (!store.usesCustomData[s])
            continue;
        if (mode[s].Get() == kModeColor)
        {
            // Colours are written only when the caller asks for them, and then for all particles,
            // ignoring from and to.
            if (colours)
                WriteColors(colors[s], store, s);
            continue;
        }
        if (mode[s].Get() != kModeVector)
            continue;
        // Channels at or above the component count keep what they held.
        for (int j = 0; j < vectorComponentCount[s].Get(); ++j)
        {
            const MinMaxCurve& curve = vectors[s][j].Get();
            ParticleChannel<float>& out = store.customData[s][j];
            if (curve.GetMode() == kMinMaxStateScalar)
            {
                // A constant needs neither age nor a random draw. The max keeps the range valid
                // when from lies past the limited end: from = 10 with 8 particles fills 10 to 10,
                // which is nothing.
                std::fill(out.data() + from, out.data() + std::max(from, to), curve.scalar);
                continue;
            }
            // Each component has its own id, so the components of one particle vary independently.
            const uint32_t id = VectorId(s, j);
            for (size_t i = from; i < to; ++i)
                out[i] = curve.Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + id));
        }
    }
}

int CustomDataModulePropertyBindings::GetPropertyCount()
{
    // Index 0 plus the 32 names.
    return 33;
}

const char* CustomDataModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kCustomDataNames[index - 1] : nullptr;
}

float CustomDataModulePropertyBindings::GetFloatValue(const CustomDataModule& module, int index)
{
    if (index >= 1 && index <= 16)
    {
        // Each stream takes 8 indices and each curve 2, with odd ones for scalar. Index 12 gives
        // stream 1, component 1 and minScalar, which is "vector1_1.minScalar".
        const MinMaxCurve& curve = module.vectors[(index - 1) / 8][((index - 1) / 2) % 4].Get();
        return (index & 1) ? curve.scalar : curve.minScalar;
    }
    if (index >= 17 && index <= 32)
    {
        const MinMaxGradient& gradient = module.colors[(index - 17) / 8];
        // Channels 0 to 3 belong to minColor and 4 to 7 to maxColor: index 30 gives gradient 1 and
        // k = 5, the green of its maxColor.
        const int k = (index - 17) % 8;
        return k < 4 ? gradient.minColor.GetPtr()[k] : gradient.maxColor.GetPtr()[k - 4];
    }
    return 0.0f;
}

void CustomDataModulePropertyBindings::SetFloatValue(CustomDataModule& module, int index, float value)
{
    if (index >= 1 && index <= 16)
    {
        auto& property = module.vectors[(index - 1) / 8][((index - 1) / 2) % 4];
        MinMaxCurve& curve = property.GetWritable();
        ((index & 1) ? curve.scalar : curve.minScalar) = value;
        // Applied after the write, so an animated value obeys the same limits as any other. The
        // colour branch stores its value unchanged, and other indices are ignored.
        property.Clamp();
    }
    else if (index >= 17 && index <= 32)
    {
        MinMaxGradient& gradient = module.colors[(index - 17) / 8];
        const int k = (index - 17) % 8;
        (k < 4 ? gradient.minColor.GetPtr()[k] : gradient.maxColor.GetPtr()[k - 4]) = value;
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(CustomDataModule)
