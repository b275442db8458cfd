#pragma once
// Baked light probes: positions with L2 spherical harmonics, baked occlusion of up
// to four lights, and a tetrahedralization (inner tetrahedra and outer cells past
// the hull) that a walk from a hint cell searches for the cell holding a point.
// The scene's lightmap settings reference the asset; render loops interpolate it.
//
//   LightProbes* probes = GetLightProbes();             // the active scene's, or null
//   int cell = renderer.lightProbeHint;                 // -1 the first time
//   Vector4f weights; float t;
//   probes->GetData().GetLightProbeInterpolationWeights(position, cell, weights, t);
//   probes->SetRealtimeCoefficients(&array);            // one entry per probe, else ignored
//
// The data is fixed once loaded and read by render and blend jobs without locks;
// only the realtime pointer changes, on the main thread, between frames.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>

struct RenderNode;
struct LightProbeContext;

struct Tetrahedron
{
    static const char* GetTypeString() { return "Tetrahedron"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // indices[3] negative: an outer cell, -1 solved with a cubic, other values a quadratic.
    int32_t indices[4];
    int32_t neighbours[4];
    // A 3x3 matrix in column order, then a 3-vector.
    float matrix[12];
};

struct ProbeSetIndex
{
    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    Hash128 hash;
    int32_t offset;
    int32_t size;
};

struct ProbeOcclusionRecord
{
    static const char* GetTypeString() { return "ProbeOcclusionRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    int32_t lightIndices[4];
    float occlusion[4];
    int8_t maskChannels[4];
};

enum LightProbeCoefficientType
{
    kLightProbeCoefficientsNone = 0,
    kLightProbeCoefficientsAmbient = 1,
    kLightProbeCoefficientsBaked = 2,
    kLightProbeCoefficientsRealtime = 4,
    kLightProbeCoefficientsBakedAndRealtime = 6
};

class LightProbes : public NamedObject
{
    DECLARE_RUNTIME_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct LightProbeData
    {
        static const char* GetTypeString() { return "LightProbeData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);

        int GetNumProbes() const { return int(positions.size()); }
        // The cell holding the position, from the hint; see the walk's rules in the .cpp.
        void GetLightProbeInterpolationWeights(const Vector3f& position, int& cellIndex, Vector4f& weights,
                                               float& t) const;

        dynamic_array<Tetrahedron> tetrahedra;
        dynamic_array<Vector3f> hullRays;
        dynamic_array<ProbeSetIndex> probeSets;
        dynamic_array<Vector3f> positions;
    };

    LightProbes(MemLabelId label, ObjectCreationMode mode);
    ~LightProbes() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const LightProbeData& GetData() const { return m_Data; }
    int GetNumProbes() const { return m_Data.GetNumProbes(); }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<ProbeOcclusionRecord>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Accepted only with one entry per probe (null counts as none); waits for no job
    // (render jobs finish inside the loop that starts them), then announces the change.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

    static void CalculateProbeSetHashToIndex(const LightProbeData& data, vector_map<Hash128, ProbeSetIndex>& map);
    static int GetPendingCoefficientsOffset(const vector_map<Hash128, ProbeSetIndex>& map, const Hash128& hash);
    std::pair<int32_t, int32_t> GetNonTetrahedralizedProbeSetIndexOffsetAndSize(const Hash128& hash) const;

    // Fills the asset (the data builder and tests); the tables are checked as after a load.
    bool SetData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& baked,
                 const dynamic_array<ProbeOcclusionRecord>& occlusion);
    void SetNonTetrahedralizedProbeSet(const Hash128& hash, int32_t probeSetIndex);
    // An empty string when every index the walk follows fits the counts, else what does not.
    static core::string CheckTetrahedralization(const LightProbeData& data);

private:
    void RefuseInconsistentData();

    LightProbeData m_Data;
    vector_map<Hash128, int32_t> m_NonTetrahedralizedProbeSetIndexMap;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<ProbeOcclusionRecord> m_BakedLightOcclusion;
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// The light probes of the active scene's lightmap settings, or null.
LightProbes* GetLightProbes();

// Weights and t of a point in an outer cell: vertices 0 to 2 of the cell, the hull rays.
void GetBarycentricCoordinatesForOuterCell(const Vector3f* const vertices[3], const dynamic_array<Vector3f>& hullRays,
                                           const Vector3f& position, const Tetrahedron& cell, Vector4f& weights,
                                           float& t);

namespace LightProbeUtils
{
// Barycentric weights of the point's projection onto the triangle's plane.
Vector3f BarycentricCoordinates3DTriangle(const Vector3f triangle[3], const Vector3f& point);
// The outer-cell polynomials: smallest non-negative root of t^3 + a t^2 + b t + c (the
// largest when all are negative), and the root of a t^2 + b t + c.
float SolveCubic(float a, float b, float c);
float SolveQuadratic(float a, float b, float c);
} // namespace LightProbeUtils

// Constant and linear terms per colour channel, ordered for the device's float-texture support.
void GetShaderSHL1CoeffsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f out[3], bool floatTextures);
void GetShaderSHL1CoeffsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f out[3]);

// The probe lighting a node receives (LightProbeCoefficientType).
int GetLightProbesCoefficientType(const LightProbeContext& context, const RenderNode& node,
                                  bool realtimeLightmapsEnabled);
