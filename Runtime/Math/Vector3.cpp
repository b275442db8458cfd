/*
 * Interpolates between vectors along an arc and normalizes vectors of extreme length. Slerp
 * rotates the direction of a toward b with a Matrix3x3f and mixes the lengths linearly, falling
 * back to Lerp for near-zero or near-parallel input. NormalizeRobust works in double after zeroing
 * components within epsilon, and also returns the reciprocal length.
 */
#include "Runtime/Math/Vector3.h"

#include "Runtime/Math/Matrix3x3.h"

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    if (lengthA < 1e-5f || lengthB < 1e-5f)
        return Lerp(a, b, t);

    const float cosine = Dot(a, b) / (lengthA * lengthB);
    // Near-parallel vectors have a cross product too close to zero to normalize. Past this test
    // and the next, cosine is within the range of acos.
    if (cosine > 0.99999f)
        return Lerp(a, b, t);

    const Vector3f unitA = a / lengthA;
    Matrix3x3f rotation;
    if (cosine < -0.99999f)
    {
        // Opposite directions span no plane: turn about any axis perpendicular to a.
        rotation.SetAxisAngle(OrthoNormalVectorFast(unitA), t * 3.1415927f);
    }
    else
    {
        rotation.SetAxisAngle(Normalize(Cross(a, b)), std::acos(cosine) * t);
    }
    const float length = (1.0f - t) * lengthA + t * lengthB;
    return rotation.MultiplyVector3(unitA) * length;
}

Vector3f NormalizeRobust(const Vector3f& v, float& outReciprocalLength, float epsilon)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= epsilon ? 0.0f : v[i];

    // Largest magnitude; on ties the earlier axis wins.
    int largest = 0;
    if (std::fabs(c[1]) > std::fabs(c[largest]))
        largest = 1;
    if (std::fabs(c[2]) > std::fabs(c[largest]))
        largest = 2;
    const double m = std::fabs(static_cast<double>(c[largest]));
    if (m == 0.0)
    {
        outReciprocalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest magnitude first keeps the squares in range.
    const int p = (largest + 1) % 3;
    const int q = (largest + 2) % 3;
    const double pm = c[p] / m;
    const double qm = c[q] / m;
    // The 1.0 is the largest component after division. For (3, 0, 4), m is 4, pm 0.75 and k 0.8,
    // so the result is (0.6, 0, 0.8) and the reciprocal 0.2.
    const double k = 1.0 / std::sqrt(pm * pm + qm * qm + 1.0);

    Vector3f result;
    result[largest] = static_cast<float>(c[largest] < 0.0f ? -k : k);
    result[p] = static_cast<float>(pm * k);
    result[q] = static_cast<float>(qm * k);
    outReciprocalLength = static_cast<float>(k / m);
    return result;
}
