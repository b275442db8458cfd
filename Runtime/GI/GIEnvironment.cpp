/*
 * Fills a six-face cube of linear float texels for ambient light and computes 128-bit hashes of
 * lighting inputs, vectors and matrices. A single colour is written straight into the cube, while
 * the trilight path paints one 8-bit image per face and passes it to the face processor, which
 * converts it and places it in the output. The hash functions share one running pair of 64-bit
 * values, where each step's result seeds the next, so the order of steps is part of the result.
 */
#include "Runtime/GI/GIEnvironment.h"

#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Utilities/Hash.h"

#include <cmath>
#include <cstring>
#include <vector>

ColorRGBAf GammaToLinearForGI(const ColorRGBAf& c)
{
    return ColorRGBAf(Tintwork::GammaToLinearSpace(c.r), Tintwork::GammaToLinearSpace(c.g), Tintwork::GammaToLinearSpace(c.b), c.a);
}

bool GenerateEnvironmentDataFromColor(const ColorRGBAf& color, int resolution, float* output)
{
    const ColorRGBAf linear = GammaToLinearForGI(color);
    // A null output or non-positive resolution gives a count of 0, so nothing is written. The cast
    // comes first so that the product is formed in size_t; resolution 8 gives 384 texels, or 1536
    // floats.
    const size_t texels = output && resolution > 0 ? (size_t)6 * resolution * resolution : 0;
    for (size_t i = 0; i < texels; ++i)
    {
        output[i * 4 + 0] = linear.r;
        output[i * 4 + 1] = linear.g;
        output[i * 4 + 2] = linear.b;
        output[i * 4 + 3] = linear.a;
    }
    return true;
}

namespace
{
uint8_t ToByte(float v)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 128, which reads back as about
    // 0.502.
    return (uint8_t)(v * 255.0f + 0.5f);
}
} // namespace

bool GenerateTrilightEnvironmentData(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground,
                                     int resolution, float* output)
{
    if (!output || resolution <= 0)
        return false;
    const ColorRGBAf* faces[6] = {&equator, &equator, &sky, &ground, &equator, &equator};
    const CalculateEnlightenEnvironmentFaceProcessor processor{output, 1.0f};
    std::vector<uint8_t> pixels((size_t)resolution * resolution * 4);
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& c = *faces[face];
        // The byte order must match the processor, which skips byte 0 as alpha and reads red,
        // green and blue from bytes 1 to 3.
        const uint8_t argb[4] = {ToByte(c.a), ToByte(c.r), ToByte(c.g), ToByte(c.b)};
        for (size_t i = 0; i < pixels.size(); i += 4)
            memcpy(&pixels[i], argb, 4);
        const ImageReference image(resolution, resolution, resolution * 4, kTexFormatARGB32, pixels.data());
        // The colours are still in gamma space, so the flag leaves their one conversion to the
        // processor, which ignores the three vectors.
        processor(image, face, Vector3f(), Vector3f(), Vector3f(), true);
    }
    return true;
}

void CalculateEnlightenEnvironmentFaceProcessor::operator()(const ImageReference& image, int face, const Vector3f&,
                                                            const Vector3f&, const Vector3f&, bool gammaInput) const
{
    const bool bytes = image.GetFormat() == kTexFormatARGB32;
    const bool floats = image.GetFormat() == kTexFormatARGBFloat;
    if (!output || image.IsEmpty() || (!bytes && !floats) || face < 0 || face > 5)
        return;
    const int n = image.GetWidth();
    // Faces are packed by this image's own size, so all six must share it: at 8 × 8, face 2 starts
    // at float 512.
    float* out = output + (size_t)face * n * image.GetHeight() * 4;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < n; ++x, out += 4)
        {
            for (int c = 0; c < 3; ++c)
            {
                float v;
                if (bytes)
                    v = row[x * 4 + 1 + c] / 255.0f;
                else
                    memcpy(&v, row + (x * 4 + 1 + c) * sizeof(float), sizeof(float));
                // Linear input goes to gamma space and back so that the multiplier acts there in
                // both cases. Gamma 0.25 with multiplier 2 converts 0.5, giving about 0.214.
                out[c] = gammaInput ? Tintwork::GammaToLinearSpace(multiplier * v)
                                    : Tintwork::GammaToLinearSpace(multiplier * Tintwork::LinearToGammaSpace(v));
            }
            out[3] = 1.0f;
        }
    }
}

namespace
{
// The pair is both seed and result, so callers must initialise it before the first call.
void Chain(uint64_t& h1, uint64_t& h2, const void* data, size_t size)
{
    SpookyHash::Hash128(data, size, &h1, &h2);
}

void ChainColor(uint64_t& h1, uint64_t& h2, const ColorRGBAf& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    Chain(h1, h2, v, sizeof(v));
}

int32_t Quantise(float v)
{
    // A positive value rounds to the nearest thousandth: 1.2346 becomes 1235. Inputs that land on
    // the same step hash alike.
    return (int32_t)(v * 1000.0f + 0.5f);
}
} // namespace

Hash128 ComputeEnvironmentLightingHash(const EnvironmentLightingInputs& in)
{
    uint64_t h1 = 0, h2 = 0;
    // Mode 0 without a material falls through to the last branch and hashes the sky colour, which
    // adds nothing when its red, green and blue are zero.
    if (in.ambientMode == 0 && in.hasSkyboxMaterial)
    {
        h1 = in.skyboxHash.u64[0];
        h2 = in.skyboxHash.u64[1];
        Chain(h1, h2, &in.ambientIntensity, 4);
    }
    else if (in.ambientMode == 1)
    {
        ChainColor(h1, h2, GammaToLinearForGI(in.skyColor));
        ChainColor(h1, h2, GammaToLinearForGI(in.equatorColor));
        ChainColor(h1, h2, GammaToLinearForGI(in.groundColor));
    }
    else if (in.skyColor.r != 0.0f || in.skyColor.g != 0.0f || in.skyColor.b != 0.0f)
        ChainColor(h1, h2, GammaToLinearForGI(in.skyColor));
    const float mode = (float)in.ambientMode;
    // Chaining the mode separates modes whose colours are equal.
    Chain(h1, h2, &mode, 4);
    const uint32_t salt = 0x0C02D526;
    Chain(h1, h2, &salt, 4);
    return Hash128(h1, h2);
}

Hash128 CombineHashes(const Hash128& a, const Hash128& b, const Hash128& c)
{
    // The first hash is the seed and the others are chained in turn, so swapping arguments changes
    // the result.
    uint64_t h1 = a.u64[0], h2 = a.u64[1];
    Chain(h1, h2, &b, 16);
    Chain(h1, h2, &c, 16);
    return Hash128(h1, h2);
}

Hash128 QuantisedVectorHash(const Vector3f& v)
{
    const int32_t q[3] = {Quantise(v.x), Quantise(v.y), Quantise(v.z)};
    uint64_t h1 = 0, h2 = 0;
    Chain(h1, h2, q, sizeof(q));
    return Hash128(h1, h2);
}

Hash128 QuantisedMatrixHash(const Matrix4x4f& m)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = Quantise(m.m_Data[i]);
    uint64_t h1 = 0, h2 = 0;
    Chain(h1, h2, q, sizeof(q));
    return Hash128(h1, h2);
}

void Repaint() {}
