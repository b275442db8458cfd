/*
 * Pushes particles around with the curl of a noise field and exposes the module's settings to
 * serialization and animation. Update advances the scroll, picks one job instantiation for the
 * current settings, splits the particle range and blocks until the pieces are done. Each job
 * samples the field at its particles' positions and adds the result to velocity and, on demand, to
 * rotation and two noise channels in the particle store. UpdateSize is a separate later pass that
 * reads the impulse channel the jobs left behind. The property functions at the end address the
 * same settings by number, so their tables have to stay in step with each other.
 */
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <vector>

namespace noise_module_detail
{
// Added to a particle's randomSeed so that strength, position, rotation and size draw unrelated
// random values from one seed. Because nothing else goes into the draw, a particle keeps its value
// for as long as its seed stays the same. Changing an id changes how existing effects with random
// curves look.
const uint32_t kStrengthId = 0x3EDCBA94u;
const uint32_t kPositionAmountId = 0xB77CE39Au;
const uint32_t kRotationAmountId = 0xA92BEDCBu;
const uint32_t kSizeAmountId = 0x38683AAFu;
// Has to stay a multiple of 4: SplitIntoJobs rounds its step up to 4, and only then does the
// rounded step still respect this limit.
const size_t kParticlesPerJob = 500;
const float kHalfDegreeInRadians = 0.008726646f;

// Entry i names property index i + 1. The order is shared with the switch cases and the pair
// tables of GetFloatValue and SetFloatValue; from 1 on, an odd index is a curve's scalar and the
// following even one its minScalar, except for the four plain settings at 7 to 10.
const char* const kNoiseNames[] = {"strength.scalar",
                                   "strength.minScalar",
                                   "strengthY.scalar",
                                   "strengthY.minScalar",
                                   "strengthZ.scalar",
                                   "strengthZ.minScalar",
                                   "frequency",
                                   "damping",
                                   "octaveMultiplier",
                                   "octaveScale",
                                   "scrollSpeed.scalar",
                                   "scrollSpeed.minScalar",
                                   "remap.scalar",
                                   "remap.minScalar",
                                   "remapY.scalar",
                                   "remapY.minScalar",
                                   "remapZ.scalar",
                                   "remapZ.minScalar",
                                   "positionAmount.scalar",
                                   "positionAmount.minScalar",
                                   "rotationAmount.scalar",
                                   "rotationAmount.minScalar",
                                   "sizeAmount.scalar",
                                   "sizeAmount.minScalar"};

// Input of one child job. The pointers are borrowed, so module, store and this record must outlive
// the job; Update ensures that by waiting before it returns.
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleSystemParticles* particles;
    // Half-open range: toIndex is the first particle the job leaves alone.
    uint64_t fromIndex;
    uint64_t toIndex;
    // Identical in all jobs of one Update, so neighbouring ranges sample the same field without a
    // seam.
    float randomOffset[3];
    float deltaTime;
};

// Builds the straight line from -1 to 1 that makes remapping neutral. The job turns noise into u
// between 0 and 1, and this curve gives back 2u - 1, which undoes that step. Old keys are removed
// first so that only these two shape the curve, and the slopes are computed last because they
// depend on both keys.
void DefaultRemap(MinMaxCurve& curve)
{
    curve.Reset(kMinMaxStateCurve, 1.0f);
    AnimationCurve& keys = curve.GetWritableCurve();
    keys.RemoveKeys(keys.begin(), keys.end());
    keys.AddKey(AnimationCurve::Keyframe(0.0f, -1.0f));
    keys.AddKey(AnimationCurve::Keyframe(1.0f, 1.0f));
    RecalculateSplineSlopeLinear(keys);
}

// Evaluates four points of one- or two-dimensional noise; the three-dimensional case takes the
// paired call in CalculateNoiseJob instead. M selects summed octaves over a single layer at
// compile time.
template <int D, bool M>
particle_noise::Derivatives Sample(const NoiseModule& module, const particle_noise::Points& p, float freq)
{
    if constexpr (M)
        return particle_noise::AccumulateNoise<D>(p, freq, module.octaves.Get(), module.octaveScale.Get(),
                                                  module.octaveMultiplier.Get());
    else
        return particle_noise::Perlin<D>(p, freq);
}

