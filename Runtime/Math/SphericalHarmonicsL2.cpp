/*
 * Accumulates ambient and directional light into 27 coefficients and repacks them for a shader.
 * Each operation adds to what is already stored, so a sum has to start from SetZero or from known
 * coefficients. The repacking folds part of the (3z^2 - 1) term into the constant, which saves the
 * shader a subtraction.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& c : sh)
        c = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    // Ambient light is the same from each direction, so the linear and quadratic terms stay as
    // they are.
    sh[0] += color.r;
    sh[kCoeffCount] += color.g;
    sh[2 * kCoeffCount] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // Scales the light so that a diffuse surface facing it receives its colour.
    const float kNormalization = 2.956793f;
    const float x = direction.x;
    const float y = direction.y;
    const float z = direction.z;
    const float channels[kColorCount] = {color.r * kNormalization, color.g * kNormalization, color.b * kNormalization};
    for (int k = 0; k < kColorCount; ++k)
    {
        // Basis constant times the band's normalisation, as two multiplications.
        const float c = channels[k];
        float* s = sh + k * kCoeffCount;
        // Example: white light from (0, 0, 1) adds about 0.2353 to s[0], 0.4706 to s[2] and 0.1471
        // to s[6]. For a normal along z that gives 0.2353 + 0.4706 + 0.1471 * (3 - 1) = 1.
        s[0] += 0.2820948f * 0.28209478f * c;
        s[1] += 0.48860252f * 0.32573497f * y * c;
        s[2] += 0.48860252f * 0.32573497f * z * c;
        s[3] += 0.48860252f * 0.32573497f * x * c;
        s[4] += 1.0925485f * 0.2731371f * x * y * c;
        s[5] += 1.0925485f * 0.2731371f * y * z * c;
        s[6] += 0.9461747f * 0.07884789f * (z * z - 0.33333334f) * c;
        s[7] += 1.0925485f * 0.2731371f * x * z * c;
        s[8] += 0.54627424f * 0.13656855f * (x * x - y * y) * c;
    }
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& other) const
{
    // Exact comparison without tolerance; a NaN coefficient makes an object unequal even to
    // itself.
    for (int i = 0; i < kFloatCount; ++i)
        if (sh[i] != other.sh[i])
            return false;
    return true;
}

void GetShaderConstantsFromNormalizedSH(const SphericalHarmonicsL2& harmonics, Vector4f (&out)[7])
{
    const float* sh = harmonics.sh;
    for (int k = 0; k < SphericalHarmonicsL2::kColorCount; ++k)
    {
        const int b = k * SphericalHarmonicsL2::kCoeffCount;
        // c * (3z^2 - 1) equals 3c * z^2 - c: the -c goes into this constant, the 3c into the next
        // vector.
        out[k] = Vector4f(sh[b + 3], sh[b + 1], sh[b + 2], sh[b + 0] - sh[b + 6]);
        out[3 + k] = Vector4f(sh[b + 4], sh[b + 5], 3.0f * sh[b + 6], sh[b + 7]);
    }
    out[6] = Vector4f(sh[8], sh[17], sh[26], 1.0f);
}
