/*
 * Computes direct and environment light on the CPU for output texels and probes, then packs the
 * texel results into GPU textures. Changes arrive as queued commands, which run in order before a
 * solve, so workers read lights, environment and settings that stay fixed while they run. Solve
 * hashes the inputs of each registered system and probe set and turns those whose hash moved into
 * tasks. Workers claim tasks through one atomic counter and write into separate objects, which is
 * why the solving code takes no locks. After the workers finish, the thread that called Update
 * uploads the results.
 */
#include "Platform/GIKit/EnlightenUpdateManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace Enlighten
{
// Several processors may run this at once on the same worker; DoNextTask hands each call a
// different task. A null worker does nothing.
void TaskProcessor::Run()
{
    if (worker)
        while (worker->DoNextTask(workerIndex))
        {
        }
}

// Picks one exponent from the largest channel and stores all three as 9-bit multiples of the
// resulting step. For (1, 0.5, 0) the exponent is 0 + 1 + 15 = 16, the step is 2^-8 and the
// mantissas are 256, 128 and 0.
uint32_t EncodeRGB9E5(const float rgb[3])
{
    const int kMantissaBits = 9, kBias = 15, kMaxExponent = 31;
    // The largest storable value: 511/512 × 65536 = 65408.
    const float kMax = (float)((1 << kMantissaBits) - 1) / (1 << kMantissaBits) * (float)(1 << (kMaxExponent - kBias));
    float c[3];
    // NaN and infinities become 0, negatives clamp to 0 and large values to kMax, so the logarithm
    // and the integer casts below stay in range.
    for (int i = 0; i < 3; ++i)
        c[i] = std::isfinite(rgb[i]) ? std::min(std::max(rgb[i], 0.0f), kMax) : 0.0f;
    const float maxc = std::max(c[0], std::max(c[1], c[2]));
    // The 1e-30 floor keeps log2 finite for black, and the lower bound of -16 makes the smallest
    // stored exponent 0 instead of a negative number.
    int exponent = std::max(-kBias - 1, (int)std::floor(std::log2(std::max(maxc, 1e-30f)))) + 1 + kBias;
    float scale = std::ldexp(1.0f, exponent - kBias - kMantissaBits);
    // Rounding can push the largest mantissa to 512, which needs a tenth bit and would spill into
    // the next channel. For 0.9999 the step 2^-9 gives 512, so the exponent rises to 16 and the
    // mantissa becomes 256. At exponent 31 the clamp to 65408 gives at most 511, so the exponent
    // cannot overflow.
    if ((int)std::floor(maxc / scale + 0.5f) == (1 << kMantissaBits))
    {
        ++exponent;
        scale *= 2.0f;
    }
    uint32_t m[3];
    for (int i = 0; i < 3; ++i)
        m[i] = (uint32_t)std::floor(c[i] / scale + 0.5f);
    return m[0] | (m[1] << 9) | (m[2] << 18) | ((uint32_t)exponent << 27);
}

// Reverses EncodeRGB9E5 up to rounding: mantissa 256 with exponent 16 gives 256 × 2^(16 - 24) = 1.
void DecodeRGB9E5(uint32_t packed, float rgb[3])
{
    const float scale = std::ldexp(1.0f, (int)(packed >> 27) - 15 - 9);
    for (int i = 0; i < 3; ++i)
        rgb[i] = (float)((packed >> (9 * i)) & 0x1ff) * scale;
}

// Stores a shared multiplier in alpha and the channels relative to it. For (1.5, 0.75, 0), m is
// 0.3, rounded up to 77/255, and the bytes are 253, 127, 0 and 77. Channels above 5 saturate.
void EncodeRGBM(const float rgb[3], uint8_t out[4])
{
    const float kRange = 5.0f;
    float maxc = 0.0f;
    for (int i = 0; i < 3; ++i)
        maxc = std::max(maxc, std::isfinite(rgb[i]) ? rgb[i] : 0.0f);
    float m = std::min(1.0f, maxc / kRange);
    // Rounding up keeps 5 × m at or above the largest channel within range; rounding down would
    // make that channel exceed 1 and be clipped.
    m = std::ceil(m * 255.0f) / 255.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Black gives m = 0, so the test avoids a division by zero.
        const float v = m > 0.0f ? std::min(std::max(rgb[i], 0.0f) / (kRange * m), 1.0f) : 0.0f;
        out[i] = (uint8_t)std::lround(v * 255.0f);
    }
    out[3] = (uint8_t)std::lround(m * 255.0f);
}

// Copies the size from core, which must not be null, and takes over the texture pointers: the
// destructor releases them. A null array or null entries are accepted, and those outputs are
// skipped on upload.
SystemSolutionSpace::SystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const textures[kOutputTypeCount],
                                         int outputFormat)
    : m_Width(core->width), m_Height(core->height), m_OutputFormat(outputFormat), m_Pending(false)
{
    for (int i = 0; i < kOutputTypeCount; ++i)
    {
        m_Textures[i] = textures ? textures[i] : nullptr;
        m_Ready[i] = false;
    }
    // Three floats per texel in row order, the layout SolveSystem writes and UpdateGpuTextures
    // reads.
    m_Irradiance.assign((size_t)m_Width * m_Height * 3, 0.0f);
}