// D is the number of noise dimensions, M means several octaves and S separate strength and remap
// curves per axis. A job writes only to particles of its own range, which is what lets the ranges
// run at the same time without locks.
template <int D, bool M, bool S> void CalculateNoiseJob(void* userData)
{
    const NoiseJobData& job = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& module = *job.module;
    ParticleSystemParticles& store = *job.particles;
    // The lower bound keeps the division on the next line finite.
    const float freq = std::max(module.frequency.Get(), 0.000001f);
    const float inv = 1.0f / freq;
    // Damping divides the noise by the frequency, so changing the frequency alters the strength
    // less: at 0.5 the result is doubled, at 4 it is quartered.
    const float damp = module.damping ? inv : 1.0f;
    const float ox = 100.0f * job.randomOffset[0], oy = 100.0f * job.randomOffset[1], oz = 100.0f * job.randomOffset[2];
    const float scroll = module.scrollOffset;
    const float rotationStep = job.deltaTime * kHalfDegreeInRadians;
    const MinMaxCurve* strengths[3] = {&module.strength.Get(), &module.strengthY.Get(), &module.strengthZ.Get()};
    const MinMaxCurve* remaps[3] = {&module.remap.Get(), &module.remapY.Get(), &module.remapZ.Get()};
    const bool rotate = module.rotationAmount.Get().scalar != 0.0f;
    // Constant curves need neither their particle's random value nor an evaluation.
    const MinMaxCurve& positionAmount = module.positionAmount.Get();
    const bool constantStrength = !S && strengths[0]->GetEvalMode() == kEvalScalar;
    const bool constantPosition = positionAmount.GetEvalMode() == kEvalScalar;
    const size_t to = size_t(job.toIndex);
    // 3D noise goes eight particles at a time (two groups of four lanes, one wide evaluation).
    constexpr size_t kHalves = D == 3 ? 2 : 1;
    constexpr size_t kWidth = 4 * kHalves;
    for (size_t group = size_t(job.fromIndex); group < to; group += kWidth)
    {
        // A range of 10 in 3D makes a full group of 8 and a second one with 2 lanes, whose
        // remaining six lanes reread the tenth particle. Reads therefore stay inside the range.
        const size_t lanes = std::min<size_t>(kWidth, to - group);
        particle_noise::Points points[3][kHalves];
        for (size_t lane = 0; lane < kWidth; ++lane)
        {
            const size_t i = group + std::min(lane, lanes - 1); // padding lanes repeat the last particle
            const float x = store.position.x[i] + ox, y = store.position.y[i] + oy, z = store.position.z[i] + oz;
            // Three sample points stand in for three separate noise fields: the coordinates are
            // rotated and x is shifted by 100 so the samples differ. The order within each row
            // also decides which derivative the curl below receives, so rows and curl must be
            // changed together.
            const float p[3][3] = {{z, y, x}, {x + 100.0f, z, y}, {y, x + 100.0f, z}};
            for (int k = 0; k < 3; ++k)
            {
                float c[3] = {p[k][0], p[k][1], p[k][2]};
                // Scrolling goes into the last dimension in use: the first coordinate for 1D, the
                // second for 2D, the third for 3D.
                c[D - 1] += scroll;
                particle_noise::Points& half = points[k][lane / 4];
                half.x.v[lane % 4] = c[0], half.y.v[lane % 4] = c[1], half.z.v[lane % 4] = c[2];
            }
        }
        particle_noise::Derivatives d[3][kHalves];
        for (int k = 0; k < 3; ++k)
        {
            // Without M the octave count is passed as 1, so this single call covers both variants
            // in 3D.
            if constexpr (D == 3)
                particle_noise::AccumulateNoise3Pair(points[k], freq, M ? module.octaves.Get() : 1,
                                                     module.octaveScale.Get(), module.octaveMultiplier.Get(), d[k]);
            else
                d[k][0] = Sample<D, M>(module, points[k][0], freq);
        }
        // Stops at the real lanes. Writing the padding lanes too would add the last particle's
        // noise several times.
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = group + lane;
            // Age is stored as 0 to 100, while the curves are evaluated over 0 to 1.
            const float t = store.agePercent[i] * 0.01f;
            const size_t h = lane / 4, l = lane % 4;
            // Curl of the three fields. For the x axis, row 2 starts with y and row 1 has z
            // second, so the two terms are the third field's change along y minus the second
            // field's change along z. A curl has no divergence, so the raw field swirls particles
            // instead of gathering them at points.
            Vector3f c(d[2][h].x.v[l] - d[1][h].y.v[l], d[0][h].x.v[l] - d[2][h].y.v[l],
                       d[1][h].x.v[l] - d[0][h].y.v[l]);
            Vector3f s;
            if constexpr (S)
            {
                float r[3];
                // One seed yields three values, so the axes of a random strength vary
                // independently; the shared-strength branch draws one value for all three.
                GenerateRandom3(store.randomSeed[i] + kStrengthId, r);
                for (int a = 0; a < 3; ++a)
                    s[a] = strengths[a]->Evaluate(t, r[a]);
            }
            else
            {
                const float value = constantStrength
                                        ? strengths[0]->scalar
                                        : strengths[0]->Evaluate(t, GenerateRandom(store.randomSeed[i] + kStrengthId));
                s = Vector3f(value, value, value);
            }
            // Noise from -2 to 2 times the frequency is mapped to 0 to 1, sent through the curve
            // and scaled back. With frequency 0.5 and noise 0.4, u is 0.7, the default curve
            // returns 0.4 and the factor of 1 leaves 0.4. Noise of 1.5 would give u = 1.25, is
            // clamped to 1 and comes out as 1. This precedes damping and strength, so those do not
            // shift the curve's input.
            if (module.remapEnabled)
                for (int a = 0; a < 3; ++a)
                {
                    const float u = std::clamp(c[a] * (0.5f * inv) * 0.5f + 0.5f, 0.0f, 1.0f);
                    c[a] = remaps[S ? a : 0]->Evaluate(u, 1.0f) * (freq + freq);
                }
            // Final noise before any amount is applied. Position, rotation and the two noise
            // channels all start from this value, so positionAmount has no effect on the others.
            const Vector3f n(damp * s.x * c.x, damp * s.y * c.y, damp * s.z * c.z);
            const float position =
                constantPosition ? positionAmount.scalar
                                 : positionAmount.Evaluate(t, GenerateRandom(store.randomSeed[i] + kPositionAmountId));
            // Added rather than assigned, so velocity already in the channel is kept.
            store.animatedVelocity.x[i] += position * n.x;
            store.animatedVelocity.y[i] += position * n.y;
            store.animatedVelocity.z[i] += position * n.z;
            if (rotate)
            {
                // Rotation is changed directly and thus needs the time step here, unlike the
                // velocity above. Noise of 1 with an amount of 1 turns a particle by half a degree
                // per second.
                const float r = rotationStep * module.rotationAmount.Get().Evaluate(
                                                   t, GenerateRandom(store.randomSeed[i] + kRotationAmountId));
                if (store.uses3DRotation)
                {
                    store.rotation.x[i] += r * n.x;
                    store.rotation.y[i] += r * n.y;
                }
                store.rotation.z[i] += r * n.z;
            }
            // Running total of noise over time, hence the multiplication by the step.
            if (store.usesNoiseSum)
            {
                store.noiseSum.x[i] += n.x * job.deltaTime;
                store.noiseSum.y[i] += n.y * job.deltaTime;
                store.noiseSum.z[i] += n.z * job.deltaTime;
            }
            // Overwritten on each run with the current noise, not accumulated. UpdateSize reads
            // it, so Update has to cover the same particles first.
            if (store.usesNoiseImpulse)
            {
                store.noiseImpulse.x[i] = n.x;
                store.noiseImpulse.y[i] = n.y;
                store.noiseImpulse.z[i] = n.z;
            }
        }
    }
}

