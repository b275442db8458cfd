/*
 * Loads and checks the baked probe tables, finds the cell around a point, and decides which probe
 * lighting a node receives. Loading and SetData both end in the same consistency check, which
 * empties the asset on a fault; the walk relies on it and follows neighbour and hull-ray indices
 * without testing them. It computes barycentric weights cell by cell, with a matrix in inner
 * tetrahedra and a polynomial root in outer cells, and steps towards the smallest weight until
 * none is negative. Realtime coefficients are only pointed at and are not serialized.
 */
#include "Runtime/Camera/LightProbes.h"

#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <cmath>
#include <cstdio>

// A probe's coefficients as their 27 floats "sh[ 0]" to "sh[26]".
template <> struct SerializeTraits<SphericalHarmonicsL2> : SerializeTraitsBase<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <class TransferFunction> static void Transfer(SphericalHarmonicsL2& probe, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
        {
            char name[16];
            // Width 2 pads single digits with a space, so each name has six characters and fits
            // the buffer with its terminator.
            std::snprintf(name, sizeof(name), "sh[%2d]", i);
            transfer.Transfer(probe.sh[i], name);
        }
    }
};

namespace light_probes_detail
{
// Transfers a fixed array as N separately named values, not as one array. N is deduced from both
// arguments, so a name list of another length does not compile.
template <class TransferFunction, class T, int N>
void TransferFixed(TransferFunction& transfer, T (&values)[N], const char* const (&names)[N])
{
    for (int i = 0; i < N; i++)
        transfer.Transfer(values[i], names[i]);
}

// The non-tetrahedralized sets as a list of (hash, probe-set index) records.
struct ProbeSetMapEntry
{
    static const char* GetTypeString() { return "ProbeSetMapEntry"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hash, "first");
        transfer.Transfer(index, "second");
    }
    Hash128 hash;
    int32_t index = 0;
};

// Decides whether a weight counts as inside. Because NaN fails, the walk does not accept a cell
// whose weights could not be computed as the one holding the point.
bool NotNegative(float w)
{
    return w >= 0.0f; // false for NaN
}
} // namespace light_probes_detail

using namespace light_probes_detail;

template <class TransferFunction> void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighbours[4] = {"neighbours[0]", "neighbours[1]", "neighbours[2]", "neighbours[3]"};
    static const char* const kMatrix[12] = {"matrix[0]", "matrix[1]", "matrix[2]",  "matrix[3]",
                                            "matrix[4]", "matrix[5]", "matrix[6]",  "matrix[7]",
                                            "matrix[8]", "matrix[9]", "matrix[10]", "matrix[11]"};
    TransferFixed(transfer, indices, kIndices);
    TransferFixed(transfer, neighbours, kNeighbours);
    TransferFixed(transfer, matrix, kMatrix);
}

template <class TransferFunction> void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(hash, "m_Hash");
    transfer.Transfer(offset, "m_Offset");
    transfer.Transfer(size, "m_Size");
}

template <class TransferFunction> void ProbeOcclusionRecord::Transfer(TransferFunction& transfer)
{
    static const char* const kLights[4] = {"m_LightIndex[0]", "m_LightIndex[1]", "m_LightIndex[2]", "m_LightIndex[3]"};
    static const char* const kOcclusion[4] = {"m_Occlusion[0]", "m_Occlusion[1]", "m_Occlusion[2]", "m_Occlusion[3]"};
    static const char* const kChannels[4] = {"m_MaskChannel[0]", "m_MaskChannel[1]", "m_MaskChannel[2]",
                                             "m_MaskChannel[3]"};
    TransferFixed(transfer, lightIndices, kLights);
    TransferFixed(transfer, occlusion, kOcclusion);
    TransferFixed(transfer, maskChannels, kChannels);
    // The channels are single bytes, so the record closes with an alignment step that reading and
    // writing both run.
    transfer.Align();
}

template <class TransferFunction> void LightProbes::LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(tetrahedra, "m_Tetrahedra");
    transfer.Transfer(hullRays, "m_HullRays");
    transfer.Transfer(probeSets, "m_ProbeSets");
    transfer.Transfer(positions, "m_Positions");
}