SystemSolutionSpace::~SystemSolutionSpace()
{
    for (IGpuTexture* t : m_Textures)
        if (t)
            t->Release();
}

// Uploads the irradiance and directional outputs. A type with no texture, updater or CPU pointer
// is skipped and its ready flag stays as it was.
void SystemSolutionSpace::UpdateGpuTextures()
{
    for (int type = 0; type < 2; ++type)
    {
        IGpuTextureUpdater* updater = m_Textures[type] ? m_Textures[type]->GetUpdater() : nullptr;
        uint8_t* base = updater ? static_cast<uint8_t*>(updater->GetCpuAccessiblePointer(0)) : nullptr;
        if (!base)
            continue;
        // The pitch is a byte count and may be larger than width × 4, so each row start is
        // computed from it and any padding is left untouched.
        const int pitch = updater->GetRowPitch();
        for (int y = 0; y < m_Height; ++y)
        {
            uint8_t* row = base + (size_t)y * pitch;
            for (int x = 0; x < m_Width; ++x)
            {
                const float* v = &m_Irradiance[((size_t)y * m_Width + x) * 3];
                if (type == kDirectional)
                {
                    const uint8_t constant[4] = {128, 128, 128, 255};
                    memcpy(row + x * 4, constant, 4);
                }
                else if (updater->IsFormat(kGpuTextureRGB9E5))
                {
                    // The updater's own format selects the packing; any format other than RGB9E5
                    // is written as RGBM.
                    const uint32_t packed = EncodeRGB9E5(v);
                    memcpy(row + x * 4, &packed, 4);
                }
                else
                    EncodeRGBM(v, row + x * 4);
            }
        }
        updater->Update();
        m_Ready[type] = true;
    }
    // Cleared even when a type was skipped, so the next copy waits for another MarkPending.
    m_Pending = false;
}

// A type becomes ready at its first upload and stays ready for the life of this space.
// Out-of-range types return false.
bool SystemSolutionSpace::IsReadyForRendering(int outputType) const
{
    return outputType >= 0 && outputType < kOutputTypeCount && m_Ready[outputType];
}

BaseSystem::~BaseSystem()
{
    delete m_SolutionSpace;
}

// The pending flag is set at the end of SolveSystem, so a system whose solve returned early
// uploads nothing.
void BaseSystem::UpdateGpuTexture()
{
    if (m_SolutionSpace && m_SolutionSpace->AnyTextureUpdatesPending())
        m_SolutionSpace->UpdateGpuTextures();
}

// Takes ownership of the new space and deletes the old one, so pointers obtained earlier from
// GetSolutionSpace become invalid.
void BaseSystem::SetSystemSolutionSpace(SystemSolutionSpace* space)
{
    // Without this test, setting the current space again would delete it and keep a dangling
    // pointer.
    if (space == m_SolutionSpace)
        return;
    delete m_SolutionSpace;
    m_SolutionSpace = space;
    // Forces a solve at the next update. The space's address is part of the input key, but a new
    // space may be allocated where the deleted one was, so the address alone could miss the
    // change.
    m_Input.m_SeenInputs = ~0ull;
}

// Entries 2 to 14 are thirteen evenly spaced samples, 1/12 apart; Evaluate depends on that spacing
// and does not read these positions itself.
const float InputLightFalloffTable::g_TableSampleIndices[16] = {
    0.0f,         0.0f,         0.0f,         1.0f / 12.0f, 2.0f / 12.0f,  3.0f / 12.0f,  4.0f / 12.0f, 5.0f / 12.0f,
    6.0f / 12.0f, 7.0f / 12.0f, 8.0f / 12.0f, 9.0f / 12.0f, 10.0f / 12.0f, 11.0f / 12.0f, 1.0f,         1.0f};

// Gives 1 at entry 2, 0.5 at entry 8 and 0 at entry 14; entries 0, 1 and 15 are 0.
InputLightFalloffTable::InputLightFalloffTable()
{
    for (int i = 0; i < 16; ++i)
        m_Values[i] = (i >= 2 && i <= 14) ? 1.0f - g_TableSampleIndices[i] : 0.0f;
}

// Interpolates between neighbouring samples. For s = 0.3, f is 3.6, so entries 5 and 6 are mixed
// 0.4 to 0.6; the default table gives 0.75 × 0.4 + 0.6667 × 0.6 = 0.7.
float InputLightFalloffTable::Evaluate(float s) const
{
    // Written as a negated comparison so that NaN is treated as 0 along with negative distances.
    if (!(s >= 0.0f))
        s = 0.0f;
    // At and beyond the range the result is entry 15, not entry 14, so a custom table decides its
    // own value there.
    if (s >= 1.0f)
        return m_Values[15];
    const float f = s * 12.0f;
    // The cap keeps the upper sample, entry 3 + i, no further than entry 14 whatever rounding does
    // to f.
    const int i = std::min((int)f, 11);
    const float t = f - (float)i;
    return m_Values[2 + i] * (1.0f - t) + m_Values[3 + i] * t;
}

