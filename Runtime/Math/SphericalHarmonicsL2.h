#pragma once
// Order-2 spherical harmonics of an RGB signal: 9 coefficients per channel, red
// (0 to 8), then green (9 to 17), then blue (18 to 26).
//
//   SphericalHarmonicsL2 sh;
//   sh.SetZero();
//   sh.AddAmbientLight(ambient);
//   sh.AddDirectionalLight(Vector3f(0, 1, 0), sky - ambient);
//   Vector4f constants[7];                       // SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC
//   GetShaderConstantsFromNormalizedSH(sh, constants);
//
// Within a channel: the constant term, the linear terms y, z, x, then the xy, yz,
// (3z^2 - 1), xz and (x^2 - y^2) terms.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct SphericalHarmonicsL2
{
    enum
    {
        kCoeffCount = 9,
        kColorCount = 3,
        kFloatCount = kCoeffCount * kColorCount
    };

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // The colour's r, g and b to the constant terms (alpha ignored).
    void AddAmbientLight(const ColorRGBAf& color);
    // A directional light coming from direction (a unit vector towards the light).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    float GetCoefficient(int channel, int index) const { return sh[channel * kCoeffCount + index]; }
    float& GetCoefficient(int channel, int index) { return sh[channel * kCoeffCount + index]; }
    bool operator==(const SphericalHarmonicsL2& other) const;

    float sh[kFloatCount];
};

// The seven shader vectors of normalised coefficients: for channel k (r, g, b)
// out[k] = (x, y, z linear terms, constant - (3z^2 - 1) term) and
// out[3 + k] = (xy, yz, 3 * (3z^2 - 1), xz terms); out[6] the three (x^2 - y^2)
// terms and 1.
void GetShaderConstantsFromNormalizedSH(const SphericalHarmonicsL2& sh, Vector4f (&out)[7]);