template <class TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Data, "m_Data");
    // The map travels as a list of plain records. A read rebuilds it from them: push_unsorted does
    // not keep the order, so sort_clear_duplicates must follow before find can be used.
    dynamic_array<ProbeSetMapEntry> map(kMemTempAlloc);
    for (const auto& entry : m_NonTetrahedralizedProbeSetIndexMap)
        map.push_back(ProbeSetMapEntry{entry.first, entry.second});
    transfer.Transfer(map, "m_NonTetrahedralizedProbeSetIndexMap");
    if (transfer.IsReading())
    {
        m_NonTetrahedralizedProbeSetIndexMap.clear();
        for (const ProbeSetMapEntry& entry : map)
            m_NonTetrahedralizedProbeSetIndexMap.push_unsorted(std::make_pair(entry.hash, entry.index));
        m_NonTetrahedralizedProbeSetIndexMap.sort_clear_duplicates();
    }
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

LightProbes::~LightProbes() {}

void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The check waits until loading is done because the tables refer to each other: a vertex index
    // can only be judged once the positions are in.
    RefuseInconsistentData();
}

// Tests the cells, then the hull rays, then the probe sets, and reports the first misfit it meets.
// Coefficient and occlusion counts are not part of it; the sampling functions test those arrays'
// sizes themselves.
core::string LightProbes::CheckTetrahedralization(const LightProbeData& data)
{
    const int64_t probes = int64_t(data.positions.size());
    const int64_t cells = int64_t(data.tetrahedra.size());
    bool outerCells = false;
    for (size_t i = 0; i < data.tetrahedra.size(); i++)
    {
        const Tetrahedron& cell = data.tetrahedra[i];
        for (int k = 0; k < 4; k++)
        {
            // Outer cells need four valid neighbours too, because the walk may leave through any
            // slot. With 10 cells, 0 to 9 pass and -1 fails.
            if (cell.neighbours[k] < 0 || cell.neighbours[k] >= cells)
                return Format("cell %d has neighbour %d of %d cells", int(i), cell.neighbours[k], int(cells));
            // Only the fourth index may be negative, as the mark of an outer cell; in slots 0 to 2
            // a negative index is refused.
            const bool outerSlot = k == 3 && cell.indices[3] < 0;
            if (!outerSlot && (cell.indices[k] < 0 || cell.indices[k] >= probes))
                return Format("cell %d has vertex %d of %d probes", int(i), cell.indices[k], int(probes));
        }
        outerCells |= cell.indices[3] < 0;
    }
    // Rays are indexed by probe, not by position on the hull, so one outer cell is enough to
    // require a ray for each probe. Without outer cells the array may be empty.
    if (outerCells && int64_t(data.hullRays.size()) < probes)
        return Format("%d hull rays for %d probes", int(data.hullRays.size()), int(probes));
    for (size_t i = 0; i < data.probeSets.size(); i++)
    {
        const ProbeSetIndex& set = data.probeSets[i];
        // A set may end exactly at the probe count: offset 8 and size 4 pass with 12 probes and
        // fail with 11. The comparison adds in 64 bits so that a large sum does not wrap to a
        // small one.
        if (set.offset < 0 || set.size < 0 || int64_t(set.offset) + int64_t(set.size) > probes)
            return Format("probe set %d holds probes %d to %d of %d", int(i), set.offset, set.offset + set.size,
                          int(probes));
    }
    return core::string();
}

void LightProbes::RefuseInconsistentData()
{
    const core::string fault = CheckTetrahedralization(m_Data);
    if (fault.empty())
        return;
    ErrorStringObject(Format("The light probes '%s' were refused: %s.", GetName(), fault.c_str()).c_str(),
                      GetInstanceID());
    // Everything goes together, since the map and the coefficients refer to the dropped probes.
    // Later readers then see an asset without probes, not partly valid tables.
    m_Data = LightProbeData();
    m_NonTetrahedralizedProbeSetIndexMap.clear();
    m_BakedCoefficients.clear();
    m_BakedLightOcclusion.clear();
}

bool LightProbes::SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                          const dynamic_array<ProbeOcclusionRecord>& occlusion)
{
    m_Data = data;
    m_BakedCoefficients = baked;
    m_BakedLightOcclusion = occlusion;
    RefuseInconsistentData();
    // A refusal leaves zero probes, so the counts tell the outcome: 100 given and 0 left returns
    // false.
    return m_Data.GetNumProbes() == data.GetNumProbes();
}