namespace
{
float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Light arriving at p with normal n (n null: no cosine, for probes). Returns the
// unit vector towards the light in l.
float LightFactor(const InputLightBase& light, const float* p, const float* n, float l[3])
{
    // Directional lights ignore position, range and falloff. Their direction may have any non-zero
    // length because it is normalised here.
    if (light.m_Type == 2)
    {
        for (int i = 0; i < 3; ++i)
            l[i] = -light.m_Direction[i];
        const float len = std::sqrt(Dot3(l, l));
        if (len <= 0.0f)
            return 0.0f;
        for (int i = 0; i < 3; ++i)
            l[i] /= len;
        return n ? std::max(0.0f, Dot3(n, l)) : 1.0f;
    }
    float d[3] = {light.m_Position[0] - p[0], light.m_Position[1] - p[1], light.m_Position[2] - p[2]};
    const float dist = std::sqrt(Dot3(d, d));
    // A light exactly at the point has no direction, and a zero range would divide by zero. l is
    // not written on this path, so callers may use it only when the factor is above 0.
    if (dist <= 0.0f || light.m_Range <= 0.0f)
        return 0.0f;
    for (int i = 0; i < 3; ++i)
        l[i] = d[i] / dist;
    // One default table shared by lights without their own. C++ makes the initialisation of a
    // local static thread-safe, which matters because several workers can arrive here first
    // together.
    static const InputLightFalloffTable kDefaultTable;
    const InputLightFalloffTable& table = light.m_FalloffTable ? *light.m_FalloffTable : kDefaultTable;
    float factor = table.Evaluate(dist / light.m_Range);
    if (light.m_Type == 0)
    {
        // l points towards the light, so the sign is flipped to compare the outgoing ray with the
        // spot's axis. m_Direction must be unit length here, since it is not normalised as in the
        // directional branch.
        const float cosTheta = -Dot3(l, light.m_Direction);
        // The angles are full cone angles in radians, hence the halves. With outer 90° and inner
        // 60° the cosines are 0.707 and 0.866, so a point 40° off axis (0.766) gets a cone factor
        // of about 0.37.
        const float cosOuter = std::cos(light.m_OuterAngle * 0.5f);
        const float cosInner = std::cos(light.m_InnerAngle * 0.5f);
        const float span = cosInner - cosOuter;
        // Equal inner and outer angles leave no span to divide by, so the cone becomes a hard
        // edge.
        const float cone = span > 0.0f ? (cosTheta - cosOuter) / span : (cosTheta >= cosOuter ? 1.0f : 0.0f);
        factor *= std::min(std::max(cone, 0.0f), 1.0f);
    }
    return n ? factor * std::max(0.0f, Dot3(n, l)) : factor;
}

// Harmonics of a light from direction l, as a diffuse surface facing it receives its colour.
void AddDirectionalSH(float* sh, const float l[3], const float colour[3])
{
    // Scales the sum so that a normal equal to l gets the colour back: the three bands then add up
    // to 0.0796 + 0.1592 + 0.0995 = 0.3382, and 0.3382 × 2.956793 is 1.
    const float k = 2.956793f;
    const float x = l[0], y = l[1], z = l[2];
    for (int c = 0; c < 3; ++c)
    {
        const float v = colour[c] * k;
        // Nine coefficients per channel, red first, then green and blue. Each term is the basis
        // value at l times the same factor as kBand in SolveProbeSet, so lights and environment
        // can be summed; the two sets of constants must change together.
        float* s = sh + c * 9;
        s[0] += 0.2820948f * 0.28209478f * v;
        s[1] += 0.48860252f * 0.32573497f * y * v;
        s[2] += 0.48860252f * 0.32573497f * z * v;
        s[3] += 0.48860252f * 0.32573497f * x * v;
        s[4] += 1.0925485f * 0.2731371f * x * y * v;
        s[5] += 1.0925485f * 0.2731371f * y * z * v;
        s[6] += 0.9461747f * 0.07884789f * (z * z - 0.33333334f) * v;
        s[7] += 1.0925485f * 0.2731371f * x * z * v;
        s[8] += 0.54627424f * 0.13656855f * (x * x - y * y) * v;
    }
}

// Real order-2 basis.
void Basis(const float d[3], float y[9])
{
    // The y component is called yy because y is the output array. The order of the nine terms is
    // shared with AddDirectionalSH, EnvironmentIrradiance and kBand.
    const float x = d[0], yy = d[1], z = d[2];
    y[0] = 0.2820948f;
    y[1] = 0.48860252f * yy;
    y[2] = 0.48860252f * z;
    y[3] = 0.48860252f * x;
    y[4] = 1.0925485f * x * yy;
    y[5] = 1.0925485f * yy * z;
    y[6] = 0.31539157f * (3.0f * z * z - 1.0f);
    y[7] = 1.0925485f * x * z;
    y[8] = 0.54627424f * (x * x - yy * yy);
}

// Cosine-weighted average of the radiance harmonics around n (irradiance / pi).
void EnvironmentIrradiance(const float* sh, const float* n, float out[3])
{
    // Cosine-lobe factors per band, divided by pi. A flat environment c has a first coefficient of
    // about 3.545c, and 3.545 × 0.2821 returns c.
    const float a[9] = {1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    float y[9];
    Basis(n, y);
    for (int c = 0; c < 3; ++c)
    {
        float v = 0.0f;
        for (int i = 0; i < 9; ++i)
            v += a[i] * sh[c * 9 + i] * y[i];
        // Nine terms can dip below zero opposite a strong light, and negative light must not reach
        // the sums.
        out[c] = std::max(0.0f, v);
    }
}
} // namespace

BaseSystem* MultithreadCpuWorkerCommon::FindSystem(Geo::GeoGuid guid) const
{
    auto it = m_Systems.find(guid);
    return it == m_Systems.end() ? nullptr : it->second;
}

BaseProbeSet* MultithreadCpuWorkerCommon::FindProbeSet(Geo::GeoGuid guid) const
{
    auto it = m_ProbeSets.find(guid);
    return it == m_ProbeSets.end() ? nullptr : it->second;
}

// Adds the light or replaces the one with the same GUID. The falloff table is kept as a pointer,
// so it must outlive the light. Raising the generation changes every input key, so all systems and
// probe sets are solved again.
void MultithreadCpuWorkerCommon::UpdateLight(const InputLightBase& light)
{
    m_Lights[light.m_Guid] = light;
    ++m_InputGeneration;
}

// Fills the caller's buffer with the system's counters plus the shared lights and harmonics. It
// fails, leaving the destination alone, when the system is unknown.
bool MultithreadCpuWorkerCommon::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info) const
{
    BaseSystem* system = FindSystem(info.m_System);
    if (!system || !info.m_Destination)
        return false;
    *info.m_Destination = system->m_Input;
    info.m_Destination->m_Lights.clear();
    for (const auto& entry : m_Lights)
        info.m_Destination->m_Lights.push_back(entry.second);
    info.m_Destination->m_HasEnvironment = system->m_Environment != Geo::GeoGuid::Invalid;
    // Copied whether or not the system uses an environment; readers must check m_HasEnvironment
    // first.
    memcpy(info.m_Destination->m_EnvironmentSH, m_EnvironmentSH, sizeof(m_EnvironmentSH));
    return true;
}

uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    return workspace && workspace->points ? workspace->pointCount : 0;
}

// Gives position and normal with a black colour, which the lit variant then adds to. The sign is
// tested before the cast, as a negative index would otherwise turn into a huge unsigned one.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index)
{
    if (!point || index < 0 || (uint32_t)index >= GetNumberOfPointsInInputWorkspace(workspace))
        return false;
    const SamplePoint& sample = workspace->points[index];
    memcpy(point->m_Position, sample.position, sizeof(point->m_Position));
    memcpy(point->m_Normal, sample.normal, sizeof(point->m_Normal));
    point->m_Colour[0] = point->m_Colour[1] = point->m_Colour[2] = 0.0f;
    return true;
}

// Uses the same light and environment functions as SolveSystem, but leaves out albedo, bounce
// scale and emission.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index,
                                    const InputLightingBuffer* lighting)
{
    if (!lighting || !GetInputWorkspaceDebugPoint(workspace, point, index))
        return false;
    for (const InputLightBase& light : lighting->m_Lights)
    {
        float towards[3];
        const float factor = LightFactor(light, point->m_Position, point->m_Normal, towards);
        for (int c = 0; c < 3; ++c)
            point->m_Colour[c] += light.m_Colour[c] * factor;
    }
    if (lighting->m_HasEnvironment)
    {
        float ambient[3];
        EnvironmentIrradiance(lighting->m_EnvironmentSH, point->m_Normal, ambient);
        for (int c = 0; c < 3; ++c)
            point->m_Colour[c] += ambient[c];
    }
    return true;
}

bool MultithreadCpuWorkerCommon::DoNextTask(int)
{
    // Each index goes to exactly one worker. The two lists are treated as one: with 3 systems and
    // 2 probe sets, index 4 is the second probe set and 5 ends the loop. The lists must not change
    // while workers run.
    const size_t index = m_NextTask.fetch_add(1, std::memory_order_acq_rel);
    if (index < m_SystemTasks.size())
        SolveSystem(*m_SystemTasks[index]);
    else if (index < m_SystemTasks.size() + m_ProbeTasks.size())
        SolveProbeSet(*m_ProbeTasks[index - m_SystemTasks.size()]);
    else
        return false;
    return true;
}

