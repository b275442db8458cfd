#pragma once
// What tells the realtime-GI runtime that its inputs changed, and the
// environment it bounces: 128-bit hashes chained through SpookyHash from the
// seed pair (0, 0) with positions quantised to thousandths, and the sky's
// emission as a small cube of linear colours (6 × N × N texels of four floats,
// faces +X, −X, +Y, −Y, +Z, −Z, rows as read back).
//
//   float cube[6 * 8 * 8 * 4];
//   GenerateEnvironmentDataFromColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 8, cube);  // 0.2140411 each
//   Hash128 h = ComputeEnvironmentLightingHash(settings);
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>

struct ImageReference;

// The device's colour-space conversion per channel (values above 1 use the 2.2 power
// law); alpha kept.
ColorRGBAf GammaToLinearForGI(const ColorRGBAf& c);

// Every texel gets the colour converted to linear; always true.
bool GenerateEnvironmentDataFromColor(const ColorRGBAf& color, int resolution, float* output);
// Trilight ambient: equator on the four side faces, sky on +Y, ground on −Y,
// each rounded to 8 bits first; false for a null output.
bool GenerateTrilightEnvironmentData(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground,
                                     int resolution, float* output);

// Converts one read-back face image (8-bit or float ARGB; others are left alone)
// into the face's texels of the output; the multiplier scales gamma-space values.
struct CalculateEnlightenEnvironmentFaceProcessor
{
    float* output;
    float multiplier;
    void operator()(const ImageReference& image, int face, const Vector3f& right, const Vector3f& up,
                    const Vector3f& forward, bool gammaInput) const;
};

// The ambient of the render settings as the environment hash reads it.
struct EnvironmentLightingInputs
{
    int ambientMode = 0; // 0 skybox, 1 trilight, others flat
    bool hasSkyboxMaterial = false;
    Hash128 skyboxHash; // the skybox's hash, when there is a skybox material
    float ambientIntensity = 1.0f;
    ColorRGBAf skyColor, equatorColor, groundColor;
};
Hash128 ComputeEnvironmentLightingHash(const EnvironmentLightingInputs& inputs);

Hash128 CombineHashes(const Hash128& a, const Hash128& b, const Hash128& c);
Hash128 QuantisedVectorHash(const Vector3f& v);
Hash128 QuantisedMatrixHash(const Matrix4x4f& m);

namespace gi
{
// Bit 1 realtime emission, bit 2 baked emission, bit 4 emission black.
inline bool HasRealtimeEmissive(uint32_t lightmapFlags)
{
    return (lightmapFlags & 5) == 1;
}
inline bool HasBakedEmissive(uint32_t lightmapFlags)
{
    return (lightmapFlags & 6) == 2;
}
} // namespace gi

// Reference-counted blocks shared with the kit; any thread may retain or release.
class RefcountedData
{
public:
    virtual void Deallocate() = 0;
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // Deallocates when the count falls to 0 or below.
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) - 1 <= 0)
            Deallocate();
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

protected:
    virtual ~RefcountedData() {}
    std::atomic<int> m_RefCount{1};
};

// Asks the application to repaint; the player has none, so nothing happens.
void Repaint();