void LightProbes::SetNonTetrahedralizedProbeSet(const Hash128& hash, int32_t probeSetIndex)
{
    // Lookups need sorted keys, so each insertion is followed by a sort. The index is not checked
    // here but when it is looked up.
    m_NonTetrahedralizedProbeSetIndexMap.push_unsorted(std::make_pair(hash, probeSetIndex));
    m_NonTetrahedralizedProbeSetIndexMap.sort_clear_duplicates();
}

void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    const size_t count = coefficients != nullptr ? coefficients->size() : 0;
    // Null counts as 0 entries, so an asset that has probes ignores it and keeps its present
    // pointer.
    if (count != size_t(GetNumProbes()))
        return;
    // Only the pointer is stored, so the array has to stay alive while it is set. The callback
    // follows the assignment so that listeners already read the new coefficients.
    m_RealtimeCoefficients = coefficients;
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

// The entries are copies of the sets, so the map has to be built again when the sets change.
void LightProbes::CalculateProbeSetHashToIndex(const LightProbeData& data, vector_map<Hash128, ProbeSetIndex>& map)
{
    map.clear();
    for (const ProbeSetIndex& set : data.probeSets)
        map.push_unsorted(std::make_pair(set.hash, set));
    map.sort_clear_duplicates();
}

int LightProbes::GetPendingCoefficientsOffset(const vector_map<Hash128, ProbeSetIndex>& map, const Hash128& hash)
{
    auto it = map.find(hash);
    // -1 stands for an unknown hash; it cannot be confused with the offset of a checked set, since
    // the check refuses negative ones.
    return it != map.end() ? it->second.offset : -1;
}

std::pair<int32_t, int32_t> LightProbes::GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const
{
    // The consistency check does not cover this map, so an index past the sets is caught here and
    // answered like an unknown hash, with offset -1 and size 0.
    auto it = m_NonTetrahedralizedProbeSetIndexMap.find(hash);
    if (it == m_NonTetrahedralizedProbeSetIndexMap.end() || it->second < 0 ||
        size_t(it->second) >= m_Data.probeSets.size())
        return std::make_pair(-1, 0);
    const ProbeSetIndex& set = m_Data.probeSets[it->second];
    return std::make_pair(set.offset, set.size);
}

// cellIndex is both hint and result. With no cells it becomes 0 while weights and t stay as
// passed, which is why CalculateLightProbeSamplingCoordinates tests for tetrahedra first. Only
// outer cells write t.
void LightProbes::LightProbeData::GetLightProbeInterpolationWeights(const Vector3f& position, int& cellIndex,
                                                                    Vector4f& weights, float& t) const
{
    const int cellCount = int(tetrahedra.size());
    if (cellIndex < 0 || cellIndex >= cellCount)
        cellIndex = 0;
    const uint32_t probeCount = uint32_t(positions.size());
    int twoStepsBack = -1, oneStepBack = -1;
    // The cell count bounds the walk, so a longer cycle through the neighbours ends too.
    for (int step = 0; step < cellCount; step++)
    {
        const Tetrahedron& cell = tetrahedra[cellIndex];
        const Vector3f* vertices[4];
        for (int k = 0; k < 4; k++)
            vertices[k] = uint32_t(cell.indices[k]) < probeCount ? &positions[cell.indices[k]] : nullptr;
        if (cell.indices[3] < 0)
            GetBarycentricCoordinatesForOuterCell(vertices, hullRays, position, cell, weights, t);
        else
        {
            // The matrix maps the offset from vertex 3 to the first three weights, and the fourth
            // is what is missing to 1. At vertex 3 itself d is zero, which gives 0, 0, 0, 1.
            const Vector3f d = position - *vertices[3];
            const float* m = cell.matrix;
            weights.x = m[0] * d.x + m[3] * d.y + m[6] * d.z;
            weights.y = m[1] * d.x + m[4] * d.y + m[7] * d.z;
            weights.z = m[2] * d.x + m[5] * d.y + m[8] * d.z;
            weights.w = 1.0f - weights.x - weights.y - weights.z;
        }
        if (NotNegative(weights.x) && NotNegative(weights.y) && NotNegative(weights.z) && NotNegative(weights.w))
            return;
        // Rounding can make two neighbours each point at the other. On the path A, B, A the third
        // step finds A equal to twoStepsBack and settles for it, although a weight there is still
        // negative.
        if (cellIndex == twoStepsBack)
            return;
        int next;
        // Leaves through the slot of the smallest weight. The comparisons are strict, so a tie
        // goes to the later slot: 0.5, -0.2, 0.9, -0.2 gives next = 3.
        if (weights.x < weights.y && weights.x < weights.z && weights.x < weights.w)
            next = 0;
        else if (weights.y < weights.z && weights.y < weights.w)
            next = 1;
        else if (weights.z < weights.w)
            next = 2;
        else
            next = 3;
        twoStepsBack = oneStepBack;
        oneStepBack = cellIndex;
        cellIndex = cell.neighbours[next];
    }
}