// Runs on a worker thread and writes to this system's own solution space; shared state is read
// without locks.
void MultithreadCpuWorkerCommon::SolveSystem(BaseSystem& system) const
{
    SystemSolutionSpace* space = system.m_SolutionSpace;
    const RadSystemCore* core = system.m_Core;
    // The output is indexed by the core's texel count, so a space of another size would be
    // overrun.
    if (!space || !core || space->GetWidth() != core->width || space->GetHeight() != core->height)
        return;
    const AlbedoBuffer* albedo = system.m_Albedo.m_AlbedoBuffer;
    const EmissiveBuffer* emissive = system.m_Albedo.m_EmissiveBuffer;
    // A buffer whose size differs from the core's is treated as absent: albedo then counts as 1
    // and emission as 0.
    const bool albedoFits = albedo && albedo->width == core->width && albedo->height == core->height;
    const bool emissiveFits = emissive && emissive->width == core->width && emissive->height == core->height;
    const float bounce = m_WorkerProperties.m_BounceScale;
    const bool environment = system.m_Environment != Geo::GeoGuid::Invalid;
    std::vector<float>& out = space->Irradiance();
    const size_t texels = (size_t)core->width * core->height;
    for (size_t t = 0; t < texels; ++t)
    {
        const SamplePoint& s = core->texels[t];
        float* o = &out[t * 3];
        // A zero normal marks a texel without a surface, which is written black, without emission.
        if (s.normal[0] == 0.0f && s.normal[1] == 0.0f && s.normal[2] == 0.0f)
        {
            o[0] = o[1] = o[2] = 0.0f;
            continue;
        }
        float light[3] = {0.0f, 0.0f, 0.0f};
        for (const auto& entry : m_Lights)
        {
            float l[3];
            const float f = LightFactor(entry.second, s.position, s.normal, l);
            for (int c = 0; c < 3; ++c)
                light[c] += entry.second.m_Colour[c] * f;
        }
        if (environment)
        {
            float ambient[3];
            EnvironmentIrradiance(m_EnvironmentSH, s.normal, ambient);
            for (int c = 0; c < 3; ++c)
                light[c] += ambient[c];
        }
        for (int c = 0; c < 3; ++c)
        {
            const float a = albedoFits ? albedo->Texels()[t * 4 + c] : 1.0f;
            const float e = emissiveFits ? emissive->Texels()[t * 4 + c] : 0.0f;
            // Emission is added after the bounce scale and is not dimmed by it: light 0.5, albedo
            // 0.8, scale 0.9 and emission 0.1 give 0.46.
            o[c] = light[c] * a * bounce + e;
        }
    }
    space->MarkPending();
}

void MultithreadCpuWorkerCommon::SolveProbeSet(BaseProbeSet& set) const
{
    const RadProbeSetCore* core = set.m_Core;
    if (!core || !set.m_Output)
        return;
    const bool environment = set.m_Environment != Geo::GeoGuid::Invalid;
    for (uint32_t i = 0; i < core->probeCount; ++i)
    {
        float sh[27] = {};
        const float* p = &core->positions[i * 3];
        for (const auto& entry : m_Lights)
        {
            float l[3];
            // The null normal drops the cosine term, since a probe gathers from all directions.
            const float f = LightFactor(entry.second, p, nullptr, l);
            const float colour[3] = {entry.second.m_Colour[0] * f, entry.second.m_Colour[1] * f,
                                     entry.second.m_Colour[2] * f};
            // Besides saving work, this keeps l from being read when LightFactor returned 0
            // without setting it.
            if (f > 0.0f)
                AddDirectionalSH(sh, l, colour);
        }
        // Radiance harmonics to the probes' convention: each band scaled by its
        // cosine-lobe factor over pi, so a flat environment c reads back as c.
        static const float kBand[9] = {0.28209478f, 0.32573497f, 0.32573497f, 0.32573497f, 0.2731371f,
                                       0.2731371f,  0.07884789f, 0.2731371f,  0.13656855f};
        if (environment)
            for (int k = 0; k < 27; ++k)
                sh[k] += m_EnvironmentSH[k] * kBand[k % 9];
        memcpy(set.m_Output + (size_t)i * 27, sh, sizeof(sh));
    }
    // Raised after the last probe is written; the release ordering pairs with the acquire load in
    // GetUpdateMarker, so a reader that sees the new marker also sees that output.
    set.m_Marker.fetch_add(1, std::memory_order_acq_rel);
}

// The manager takes over the thread group: it is initialised here and released in the destructor.
CpuUpdateManager::CpuUpdateManager(const UpdateManagerProperties& properties, void*) : m_Properties(properties)
{
    if (m_Properties.m_ThreadGroup)
        m_Properties.m_ThreadGroup->Init();
}

// Works only for a manager constructed in memory from Geo::AlignedMalloc. The object is gone
// afterwards and must not be touched.
void CpuUpdateManager::Release()
{
    this->~CpuUpdateManager();
    Geo::AlignedFree(this, "CpuUpdateManager");
}

CpuUpdateManager::~CpuUpdateManager()
{
    // Must come first: running the remaining commands moves queued systems and probe sets into the
    // maps, where the loops below destroy them.
    StopWorking();
    m_Commands.clear();
    for (auto& entry : m_Systems)
        DestroySystem(entry.second);
    for (auto& entry : m_ProbeSets)
        DestroyProbeSet(entry.second);
    m_Systems.clear();
    m_ProbeSets.clear();
    if (m_Properties.m_ThreadGroup)
    {
        m_Properties.m_ThreadGroup->Release();
        m_Properties.m_ThreadGroup = nullptr;
    }
}