// Turns the run-time switches into one of twelve instantiations, so the choice is made once per
// Update and not per particle.
template <int D, bool M> JobFunc* JobFor(bool separate)
{
    return separate ? &CalculateNoiseJob<D, M, true> : &CalculateNoiseJob<D, M, false>;
}

template <int D> JobFunc* JobFor(bool multiple, bool separate)
{
    return multiple ? JobFor<D, true>(separate) : JobFor<D, false>(separate);
}
} // namespace noise_module_detail

using namespace noise_module_detail;

NoiseModule::NoiseModule(MemLabelId label)
    : strength(label), strengthY(label), strengthZ(label), scrollSpeed(label), remap(label), remapY(label),
      remapZ(label), positionAmount(label), rotationAmount(label), sizeAmount(label), scrollOffset(0.0f)
{
    // Settings without an initializer above get their first value in Reset, so a newly added field
    // needs a default there.
    enabled = false;
    Reset();
}

void NoiseModule::Reset()
{
    enabled = false;
    for (Clamped* curve : {&strength, &strengthY, &strengthZ})
        curve->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    separateAxes = false;
    frequency = 0.5f;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    for (Clamped* curve : {&remap, &remapY, &remapZ})
        DefaultRemap(curve->GetWritable());
    remapEnabled = false;
    positionAmount.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    rotationAmount.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    sizeAmount.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // The curves were written through GetWritable, so their limits are applied once all defaults
    // are in place.
    for (Clamped* curve : {&strength, &strengthY, &strengthZ, &scrollSpeed, &remap, &remapY, &remapZ})
        curve->Clamp();
    for (Unclamped* curve : {&positionAmount, &rotationAmount, &sizeAmount})
        curve->Clamp();
    scrollOffset = 0.0f;
}