namespace LightProbeUtils
{
// Drops the axis on which the normal is largest, which keeps the divisor as far from zero as
// possible; the point's coordinate on that axis is ignored. For the triangle (0,0,0), (1,0,0),
// (0,1,0) and the point (0.25, 0.25, 5), n.z is 1, nu is 0.5 and nv is 0.25, so the weights are
// 0.5, 0.25, 0.25.
Vector3f BarycentricCoordinates3DTriangle(const Vector3f triangle[3], const Vector3f& point)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // Signed areas in the coordinate plane (u, v) where the triangle's projection is largest.
    auto area = [](float x1, float y1, float x2, float y2, float x3, float y3)
    { return (x1 - x2) * (y2 - y3) - (x2 - x3) * (y1 - y2); };
    float nu, nv, ood;
    if (ax >= ay && ax >= az)
    {
        nu = area(point.y, point.z, b.y, b.z, c.y, c.z);
        nv = area(point.y, point.z, c.y, c.z, a.y, a.z);
        ood = 1.0f / n.x;
    }
    else if (ay >= az)
    {
        nu = area(point.x, point.z, b.x, b.z, c.x, c.z);
        nv = area(point.x, point.z, c.x, c.z, a.x, a.z);
        // Projected on x and z, the signed area comes out as -n.y, while the other two planes give
        // n.x and n.z, hence the minus sign.
        ood = 1.0f / -n.y;
    }
    else
    {
        nu = area(point.x, point.y, b.x, b.y, c.x, c.y);
        nv = area(point.x, point.y, c.x, c.y, a.x, a.y);
        ood = 1.0f / n.z;
    }
    const float u = nu * ood, v = nv * ood;
    return Vector3f(u, v, 1.0f - u - v);
}

// Shifts t by a/3 to remove the square term and solves s^3 + 3 D s + 2 F in double precision. A
// positive discriminant leaves one real root, returned whatever its sign; otherwise three roots
// come from cosines a third of a turn apart. For a = -6, b = 11, c = -6, D is -1/3 and F is 0, the
// roots come out as 3, 1 and 2, and 1 is returned.
float SolveCubic(float a, float b, float c)
{
    const double da = a, db = b, dc = c;
    const double C = da / 3.0;
    const double D = db / 3.0 - C * C;
    const double F = C * C * C - C * db / 2.0 + dc / 2.0;
    const double discriminant = D * D * D + F * F;
    if (discriminant > 0.0)
    {
        const double G = std::cbrt(std::sqrt(discriminant) - F);
        return float(G - C - D / G);
    }
    const double theta = std::acos(-F / std::sqrt(-D * D * D));
    const double scale = 2.0 * std::sqrt(-D);
    const double roots[3] = {scale * std::cos(theta / 3.0) - C,
                             scale * std::cos((theta + 6.2831854820251465) / 3.0) - C,
                             scale * std::cos((theta + 12.566370964050293) / 3.0) - C};
    double best = -1.0, largest = roots[0];
    bool found = false;
    for (double root : roots)
    {
        largest = std::max(largest, root);
        if (root >= 0.0 && (!found || root < best))
        {
            best = root;
            found = true;
        }
    }
    return float(found ? best : largest);
}

float SolveQuadratic(float a, float b, float c)
{
    // Dividing by a tiny a would blow up, so the equation is then solved as linear. If b is tiny
    // too, or no real root exists, t is 0 and the hull face is used unmoved.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    // Takes the root with the plus sign: for 1, -3, 2 the discriminant is 1 and the result (1 + 3)
    // / 2 = 2, not the other root 1.
    return (std::sqrt(discriminant) - b) / (2.0f * a);
}
} // namespace LightProbeUtils