// An override must also take its memory from Geo::AlignedMalloc, because DestroySystem calls the
// destructor and then Geo::AlignedFree.
BaseSystem* CpuUpdateManager::AllocateSystemInternal()
{
    void* memory = Geo::AlignedMalloc(sizeof(CpuSystem), 8, "CpuSystem");
    return memory ? new (memory) CpuSystem(0) : nullptr;
}

BaseSystem* CpuUpdateManager::AllocateSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                                             const PrecomputedVisibilityData*)
{
    // The workspace is checked for a matching GUID and not stored, whereas the core pointer is
    // kept and must outlive the system.
    if (!core || !workspace || core->guid != workspace->guid)
        return nullptr;
    BaseSystem* system = AllocateSystemInternal();
    if (!system)
        return nullptr;
    system->m_Guid = core->guid;
    system->m_Core = core;
    return system;
}

SystemSolutionSpace* CpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core,
                                                                   IGpuTexture* const textures[kOutputTypeCount],
                                                                   int outputFormat)
{
    // The irradiance texture is required and the others may be null. When this returns null the
    // textures still belong to the caller.
    if (!core || core->width <= 0 || core->height <= 0 || !textures || !textures[kIrradiance])
        return nullptr;
    if (outputFormat != kOutputFormatRGB9E5 && outputFormat != kOutputFormatRGBM)
        return nullptr;
    return new (std::nothrow) SystemSolutionSpace(core, textures, outputFormat);
}

BaseProbeSet* CpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, float* output)
{
    // A set with no probes may have a null output. Otherwise the buffer must hold 27 floats per
    // probe and stay valid while the set is registered.
    if (!core || (core->probeCount && !output))
        return nullptr;
    void* memory = Geo::AlignedMalloc(sizeof(BaseProbeSet), 8, "BaseProbeSet");
    if (!memory)
        return nullptr;
    BaseProbeSet* set = new (memory) BaseProbeSet();
    set->m_Guid = core->guid;
    set->m_Core = core;
    set->m_Output = output;
    return set;
}

namespace
{
// Wraps a closure that already captures the manager, so the worker argument is not needed.
struct LambdaCommand : Command
{
    template <class F> explicit LambdaCommand(F f) : m_Run(f) {}
    void Execute(MultithreadCpuWorkerCommon&) override { m_Run(); }
    std::function<void()> m_Run;
};
} // namespace

// On false the caller still owns the system. A GUID stays taken until its removal command has run,
// so queuing a remove and then an add for the same GUID before an update refuses the add.
bool CpuUpdateManager::EnqueueAddSystem(BaseSystem* system)
{
    if (!system || HasSystem(system->GetId()) ||
        std::find(m_QueuedSystems.begin(), m_QueuedSystems.end(), system->GetId()) != m_QueuedSystems.end())
        return false;
    m_QueuedSystems.push_back(system->GetId());
    EnqueueCommand(new LambdaCommand([this, system] { AddSystemNow(system); }));
    return true;
}

bool CpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* set)
{
    if (!set || HasProbeSet(set->GetId()) ||
        std::find(m_QueuedProbeSets.begin(), m_QueuedProbeSets.end(), set->GetId()) != m_QueuedProbeSets.end())
        return false;
    m_QueuedProbeSets.push_back(set->GetId());
    EnqueueCommand(new LambdaCommand([this, set] { AddProbeSetNow(set); }));
    return true;
}

void CpuUpdateManager::EnqueueRemoveSystem(Geo::GeoGuid guid)
{
    EnqueueCommand(new LambdaCommand([this, guid] { RemoveSystemNow(guid); }));
}

void CpuUpdateManager::EnqueueRemoveProbeSet(Geo::GeoGuid guid)
{
    EnqueueCommand(new LambdaCommand([this, guid] { RemoveProbeSetNow(guid); }));
}

void CpuUpdateManager::EnqueueRemoveLight(Geo::GeoGuid guid)
{
    EnqueueCommand(new LambdaCommand([this, guid] { RemoveLightNow(guid); }));
}

// The texels are copied, so the caller may reuse its buffer at once. A resolution outside 1 to
// 1024 or null texels leave the copy empty, which makes SetEnvironmentNow clear the harmonics. The
// GUID is not used: one environment is shared by all.
void CpuUpdateManager::EnqueueSetEnvironment(Geo::GeoGuid, int resolution, const float* texels)
{
    std::vector<float> copy;
    if (resolution > 0 && resolution <= 1024 && texels)
        copy.assign(texels, texels + (size_t)6 * resolution * resolution * 4);
    EnqueueCommand(new LambdaCommand([this, resolution, copy] { SetEnvironmentNow(resolution, copy); }));
}

void CpuUpdateManager::EnqueueRemoveEnvironment(Geo::GeoGuid)
{
    EnqueueCommand(new LambdaCommand([this] { SetEnvironmentNow(0, std::vector<float>()); }));
}