// The sequence and the names define the saved layout, so reordering or renaming fields affects
// existing data. Align follows each bool to put the next field back on an aligned offset.
// scrollOffset is left out because it is run-time state.
template <class TransferFunction> void NoiseModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    strength.Transfer(transfer, "strength");
    strengthY.Transfer(transfer, "strengthY");
    strengthZ.Transfer(transfer, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    frequency.Transfer(transfer, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    octaves.Transfer(transfer, "octaves");
    octaveMultiplier.Transfer(transfer, "octaveMultiplier");
    octaveScale.Transfer(transfer, "octaveScale");
    quality.Transfer(transfer, "quality");
    scrollSpeed.Transfer(transfer, "scrollSpeed");
    remap.Transfer(transfer, "remap");
    remapY.Transfer(transfer, "remapY");
    remapZ.Transfer(transfer, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    positionAmount.Transfer(transfer, "positionAmount");
    rotationAmount.Transfer(transfer, "rotationAmount");
    sizeAmount.Transfer(transfer, "sizeAmount");
}

// Picks the smallest job count that respects the limit, evens out the sizes and rounds the step up
// to 4. For 1001 particles from 0 that is 3 jobs, 334 each, step 336: 0 to 336, 336 to 672 and 672
// to 1001.
std::vector<std::pair<size_t, size_t>> NoiseModule::SplitIntoJobs(size_t from, size_t to)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    // Also keeps the job count above zero for the division below.
    if (from >= to)
        return ranges;
    const size_t n = to - from;
    const size_t jobs = (n + kParticlesPerJob - 1) / kParticlesPerJob;
    const size_t per = (n + jobs - 1) / jobs;
    const size_t step = (per + 3) & ~size_t(3);
    for (size_t first = from; first < to; first += step)
        ranges.emplace_back(first, std::min(to, first + step));
    return ranges;
}

// Runs the noise for particles from up to to, with to cut down to the store's size. The calling
// thread does not return before all particles are done, so the caller can use the results at once.
void NoiseModule::Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& store, size_t from,
                         size_t to, float time, float dt, bool advanceScroll)
{
    to = std::min(to, store.array_size());
    // Happens before the jobs start, since they read scrollOffset, and before the empty-range
    // return, so the field keeps scrolling while there are no particles. When one step is split
    // over several calls, only one should pass advanceScroll, or the field moves too far. The
    // curve is read at the fraction of the cycle: 2 seconds into 5 gives 0.4.
    if (advanceScroll)
        scrollOffset += dt * scrollSpeed.Get().Evaluate(time / settings.lengthInSec.Get(), 1.0f);
    // Quality 0, 1 and 2 select one, two and three noise dimensions. Another value is logged and
    // leaves the particles untouched.
    const int q = quality.Get();
    if (q < 0 || q > 2)
    {
        DebugStringToFile("Unexpected number of dimensions passed to particle noise", 0, "", 0, kLogModeError);
        return;
    }
    if (from >= to)
        return;
    const bool multiple = octaves.Get() >= 2;
    JobFunc* function = q == 0   ? JobFor<1>(multiple, separateAxes)
                        : q == 1 ? JobFor<2>(multiple, separateAxes)
                                 : JobFor<3>(multiple, separateAxes);
    ParticleRandomWords words;
    // Seeding afresh on each call repeats the same offsets, so the field stays in place between
    // updates. Drawing from a continuing generator would make it jump.
    words.Seed(settings.randomSeed);
    NoiseJobData base = {this, &store, 0, 0, {0.0f, 0.0f, 0.0f}, dt};
    for (float& offset : base.randomOffset)
        offset = words.NextFloat();
    const std::vector<std::pair<size_t, size_t>> ranges = SplitIntoJobs(from, to);
    const int count = int(ranges.size());
    // A single range runs right here, which saves scheduling and the two vectors.
    if (count == 1)
    {
        base.fromIndex = from, base.toIndex = to;
        function(&base);
        return;
    }
    // Sized before the loop because the entries point at its elements; growing it later would
    // leave those pointers dangling.
    std::vector<NoiseJobData> data(ranges.size(), base);
    std::vector<JobFunctionAndData> entries(ranges.size());
    for (int i = 0; i < count; ++i)
    {
        data[size_t(i)].fromIndex = ranges[size_t(i)].first;
        data[size_t(i)].toIndex = ranges[size_t(i)].second;
        entries[size_t(i)] = JobFunctionAndData{function, &data[size_t(i)]};
    }
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, entries.data(), count);
    // The jobs use data and this object's settings, so the wait must come before the vectors go
    // out of scope.
    CompleteFenceInternal(fence);
}

