/*
 * Checks the 4x4 and 3x3 matrix code against a plain double-precision product, hand-computed
 * values and equivalent ways of building the same transform. The helpers in mathtests produce
 * random matrices from a fixed seed per test, so a failure repeats. Elements are stored by column:
 * Get takes row and column, while the index operator takes the storage position, so 3, 7, 11 and
 * 15 are the bottom row. Zero tolerances mark results that must match exactly, such as in-place
 * against separate output.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mathtests
{
// The textbook product, as the reference for the optimised ones.
inline Matrix4x4f NaiveProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Summing in double keeps the reference's own rounding well below the tolerances used
            // by the tests.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.Get(row, k)) * b.Get(k, column);
            r.Get(row, column) = static_cast<float>(sum);
        }
    return r;
}

// The diagonal ends up between 6 and 10, while the other three elements of a row add up to at most
// 6 in magnitude.
inline Matrix4x4f RandomMatrix(Random& random)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = random.Range(-2.0f, 2.0f);
    // Diagonally dominant, so that it is well conditioned.
    for (int i = 0; i < 4; ++i)
        m.Get(i, i) += 8.0f;
    return m;
}

inline Matrix4x4f RandomTRS(Random& random)
{
    Matrix4x4f m;
    // Scale factors stay at 0.5 or more, so the result can be inverted. About half of the matrices
    // are mirrored in y, which covers negative determinants too.
    Vector3f scale = random.Vector(0.5f, 3.0f);
    if (random.Range(0.0f, 1.0f) < 0.5f)
        scale.y = -scale.y;
    m.SetTRS(random.Vector(-10.0f, 10.0f), random.Rotation(), scale);
    return m;
}

inline Matrix4x4f Diagonal(float a, float b, float c, float d)
{
    // Relies on a default-constructed matrix being zero outside the diagonal.
    Matrix4x4f m;
    m.Get(0, 0) = a;
    m.Get(1, 1) = b;
    m.Get(2, 2) = c;
    m.Get(3, 3) = d;
    return m;
}
} // namespace mathtests

TEST(MathMatrix4x4, IdentityConstantAndEmbeddings)
{
    const Matrix4x4f& I = Matrix4x4f::identity;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(row == column ? 1.0f : 0.0f, I.Get(row, column));

    // The constructor takes its values row by row although storage is by column, so the second
    // argument lands at index 3.
    const Matrix3x3f m3(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f);
    EXPECT_EQ(2.0f, m3.Get(0, 1));
    EXPECT_EQ(2.0f, m3[3]); // column-major
    const Matrix4x4f m4(m3);
    EXPECT_EQ(6.0f, m4.Get(1, 2));
    EXPECT_EQ(0.0f, m4.Get(1, 3));
    EXPECT_EQ(0.0f, m4.Get(3, 1));
    EXPECT_EQ(1.0f, m4.Get(3, 3));
    const Matrix3x3f back(m4);
    // The round trip copies elements without arithmetic, so the bytes must be identical.
    EXPECT_EQ(0, std::memcmp(back.m_Data, m3.m_Data, sizeof(m3.m_Data)));
}

TEST(MathMatrix4x4, ProductsMatchTheTextbookProduct)
{
    mathtests::Random random(1);
    for (int i = 0; i < 50; ++i)
    {
        const Matrix4x4f a = mathtests::RandomMatrix(random);
        const Matrix4x4f b = mathtests::RandomMatrix(random);
        const Matrix4x4f expected = mathtests::NaiveProduct(a, b);

        Matrix4x4f product = a;
        product *= b; // this = this * other
        EXPECT_TRUE(mathtests::Near(expected, product, 1e-4f));

        // The output is also the right operand. Writing a result column before its inputs have
        // been read would corrupt the columns that follow.
        Matrix4x4f aliased = b;
        MultiplyMatrices4x4(a, aliased, aliased);
        EXPECT_TRUE(mathtests::Near(expected, aliased, 1e-4f));

        const Matrix4x4f ta = mathtests::RandomTRS(random);
        const Matrix4x4f tb = mathtests::RandomTRS(random);
        Matrix4x4f affine;
        // The affine product does not compute the bottom row in general; it takes it as (0, 0, 0,
        // 1) in both operands, which holds for the TRS matrices used here.
        MultiplyMatrices3x4(ta, tb, affine);
        EXPECT_TRUE(mathtests::Near(mathtests::NaiveProduct(ta, tb), affine, 1e-4f));
        // The bottom row must be exact, since later affine operations depend on it.
        EXPECT_EQ(0.0f, affine[3]);
        EXPECT_EQ(0.0f, affine[7]);
        EXPECT_EQ(0.0f, affine[11]);
        EXPECT_EQ(1.0f, affine[15]);
    }
}

TEST(MathMatrix4x4, DeterminantOfKnownMatrices)
{
    // The product of the diagonal, 2 * 3 * 4 * 5.
    EXPECT_FLOAT_EQ(120.0f, mathtests::Diagonal(2.0f, 3.0f, 4.0f, 5.0f).GetDeterminant());
    // An odd permutation of the rows.
    Matrix4x4f swapped = Matrix4x4f::identity;
    // Exchanges the first two rows of the identity, which flips the sign of the determinant.
    swapped.Get(0, 0) = 0.0f;
    swapped.Get(1, 1) = 0.0f;
    swapped.Get(0, 1) = 1.0f;
    swapped.Get(1, 0) = 1.0f;
    EXPECT_FLOAT_EQ(-1.0f, swapped.GetDeterminant());

    Matrix4x4f m;
    m.SetTRS(Vector3f(5.0f, -2.0f, 1.0f), Normalize(Quaternionf(0.1f, 0.7f, -0.3f, 0.6f)), Vector3f(2.0f, 3.0f, -0.5f));
    // Translation and rotation leave the determinant alone, so it is the product of the scales: 2
    // * 3 * -0.5 = -3.
    EXPECT_NEAR(-3.0f, m.GetDeterminant(), 1e-5f);

    // Two equal columns.
    Matrix4x4f singular = mathtests::Diagonal(1.0f, 2.0f, 3.0f, 4.0f);
    // The last column becomes (1, 0, 0, 0), a copy of the first, and the 4 on the diagonal is
    // overwritten.
    for (int row = 0; row < 4; ++row)
        singular.Get(row, 3) = singular.Get(row, 0);
    EXPECT_EQ(0.0f, singular.GetDeterminant());
}

TEST(MathMatrix4x4, InvertFullInvertsAndMayAlias)
{
    mathtests::Random random(2);
    for (int i = 0; i < 50; ++i)
    {
        const Matrix4x4f m = mathtests::RandomMatrix(random);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4_Full(m.GetPtr(), inverse.GetPtr()));
        EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::NaiveProduct(m, inverse), 1e-5f));

        // Input and output are the same memory. With a tolerance of zero, the in-place result must
        // equal the separate one exactly.
        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertMatrix4x4_Full(inPlace.GetPtr(), inPlace.GetPtr()));
        EXPECT_TRUE(mathtests::Near(inverse, inPlace, 0.0f));
    }
}

TEST(MathMatrix4x4, InvertFullPivotsAroundZeroDiagonals)
{
    // A zero on every diagonal position: only row exchanges make this invertible.
    Matrix4x4f m;
    // Each row and each column holds one nonzero element, so the matrix is invertible, but
    // elimination without row exchanges would divide by zero at the first pivot.
    m.Get(0, 1) = 2.0f;
    m.Get(1, 2) = 3.0f;
    m.Get(2, 3) = 4.0f;
    m.Get(3, 0) = 5.0f;
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4_Full(m.GetPtr(), inverse.GetPtr()));
    EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::NaiveProduct(m, inverse)));
}

TEST(MathMatrix4x4, InvertFullFailureZeroesOutputAndTinyDeterminantSucceeds)
{
    // Clearing the diagonal element of row 2 leaves that row entirely zero, so no pivot can be
    // found for it.
    Matrix4x4f zeroRow = mathtests::Diagonal(1.0f, 2.0f, 3.0f, 4.0f);
    zeroRow.Get(2, 0) = 0.0f;
    zeroRow.Get(2, 2) = 0.0f;
    // Starts as the identity, so the zeros expected after the failure must have been written by
    // the call.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4_Full(zeroRow.GetPtr(), out.GetPtr()));
    EXPECT_TRUE(mathtests::Near(Matrix4x4f(), out, 0.0f));

    // No tolerance: a determinant of 1e-30 with nonzero pivots inverts.
    const Matrix4x4f tiny = mathtests::Diagonal(1e-8f, 1e-8f, 1e-7f, 1e-7f);
    ASSERT_TRUE(InvertMatrix4x4_Full(tiny.GetPtr(), out.GetPtr()));
    // The tolerances are one millionth of the expected values, about the precision that float
    // offers.
    EXPECT_NEAR(1e8f, out.Get(0, 0), 1e2f);
    EXPECT_NEAR(1e7f, out.Get(3, 3), 1e1f);
}

TEST(MathMatrix4x4, InvertGeneral3D)
{
    mathtests::Random random(3);
    for (int i = 0; i < 50; ++i)
    {
        const Matrix4x4f m = mathtests::RandomTRS(random);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4_General3D(m.GetPtr(), inverse.GetPtr()));
        EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::NaiveProduct(m, inverse), 1e-5f));
        // The inverse of an affine matrix is affine, and its bottom row must be exact rather than
        // merely close.
        EXPECT_EQ(0.0f, inverse[3]);
        EXPECT_EQ(1.0f, inverse[15]);

        Matrix4x4f inPlace = m;
        ASSERT_TRUE(InvertMatrix4x4_General3D(inPlace.GetPtr(), inPlace.GetPtr()));
        EXPECT_TRUE(mathtests::Near(inverse, inPlace, 0.0f));
    }

    // A uniform scale of 1e-7: det^2 = 1e-42 is below the threshold.
    Matrix4x4f small;
    // The individual scales are representable and invertible; it is the squared determinant that
    // makes the function refuse this matrix.
    small.SetScale(Vector3f(1e-7f, 1e-7f, 1e-7f));
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4_General3D(small.GetPtr(), out.GetPtr()));
    EXPECT_TRUE(mathtests::Near(Matrix4x4f(), out, 0.0f));
}

TEST(MathMatrix3x3, InvertAndInvertTranspose)
{
    // The determinant is 2 * (3 * 4 - 0) + 1 * (1 * 1 - 0) = 25, far from singular. The matrix is
    // not symmetric, so a missing or extra transpose would change the result.
    const Matrix3x3f m(2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 4.0f);
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product *= inverse;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(row == column ? 1.0f : 0.0f, product.Get(row, column), 1e-6f);

    Matrix3x3f inverseTranspose = m;
    ASSERT_TRUE(inverseTranspose.InvertTranspose());
    // The indices are swapped on one side because the second result is the transpose of the first.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_FLOAT_EQ(inverse.Get(column, row), inverseTranspose.Get(row, column));

    // The second row is twice the first, so the determinant is 0. The failed inversion must clear
    // the matrix instead of leaving half-finished values.
    Matrix3x3f singular(1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 6.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(singular.Invert());
    for (float v : singular.m_Data)
        EXPECT_EQ(0.0f, v);
}

TEST(MathMatrix4x4, ComputeTransformType)
{
    struct Case
    {
        Vector3f scale;
        TransformType expected;
    };
    // Deviations of 1e-6 from 1 lie inside the tolerance and count as no scale. A single mirrored
    // axis keeps the axis lengths equal and so stays uniform. A zero scale is classed as
    // non-uniform even when the three axes agree.
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, kNoScaleTransform},         {{1.000001f, 0.999999f, 1.0f}, kNoScaleTransform},
        {{2.0f, 2.0f, 2.0f}, kUniformScaleTransform},    {{-2.0f, 2.0f, 2.0f}, kUniformScaleTransform},
        {{1.0f, 2.0f, 1.0f}, kNonUniformScaleTransform}, {{0.0f, 0.0f, 0.0f}, kNonUniformScaleTransform},
        {{0.5f, 0.5f, 0.0f}, kNonUniformScaleTransform},
    };
    // The rotation tilts the axes, so the type has to come from their lengths and cannot be read
    // off the diagonal.
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f));
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(4.0f, 5.0f, 6.0f), rotation, c.scale);
        EXPECT_EQ(c.expected, ComputeTransformType(m, 1e-5f)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(MathMatrix4x4, TRSComposesTranslationRotationScale)
{
    mathtests::Random random(4);
    for (int i = 0; i < 20; ++i)
    {
        const Vector3f t = random.Vector(-5.0f, 5.0f);
        const Quaternionf q = random.Rotation();
        const Vector3f s = random.Vector(0.2f, 4.0f);
        Matrix4x4f trs;
        trs.SetTRS(t, q, s);

        Matrix4x4f composed;
        // The first equivalent form: translation and rotation set directly, then the scale
        // multiplied on the right.
        composed.SetTR(t, q);
        composed.Scale(s);
        EXPECT_TRUE(mathtests::Near(trs, composed, 1e-5f));

        // The second form builds T * R * S from separate matrices. Swapping R and S would give a
        // different matrix here, since the scale is not uniform.
        Matrix4x4f translated = Matrix4x4f::identity;
        translated.Translate(t);
        Matrix4x4f rotation;
        QuaternionToMatrix(q, rotation);
        translated *= rotation;
        Matrix4x4f scale;
        scale.SetScale(s);
        translated *= scale;
        EXPECT_TRUE(mathtests::Near(trs, translated, 1e-5f));

        const Vector3f p = random.Vector(-3.0f, 3.0f);
        // Read from the inside out: the point is scaled, then rotated, then translated.
        EXPECT_TRUE(mathtests::Near(t + RotateVectorByQuat(q, Scale(s, p)), trs.MultiplyPoint3(p), 1e-4f));

        Matrix4x4f tr, inverse;
        tr.SetTR(t, q);
        inverse.SetTRInverse(t, q);
        // The inverse is applied on the left, so it has to undo the translation before the
        // rotation.
        EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::NaiveProduct(inverse, tr), 1e-5f));
    }
}

TEST(MathMatrix4x4, TranslateAndScaleMultiplyOnTheRight)
{
    mathtests::Random random(5);
    // A general matrix whose bottom row is not (0, 0, 0, 1), so an implementation that assumed an
    // affine input would fail.
    const Matrix4x4f m = mathtests::RandomMatrix(random);
    const Vector3f v(2.0f, -3.0f, 0.5f);

    Matrix4x4f translation, scale;
    translation.SetTranslate(v);
    scale.SetScale(v);
    Matrix4x4f translated = m;
    translated.Translate(v);
    Matrix4x4f scaled = m;
    scaled.Scale(v);
    EXPECT_TRUE(mathtests::Near(mathtests::NaiveProduct(m, translation), translated, 1e-4f));
    EXPECT_TRUE(mathtests::Near(mathtests::NaiveProduct(m, scale), scaled, 1e-5f));
}

TEST(MathMatrix4x4, BasisSetters)
{
    // Twelve different numbers show which element went where. The axes are deliberately not
    // orthonormal: the setters are expected to store them as given.
    const Vector3f x(1.0f, 2.0f, 3.0f), y(4.0f, 5.0f, 6.0f), z(7.0f, 8.0f, 9.0f), p(10.0f, 11.0f, 12.0f);
    Matrix4x4f m;
    m.SetPositionAndOrthoNormalBasis(p, x, y, z);
    EXPECT_EQ(x, m.GetAxisX());
    EXPECT_EQ(z, m.GetAxisZ());
    EXPECT_EQ(p, m.GetPosition());
    EXPECT_EQ(1.0f, m[15]);
    EXPECT_EQ(0.0f, m[7]);

    // The position from the previous call is still in the matrix, so this also checks that
    // SetBasis resets it to zero.
    m.SetBasis(x, y, z);
    EXPECT_EQ(y, m.GetAxisY());
    EXPECT_EQ(Vector3f(), m.GetPosition());

    Matrix4x4f transposed;
    transposed.SetBasisTransposed(x, y, z);
    // Transposing the matrix set by SetBasis must give the same elements as writing the axes into
    // the rows directly.
    m.Transpose();
    EXPECT_TRUE(mathtests::Near(m, transposed, 0.0f));
}

TEST(MathMatrix4x4, PerspectiveElementsAndClipRange)
{
    Matrix4x4f m;
    // The cotangent of half of 90 degrees is 1, which the aspect of 2 halves for x. With depths 1
    // and 3, element 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1 / (3 - 1) = -3.
    // Element 11 copies -z into w.
    m.SetPerspective(90.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(0.5f, m[0], 1e-6f);
    EXPECT_NEAR(1.0f, m[5], 1e-6f);
    EXPECT_FLOAT_EQ(-2.0f, m[10]);
    EXPECT_FLOAT_EQ(-3.0f, m[14]);
    EXPECT_EQ(-1.0f, m[11]);
    EXPECT_EQ(0.0f, m[15]);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(0.0f, m[i]) << i;

    // The near and far planes (looking down -z) land on -1 and +1 of clip depth.
    const float zNear = 0.3f, zFar = 100.0f;
    m.SetPerspective(60.0f, 1.5f, zNear, zFar);
    const Vector4f nearPoint = m.MultiplyVector4(Vector4f(0.0f, 0.0f, -zNear, 1.0f));
    const Vector4f farPoint = m.MultiplyVector4(Vector4f(0.0f, 0.0f, -zFar, 1.0f));
    // Depth is compared after the division by w, which here equals the distance along the view
    // direction.
    EXPECT_NEAR(-1.0f, nearPoint.z / nearPoint.w, 1e-5f);
    EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-4f);

    Matrix4x4f cotan;
    // Takes the cotangent directly. The depth terms depend on the near and far planes alone, so
    // they must equal those of the matrix above exactly.
    cotan.SetPerspectiveCotan(3.0f, zNear, zFar);
    EXPECT_EQ(3.0f, cotan[0]);
    EXPECT_EQ(m[10], cotan[10]);
    EXPECT_EQ(m[14], cotan[14]);
}

TEST(MathMatrix4x4, OrthoMapsTheBoxOntoTheClipCube)
{
    Matrix4x4f m;
    // The arguments are left, right, bottom, top, near and far. The two points checked are
    // opposite corners of that box, with their z negated because the view looks down -z.
    m.SetOrtho(-2.0f, 6.0f, 1.0f, 3.0f, 0.5f, 10.0f);
    EXPECT_TRUE(mathtests::Near(Vector3f(-1.0f, -1.0f, -1.0f), m.MultiplyPoint3(Vector3f(-2.0f, 1.0f, -0.5f))));
    EXPECT_TRUE(mathtests::Near(Vector3f(1.0f, 1.0f, 1.0f), m.MultiplyPoint3(Vector3f(6.0f, 3.0f, -10.0f))));
    EXPECT_EQ(1.0f, m[15]);
}

TEST(MathMatrix4x4, AdjustDepthRangeRebuildsEitherProjection)
{
    Matrix4x4f perspective, expected;
    perspective.SetPerspective(70.0f, 1.2f, 1.0f, 50.0f);
    // The old near and far planes are to be replaced while the field of view and aspect survive,
    // so the result has to match a projection built with the new planes from the start.
    perspective.AdjustDepthRange(0.1f, 500.0f);
    expected.SetPerspective(70.0f, 1.2f, 0.1f, 500.0f);
    EXPECT_TRUE(mathtests::Near(expected, perspective, 1e-5f));

    Matrix4x4f ortho;
    // The orthographic case has a different bottom row and depth formula, so the function must
    // tell the two kinds apart.
    ortho.SetOrtho(-1.0f, 1.0f, -2.0f, 2.0f, 1.0f, 5.0f);
    ortho.AdjustDepthRange(2.0f, 20.0f);
    expected.SetOrtho(-1.0f, 1.0f, -2.0f, 2.0f, 2.0f, 20.0f);
    EXPECT_TRUE(mathtests::Near(expected, ortho, 1e-6f));
}

TEST(MathMatrix4x4, CompareApproximatelyUsesAnAbsoluteTolerance)
{
    Matrix4x4f a = Matrix4x4f::identity;
    Matrix4x4f b = a;
    b[13] = 0.25f;
    // A difference equal to the tolerance passes. 0.25 is exact in binary, so rounding does not
    // blur this limit.
    EXPECT_TRUE(CompareApproximately(a, b, 0.25f));
    EXPECT_FALSE(CompareApproximately(a, b, 0.24f));
    // NaN must count as different under a huge tolerance too, which a test of the form "difference
    // greater than tolerance" would miss.
    b[13] = std::nanf("");
    EXPECT_FALSE(CompareApproximately(a, b, 1e9f));
}

TEST(MathMatrix4x4, TransformPointsFollowStridesAndLeaveOtherFields)
{
    // Interleaved layout: the positions are a whole vertex apart, with other data between them
    // that the transform must step over.
    struct Vertex
    {
        Vector3f position;
        uint32_t color;
        float uv[2];
    };
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Normalize(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)), Vector3f(2.0f, 1.0f, 0.5f));

    Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {Vector3f(float(i), float(-i), 1.0f), 0xA0B0C0D0u + i, {0.5f, 0.25f}};
    Vertex original[4];
    // Keeps the input, because the second call below overwrites the positions it reads.
    std::memcpy(original, vertices, sizeof(vertices));

    Vector3f packed[4];
    // Must come before the in-place call, as it needs the untransformed positions. It reads with
    // the vertex stride but writes tightly packed, and leaves out the translation.
    TransformPoints3x3(m, &vertices[0].position, sizeof(Vertex), packed, sizeof(Vector3f), 4);
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 4);
    for (int i = 0; i < 4; ++i)
    {
        // The 3x3 form must agree with MultiplyVector3 and the 3x4 form with MultiplyPoint3, which
        // adds the translation.
        EXPECT_TRUE(mathtests::Near(m.MultiplyVector3(original[i].position), packed[i]));
        EXPECT_TRUE(mathtests::Near(m.MultiplyPoint3(original[i].position), vertices[i].position));
        // The colour follows the position directly, so a write one element too wide would damage
        // it.
        EXPECT_EQ(original[i].color, vertices[i].color);
        EXPECT_EQ(0.25f, vertices[i].uv[1]);
    }
}

TEST(MathMatrix3x3, SetFromToRotationMapsFromOntoTo)
{
    struct Case
    {
        Vector3f from, to;
    };
    // All vectors have length 1. The opposite pairs are the hard rows: their cross product is zero
    // and yields no axis, so a perpendicular one has to be chosen. They cover the three main axes
    // and an oblique direction.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},        {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},       {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}},
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},        {{0.0f, 0.0f, -1.0f}, {0.6f, 0.0f, 0.8f}},
        {{0.48f, 0.6f, 0.64f}, {-0.48f, -0.6f, -0.64f}},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetFromToRotation(c.from, c.to);
        EXPECT_TRUE(mathtests::Near(c.to, m.MultiplyVector3(c.from)));
        // A proper rotation: orthonormal columns with determinant +1.
        const Vector3f x = m.GetColumn(0), y = m.GetColumn(1), z = m.GetColumn(2);
        // Mapping one vector correctly is not enough: a reflection could do it too, and this
        // triple product would then be -1.
        EXPECT_NEAR(1.0f, Dot(Cross(x, y), z), 1e-5f);
        EXPECT_NEAR(0.0f, Dot(x, y), 1e-5f);
        EXPECT_NEAR(1.0f, SqrMagnitude(z), 1e-5f);
    }

    Matrix3x3f same;
    same.SetFromToRotation(Vector3f(0.0f, 0.6f, 0.8f), Vector3f(0.0f, 0.6f, 0.8f));
    // Equal directions must give the exact identity, not a rotation by a tiny angle.
    EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::ToMatrix4x4(same), 0.0f));
}

TEST(MathMatrix3x3, LookRotationToMatrix)
{
    Matrix3x3f m;
    // The forward vector has length 5, so the function has to normalise it itself.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 1.0f, 0.0f), m));
    EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::ToMatrix4x4(m)));

    const Vector3f forward(1.0f, 0.0f, 1.0f), up(0.3f, 2.0f, 0.0f);
    ASSERT_TRUE(LookRotationToMatrix(forward, up, m));
    // The third column is the normalised forward direction, (1, 0, 1) divided by the square root
    // of 2. Up is just a hint and gets tilted to fit.
    EXPECT_TRUE(mathtests::Near(Vector3f(0.70710678f, 0.0f, 0.70710678f), m.GetColumn(2)));
    EXPECT_NEAR(0.0f, Dot(m.GetColumn(0), m.GetColumn(2)), 1e-6f);
    EXPECT_NEAR(1.0f, Dot(Cross(m.GetColumn(0), m.GetColumn(1)), m.GetColumn(2)), 1e-6f);
    // y lies in the plane of forward and up, on up's side.
    EXPECT_NEAR(0.0f, Dot(m.GetColumn(1), Cross(forward, up)), 1e-5f);
    EXPECT_GT(Dot(m.GetColumn(1), up), 0.0f);

    // No frame: forward parallel to up, or no forward at all.
    for (const Vector3f& forward : {Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f()})
    {
        // Loads some other rotation first, so the identity expected after the failure has to come
        // from the failing call.
        m.SetAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
        EXPECT_FALSE(LookRotationToMatrix(forward, Vector3f(0.0f, 1.0f, 0.0f), m));
        EXPECT_TRUE(mathtests::Near(Matrix4x4f::identity, mathtests::ToMatrix4x4(m), 0.0f));
    }
}

TEST(MathMatrix3x3, AxisAngleAndEulerToMatrix)
{
    Matrix3x3f m;
    // Fixes the sign of the angle: a positive quarter turn about z takes x to y.
    m.SetAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), kPI / 2.0f);
    EXPECT_TRUE(mathtests::Near(Vector3f(0.0f, 1.0f, 0.0f), m.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f))));

    // Z first, then X, then Y, the same as the quaternion form of that order.
    mathtests::Random random(6);
    for (int i = 0; i < 30; ++i)
    {
        const Vector3f euler = random.Vector(-3.0f, 3.0f);
        EulerToMatrix(euler, m);
        // One rotation per axis, built by a separate helper, so that EulerToMatrix is not compared
        // with itself.
        const Matrix3x3f rz = mathtests::AxisRotation(Vector3f(0.0f, 0.0f, 1.0f), euler.z);
        const Matrix3x3f rx = mathtests::AxisRotation(Vector3f(1.0f, 0.0f, 0.0f), euler.x);
        const Matrix3x3f ry = mathtests::AxisRotation(Vector3f(0.0f, 1.0f, 0.0f), euler.y);
        const Vector3f v = random.Vector(-1.0f, 1.0f);
        // The innermost product is applied first, which is the z rotation.
        EXPECT_TRUE(
            mathtests::Near(ry.MultiplyVector3(rx.MultiplyVector3(rz.MultiplyVector3(v))), m.MultiplyVector3(v)));

        Matrix3x3f fromQuaternion;
        // The matrix and quaternion routes must agree on the order of the axes, or the same angles
        // would give two different orientations.
        QuaternionToMatrix(EulerToQuaternion(euler, math::kOrderZXY), fromQuaternion);
        EXPECT_TRUE(mathtests::Near(mathtests::ToMatrix4x4(fromQuaternion), mathtests::ToMatrix4x4(m), 1e-5f));
    }
}