void CpuUpdateManager::EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    EnqueueCommand(new LambdaCommand([this, properties] { SetWorkerPropertiesNow(properties); }));
}

void CpuUpdateManager::EnqueueSetAllUpdateCounters(int)
{
    EnqueueCommand(new LambdaCommand([this] { ForceSolveNow(); }));
}

void CpuUpdateManager::EnqueueFullSolve()
{
    EnqueueCommand(new LambdaCommand([this] { ForceSolveNow(); }));
}

// The destination is written when the command runs, so it must stay valid until then. Inside
// Update that is before the solve, so the counters describe the previous one.
void CpuUpdateManager::EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    EnqueueCommand(new WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>(
        &MultithreadCpuWorkerCommon::CopyInputLightingBuffer, info));
}

void CpuUpdateManager::EnqueueCommand(Command* command)
{
    if (!command)
        return;
    // After StopWorking nothing would run the command, so it is freed here.
    if (m_Stopped)
    {
        delete command;
        return;
    }
    m_Commands.emplace_back(command);
}

void CpuUpdateManager::RunCommands()
{
    // Commands may enqueue more; run until the queue is empty, in order.
    for (size_t i = 0; i < m_Commands.size(); ++i)
    {
        // Moved out before running because Execute may append to m_Commands and reallocate it,
        // which would invalidate a reference; the loop uses an index for the same reason.
        std::unique_ptr<Command> command = std::move(m_Commands[i]);
        command->Execute(*this);
    }
    m_Commands.clear();
}

void CpuUpdateManager::FlushCommands()
{
    RunCommands();
}

void CpuUpdateManager::StopWorking()
{
    // The flag is set after the run, so commands queued by other commands are still accepted and
    // executed.
    RunCommands();
    m_Stopped = true;
}

bool CpuUpdateManager::HasSystem(Geo::GeoGuid guid) const
{
    return m_Systems.count(guid) != 0;
}

bool CpuUpdateManager::HasProbeSet(Geo::GeoGuid guid) const
{
    return m_ProbeSets.count(guid) != 0;
}

void CpuUpdateManager::AddSystemNow(BaseSystem* system)
{
    m_QueuedSystems.erase(std::remove(m_QueuedSystems.begin(), m_QueuedSystems.end(), system->GetId()),
                          m_QueuedSystems.end());
    // If the GUID was registered in the meantime, the existing system stays and the new one is
    // destroyed.
    if (!m_Systems.emplace(system->GetId(), system).second)
        DestroySystem(system);
}

void CpuUpdateManager::AddProbeSetNow(BaseProbeSet* set)
{
    m_QueuedProbeSets.erase(std::remove(m_QueuedProbeSets.begin(), m_QueuedProbeSets.end(), set->GetId()),
                            m_QueuedProbeSets.end());
    if (!m_ProbeSets.emplace(set->GetId(), set).second)
        DestroyProbeSet(set);
}

// Frees the system with its solution space and textures, so the caller's pointers to it become
// invalid. An unknown GUID is ignored.
void CpuUpdateManager::RemoveSystemNow(Geo::GeoGuid guid)
{
    auto it = m_Systems.find(guid);
    if (it == m_Systems.end())
        return;
    DestroySystem(it->second);
    m_Systems.erase(it);
}

void CpuUpdateManager::RemoveProbeSetNow(Geo::GeoGuid guid)
{
    auto it = m_ProbeSets.find(guid);
    if (it == m_ProbeSets.end())
        return;
    DestroyProbeSet(it->second);
    m_ProbeSets.erase(it);
}

void CpuUpdateManager::RemoveLightNow(Geo::GeoGuid guid)
{
    // The generation rises only if a light was really removed, so removing an unknown one causes
    // no new solve.
    if (m_Lights.erase(guid))
        ++m_InputGeneration;
}

void CpuUpdateManager::SetEnvironmentNow(int resolution, const std::vector<float>& texels)
{
    // Project the cube onto the order-2 basis, each texel weighted by its solid angle.
    float sh[27] = {};
    // A missing or wrongly sized cube leaves the harmonics at zero, which is how the environment
    // is removed.
    if (resolution > 0 && texels.size() == (size_t)6 * resolution * resolution * 4)
    {
        float total = 0.0f;
        for (int face = 0; face < 6; ++face)
            for (int v = 0; v < resolution; ++v)
                for (int u = 0; u < resolution; ++u)
                {
                    // Maps texel centres to -1..1: at resolution 4 the first column is at -0.75.
                    const float a = (2.0f * (u + 0.5f) / resolution) - 1.0f;
                    const float b = (2.0f * (v + 0.5f) / resolution) - 1.0f;
                    float d[3];
                    // Faces come in pairs per axis, positive first, and a and b run along the next
                    // two axes in cyclic order. Face 3 is -Y, with direction (b, -1, a).
                    const int axis = face / 2;
                    const float sign = (face & 1) ? -1.0f : 1.0f;
                    d[axis] = sign;
                    d[(axis + 1) % 3] = a;
                    d[(axis + 2) % 3] = b;
                    const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    const float len = std::sqrt(len2);
                    for (float& c : d)
                        c /= len;
                    // A texel's solid angle falls with the cube of its distance: about 1 at a face
                    // centre and 0.19 at a corner. The common texel area is left out because
                    // dividing by total cancels it.
                    const float weight = 1.0f / (len2 * len);
                    total += weight;
                    float y[9];
                    Basis(d, y);
                    const float* t = &texels[(((size_t)face * resolution + v) * resolution + u) * 4];
                    for (int c = 0; c < 3; ++c)
                        for (int i = 0; i < 9; ++i)
                            sh[c * 9 + i] += t[c] * y[i] * weight;
                }
        // Normalise so the weights cover the sphere's 4 pi.
        const float scale = 4.0f * 3.14159265f / total;
        for (float& c : sh)
            c *= scale;
    }
    memcpy(m_EnvironmentSH, sh, sizeof(sh));
    ++m_InputGeneration;
}