// Scales each particle's size by the noise impulse of the preceding Update. With
// sizeAlreadyWritten the factor applies on top of the currentSize computed earlier in the step,
// otherwise to the base size. Passing true while currentSize still holds the previous step's
// result would compound the scaling.
void NoiseModule::UpdateSize(ParticleSystemParticles& store, bool sizeAlreadyWritten, size_t from, size_t to) const
{
    // Returning here leaves currentSize as it was; nothing is copied from size.
    if (sizeAmount.Get().scalar == 0.0f || !store.usesNoiseImpulse || !store.usesCurrentSize)
        return;
    to = std::min(to, store.array_size());
    // With uniform size only the x channel is written.
    const int axes = store.uses3DSize ? 3 : 1;
    ParticleChannel3& out = store.currentSize;
    const ParticleChannel3& source = sizeAlreadyWritten ? store.currentSize : store.size;
    const ParticleChannel3& impulse = store.noiseImpulse;
    for (size_t i = from; i < to; ++i)
    {
        // Drawn once per particle, so all axes share the same amount.
        const float a =
            sizeAmount.Get().Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + kSizeAmountId));
        for (int axis = 0; axis < axes; ++axis)
        {
            const ParticleChannel<float>& from3 = axis == 0 ? source.x : axis == 1 ? source.y : source.z;
            const ParticleChannel<float>& n = axis == 0 ? impulse.x : axis == 1 ? impulse.y : impulse.z;
            ParticleChannel<float>& o = axis == 0 ? out.x : axis == 1 ? out.y : out.z;
            // An amount of 1 with noise 0.5 gives a factor of 1.25. Noise of -3 would give -0.5,
            // which the lower bound turns into 0, so a particle shrinks to nothing instead of
            // flipping its sign.
            o[i] = from3[i] * std::max(0.0f, 1.0f + 0.5f * a * n[i]);
        }
    }
}