void GetBarycentricCoordinatesForOuterCell(const Vector3f* const vertices[3], const dynamic_array<Vector3f>& hullRays,
                                           const Vector3f& position, const Tetrahedron& cell, Vector4f& weights,
                                           float& t)
{
    const Vector3f& a = *vertices[0];
    const Vector3f& b = *vertices[1];
    const Vector3f& c = *vertices[2];
    // Negative on the inner side of the face; a point exactly on it gives 0 and stays with the
    // outer cell.
    const float side = Dot(position - a, Cross(c - a, b - a));
    if (side < 0.0f)
    {
        // Inside the hull face: the walk moves on to the inner tetrahedron behind it.
        t = side;
        // The -1 in w is the smallest of the four weights, which makes the walk take
        // neighbours[3].
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    // The matrix turns the position into the coefficients of the cell's polynomial. Its root t
    // says how far the three vertices slide along their hull rays, and the weights are then taken
    // in the moved triangle.
    const float* m = cell.matrix;
    const float pa = m[0] * position.x + m[3] * position.y + m[6] * position.z + m[9];
    const float pb = m[1] * position.x + m[4] * position.y + m[7] * position.z + m[10];
    const float pc = m[2] * position.x + m[5] * position.y + m[8] * position.z + m[11];
    t = cell.indices[3] == -1 ? LightProbeUtils::SolveCubic(pa, pb, pc) : LightProbeUtils::SolveQuadratic(pa, pb, pc);
    const Vector3f moved[3] = {a + t * hullRays[cell.indices[0]], b + t * hullRays[cell.indices[1]],
                               c + t * hullRays[cell.indices[2]]};
    const Vector3f w = LightProbeUtils::BarycentricCoordinates3DTriangle(moved, position);
    // With w at 0, a negative x, y or z is the smallest weight, so the walk goes on to a side
    // neighbour and not through slot 3.
    weights = Vector4f(w.x, w.y, w.z, 0.0f);
}

void GetShaderSHL1CoeffsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f out[3], bool floatTextures)
{
    for (int channel = 0; channel < 3; channel++)
    {
        // Each colour channel owns nine consecutive coefficients: channel 1 starts at sh[9], so
        // its linear terms are sh[12], sh[10], sh[11] and its constant is sh[9] - sh[15]. The flag
        // only decides whether the constant comes last or first.
        const float* k = sh.sh + 9 * channel;
        out[channel] =
            floatTextures ? Vector4f(k[3], k[1], k[2], k[0] - k[6]) : Vector4f(k[0] - k[6], k[3], k[1], k[2]);
    }
}

void GetShaderSHL1CoeffsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f out[3])
{
    GetShaderSHL1CoeffsFromNormalizedSH(sh, out, GetGraphicsCaps().m_SupportsTextureFormat[6]);
}

int GetLightProbesCoefficientType(const LightProbeContext& context, const RenderNode& node,
                                  bool realtimeLightmapsEnabled)
{
    const uint32_t flags = node.GetFlags();
    const uint32_t usage = (flags >> kLightProbeUsageShift) & 3;
    const bool explicitProbe = (flags & kExplicitLightProbeBit) != 0;
    // The usage bits count only when there are tetrahedra to search, while the explicit flag is
    // content with baked probes alone.
    const bool usesProbes = (usage != 0 && context.probesTetrahedralized) || (explicitProbe && context.probesBaked);
    const bool baked = node.lightmapIndex < 0xFFFE;
    // A realtime lightmap of the node's own is tested first and rules out probe light whatever
    // else is set. Indices from 0xFFFE up count as no lightmap, here and for the baked one.
    if (node.realtimeLightmapIndex < 0xFFFE)
        return kLightProbeCoefficientsNone;
    // A node with a baked lightmap takes only the realtime probes, so baked light is not added
    // twice. With lightmap index 3, usable probes and realtime lightmaps enabled, lodMask 2 gives
    // realtime (4), while lodMask 1 falls through to none.
    if (node.lodMask >= 2 && usesProbes && realtimeLightmapsEnabled)
        return baked ? kLightProbeCoefficientsRealtime : kLightProbeCoefficientsBakedAndRealtime;
    if (baked)
        return kLightProbeCoefficientsNone;
    return usesProbes ? kLightProbeCoefficientsBakedAndRealtime : kLightProbeCoefficientsAmbient;
}

// Null has two causes: no lightmap settings, or settings that give no probes.
LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

IMPLEMENT_REGISTER_CLASS(LightProbes)
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)
