#pragma once
// A small tetrahedralization for the light probe tests: the unit tetrahedron
// (1,0,0), (0,1,0), (0,0,1), (0,0,0) with an outer cell past each face.
//
//   LightProbes::LightProbeData data = light_probe_test_support::UnitTetrahedron();
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>

namespace light_probe_test_support
{
// The determinant of the columns a, b, c.
inline double Det(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return double(Dot(a, Cross(b, c)));
}

// Coefficients (t^3, t^2, t, 1) of det(B' - A', C' - A', P - A') with X' = X + t ray(X).
inline void FacePolynomial(const Vector3f v[3], const Vector3f rays[3], const Vector3f& p, double out[4])
{
    double values[4];
    const double ts[4] = {0.0, 1.0, -1.0, 2.0};
    for (int i = 0; i < 4; i++)
    {
        const float t = float(ts[i]);
        const Vector3f a = v[0] + t * rays[0], b = v[1] + t * rays[1], c = v[2] + t * rays[2];
        values[i] = Det(b - a, c - a, p - a);
    }
    // Interpolation through t = 0, 1, -1, 2.
    const double d = values[0];
    const double s1 = (values[1] + values[2]) / 2.0 - d; // c2
    const double o1 = (values[1] - values[2]) / 2.0;     // c3 + c1
    const double c3 = (values[3] - d - 4.0 * s1 - 2.0 * o1) / 6.0;
    out[0] = c3;
    out[1] = s1;
    out[2] = o1 - c3;
    out[3] = d;
}

// The outer cell of a hull face: its polynomial's coefficients as an affine function of P.
inline Tetrahedron OuterCell(const dynamic_array<Vector3f>& positions, const dynamic_array<Vector3f>& rays, int i0,
                             int i1, int i2, const int neighbours[4])
{
    Tetrahedron cell;
    cell.indices[0] = i0;
    cell.indices[1] = i1;
    cell.indices[2] = i2;
    const Vector3f v[3] = {positions[i0], positions[i1], positions[i2]};
    const Vector3f r[3] = {rays[i0], rays[i1], rays[i2]};
    double at[4][4];
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int k = 0; k < 4; k++)
        FacePolynomial(v, r, points[k], at[k]);
    const bool cubic = std::fabs(at[0][0]) > 1e-9;
    cell.indices[3] = cubic ? -1 : -2;
    // Cubic: (a, b, c) of t^3 + a t^2 + b t + c; quadratic: (a, b, c) of a t^2 + b t + c.
    for (int row = 0; row < 3; row++)
    {
        const int term = cubic ? row + 1 : row + 1;
        const double scale = cubic ? at[0][0] : 1.0;
        const double base = at[0][term] / scale;
        for (int axis = 0; axis < 3; axis++)
            cell.matrix[row + 3 * axis] = float(at[axis + 1][term] / scale - base);
        cell.matrix[9 + row] = float(base);
    }
    for (int k = 0; k < 4; k++)
        cell.neighbours[k] = neighbours[k];
    return cell;
}

// One tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) and an outer cell past each face,
// hull rays pointing away from the centre.
inline LightProbes::LightProbeData UnitTetrahedron()
{
    LightProbes::LightProbeData data;
    data.positions.push_back(Vector3f(1, 0, 0));
    data.positions.push_back(Vector3f(0, 1, 0));
    data.positions.push_back(Vector3f(0, 0, 1));
    data.positions.push_back(Vector3f(0, 0, 0));
    const Vector3f centre(0.25f, 0.25f, 0.25f);
    for (const Vector3f& p : data.positions)
        data.hullRays.push_back(p - centre);
    Tetrahedron inner = {};
    // Weights of vertices 0, 1, 2 are x, y, z of (P - vertex 3).
    inner.indices[0] = 0;
    inner.indices[1] = 1;
    inner.indices[2] = 2;
    inner.indices[3] = 3;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        inner.matrix[i] = identity[i];
    // Faces opposite vertex 0, 1, 2, 3 are outer cells 1 to 4.
    inner.neighbours[0] = 1;
    inner.neighbours[1] = 2;
    inner.neighbours[2] = 3;
    inner.neighbours[3] = 4;
    data.tetrahedra.push_back(inner);
    // Each face ordered so that (C - A) x (B - A) points out of the hull.
    const int faces[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};
    for (const auto& face : faces)
    {
        const int neighbours[4] = {1, 2, 3, 0};
        data.tetrahedra.push_back(OuterCell(data.positions, data.hullRays, face[0], face[1], face[2], neighbours));
    }
    return data;
}
} // namespace light_probe_test_support