int NoiseModulePropertyBindings::GetPropertyCount()
{
    // Index 0 is included in the count although it has no name here: the 24 names cover 1 to 24.
    return 25;
}

const char* NoiseModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kNoiseNames[index - 1] : nullptr;
}

float NoiseModulePropertyBindings::GetFloatValue(const NoiseModule& module, int index)
{
    // Slot (index - 1) / 2 holds the curve: index 14 gives slot 6, remap, and being even reads
    // minScalar. The two null slots belong to indices 7 to 10, which the switch answers first.
    const MinMaxCurve* pairs[12] = {&module.strength.Get(),
                                    &module.strengthY.Get(),
                                    &module.strengthZ.Get(),
                                    nullptr,
                                    nullptr,
                                    &module.scrollSpeed.Get(),
                                    &module.remap.Get(),
                                    &module.remapY.Get(),
                                    &module.remapZ.Get(),
                                    &module.positionAmount.Get(),
                                    &module.rotationAmount.Get(),
                                    &module.sizeAmount.Get()};
    switch (index)
    {
    case 7:
        return module.frequency.Get();
    case 8:
        return module.damping ? 1.0f : 0.0f;
    case 9:
        return module.octaveMultiplier.Get();
    case 10:
        return module.octaveScale.Get();
    default:
        break;
    }
    if (index < 1 || index > 24)
        return 0.0f;
    const MinMaxCurve* curve = pairs[(index - 1) / 2];
    return (index & 1) ? curve->scalar : curve->minScalar;
}

// Mirror of GetFloatValue with the same numbering; an index outside 1 to 24 is ignored.
void NoiseModulePropertyBindings::SetFloatValue(NoiseModule& module, int index, float value)
{
    switch (index)
    {
    case 7:
        module.frequency = value;
        return;
    case 8:
        // Animated values are floats, so anything but exactly zero switches damping on.
        module.damping = value != 0.0f;
        return;
    case 9:
        module.octaveMultiplier = value;
        return;
    case 10:
        module.octaveScale = value;
        return;
    default:
        break;
    }
    if (index < 1 || index > 24)
        return;
    // Two tables are needed because the limited and unlimited curves are different types. For each
    // slot that gets past the switch exactly one of them is set, and the code below relies on
    // that.
    NoiseModule::Clamped* clamped[12] = {
        &module.strength, &module.strengthY, &module.strengthZ, nullptr, nullptr, &module.scrollSpeed,
        &module.remap,    &module.remapY,    &module.remapZ,    nullptr, nullptr, nullptr};
    NoiseModule::Unclamped* unclamped[12] = {nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             &module.positionAmount,
                                             &module.rotationAmount,
                                             &module.sizeAmount};
    const int pair = (index - 1) / 2;
    MinMaxCurve& curve = clamped[pair] != nullptr ? clamped[pair]->GetWritable() : unclamped[pair]->GetWritable();
    ((index & 1) ? curve.scalar : curve.minScalar) = value;
    // The value went straight into the curve, so the property's limits are applied afterwards.
    if (clamped[pair] != nullptr)
        clamped[pair]->Clamp();
    else
        unclamped[pair]->Clamp();
}

// The body of Transfer lives in this source file, so its instantiations have to be produced here.
INSTANTIATE_TEMPLATE_TRANSFER(NoiseModule)