void CpuUpdateManager::SetWorkerPropertiesNow(const UpdateManagerWorkerProperties& properties)
{
    m_WorkerProperties = properties;
    ++m_InputGeneration;
}

void CpuUpdateManager::ForceSolveNow()
{
    ++m_InputGeneration;
}

// Commands run first so that this solve already sees their changes. The count rises even when
// nothing needed solving.
void CpuUpdateManager::Update()
{
    RunCommands();
    Solve();
    ++m_UpdateCount;
}

namespace
{
// The result depends on order, so exchanging two inputs gives a different key.
uint64_t Mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}
} // namespace

// Chooses the tasks, runs them and uploads the results. An unchanged key raises the object's
// unchanged counter, which IsStatic reads; a changed one resets it.
void CpuUpdateManager::Solve()
{
    m_SystemTasks.clear();
    m_ProbeTasks.clear();
    for (auto& entry : m_Systems)
    {
        BaseSystem* s = entry.second;
        uint64_t key = Mix(m_InputGeneration, s->m_Environment.A ^ s->m_Environment.B);
        key = Mix(key, (uint64_t)(uintptr_t)s->m_Albedo.m_AlbedoBuffer);
        // The generation reveals a buffer edited in place, which its address cannot. Buffers are
        // read here on every update, so they must stay alive while they are set on a system.
        key = Mix(key, s->m_Albedo.m_AlbedoBuffer ? s->m_Albedo.m_AlbedoBuffer->generation : 0);
        key = Mix(key, (uint64_t)(uintptr_t)s->m_Albedo.m_EmissiveBuffer);
        key = Mix(key, s->m_Albedo.m_EmissiveBuffer ? s->m_Albedo.m_EmissiveBuffer->generation : 0);
        key = Mix(key, (uint64_t)(uintptr_t)s->m_SolutionSpace);
        if (key == s->m_Input.m_SeenInputs)
            ++s->m_Input.m_UnchangedUpdates;
        else
        {
            // Stored before the task runs, so a system that SolveSystem turns down is not tried
            // again until one of its inputs changes.
            s->m_Input.m_SeenInputs = key;
            s->m_Input.m_UnchangedUpdates = 0;
            m_SystemTasks.push_back(s);
        }
    }
    for (auto& entry : m_ProbeSets)
    {
        BaseProbeSet* p = entry.second;
        const uint64_t key = Mix(m_InputGeneration, p->m_Environment.A ^ p->m_Environment.B);
        if (key == p->m_Input.m_SeenInputs)
            ++p->m_Input.m_UnchangedUpdates;
        else
        {
            p->m_Input.m_SeenInputs = key;
            p->m_Input.m_UnchangedUpdates = 0;
            m_ProbeTasks.push_back(p);
        }
    }
    if (m_SystemTasks.empty() && m_ProbeTasks.empty())
        return;
    // Must be reset before workers start, as the previous solve left the counter past the end of
    // its lists.
    m_NextTask.store(0, std::memory_order_release);
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    const int threads = group ? group->GetNumThreads() : 0;
    // Without a group, or with one that reports no threads, the tasks run on the calling thread.
    if (threads > 0)
    {
        std::vector<TaskProcessor> processors((size_t)threads);
        for (int i = 0; i < threads; ++i)
            processors[(size_t)i] = TaskProcessor{this, i};
        // Has to block until the workers finish: processors is a local, and the uploads below read
        // what they wrote.
        group->Run(processors.data(), "EnlightenUpdate");
    }
    else
    {
        TaskProcessor inline_{this, 0};
        inline_.Run();
    }
    for (BaseSystem* s : m_SystemTasks)
        s->UpdateGpuTexture();
}

void CpuUpdateManager::DestroySystem(BaseSystem* system)
{
    system->~BaseSystem();
    Geo::AlignedFree(system, "BaseSystem");
}

// The output array belongs to the caller and is not freed.
void CpuUpdateManager::DestroyProbeSet(BaseProbeSet* set)
{
    set->~BaseProbeSet();
    Geo::AlignedFree(set, "BaseProbeSet");
}
} // namespace Enlighten
