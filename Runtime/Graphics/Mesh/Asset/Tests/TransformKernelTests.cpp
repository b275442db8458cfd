/*
 * Checks the NEON vertex and matrix kernels against the portable routines, or against values
 * worked out by hand. The vertex tests pass raw byte buffers with explicit strides and offsets, so
 * the expected output layout is spelled out in each test. SomeMatrix and SomeVertices supply the
 * fixed inputs, which makes every run compare the same numbers. Words that go through arithmetic
 * are mostly compared within a tolerance, and words that are merely copied or taken from the
 * matrix exactly.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/VertexTransform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformKernels.h"

#include <cstring>
#include <vector>

namespace transform_kernel_tests
{
// The three axis scales differ, so the matrix is no pure rotation, and the translation of (1, -2,
// 3) is non-zero on every axis.
Matrix4x4f SomeMatrix()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, -2, 3), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(2, 0.5f, 1.5f));
    return m;
}

// Vertices of 48 bytes: position, normal, 4 copied words, tangent at 28 (overlapping
// the copied words, as a colour and texture coordinate stream would not).
std::vector<float> SomeVertices(int count, int floatsPerVertex)
{
    std::vector<float> data(size_t(count) * floatsPerVertex);
    // The pattern gives multiples of 0.25 from -2.75 to 2.75, which floats hold exactly, and
    // repeats after 23 values. The cast to int has to come before the subtraction, because a
    // size_t residue below 11 would wrap: i = 1 gives (7 - 11) * 0.25 = -1.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(int(i * 7 % 23) - 11) * 0.25f;
    return data;
}

// Runs three layouts (position, with normal, with normal and tangent), each with 0 to 5 copied
// words, so 18 combinations. A tangent without a normal is not tried, since the inner loop stops
// at tangents <= normals.
TEST(TransformKernels, TheVectorKernelsMatchThePortableLoopForEveryLayoutAndCopiedWordCount)
{
    const Matrix4x4f m = SomeMatrix();
    const int kStride = 52; // 13 floats: position, normal, 7 more floats (tangent at 24)
    for (int normals = 0; normals < 2; ++normals)
        for (int tangents = 0; tangents <= normals; ++tangents)
            for (int k = 0; k <= 5; ++k)
            {
                SCOPED_TRACE(testing::Message() << "normals " << normals << " tangents " << tangents << " k " << k);
                const int count = 5;
                // With k = 5 the copied words cover bytes 36 to 56 of a 52-byte vertex, so the
                // last vertex reads 4 bytes into the next one. The extra vertex keeps that read
                // inside the vector.
                const std::vector<float> source =
                    SomeVertices(count + 1, kStride / 4); // copied words may run past a vertex
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.data());
                // Output is packed without gaps: with normal, tangent and k = 5 it is 12 + 12 + 20
                // + 16 = 60 bytes.
                const int outStride = 12 + 12 * normals + 4 * k + 16 * tangents;
                // Eight guard bytes of 0xCD follow the last output vertex, and the final loop
                // expects them unchanged.
                std::vector<uint8_t> fast(size_t(outStride) * count + 8, 0xCD), slow(fast.size(), 0xCD);
                // An offset of -1 marks an attribute as absent, and the output then has no room
                // for it.
                const int normalOffset = normals ? 12 : -1, tangentOffset = tangents ? 24 : -1;
                TransformVerticesStridedARM(fast.data(), m, count, bytes, normalOffset, tangentOffset, kStride,
                                            bytes + 36, kStride, 4 * k, 0, 0);
                TransformVerticesStridedREF(slow.data(), m, count, bytes, normalOffset, tangentOffset, kStride,
                                            bytes + 36, kStride, 4 * k, 0, 0);
                for (size_t i = 0; i + 4 <= size_t(outStride) * count; i += 4)
                {
                    float a, b;
                    std::memcpy(&a, &fast[i], 4);
                    std::memcpy(&b, &slow[i], 4);
                    ASSERT_NEAR(b, a, 1e-5f) << "byte " << i;
                }
                // Nothing past the last output vertex.
                for (size_t i = size_t(outStride) * count; i < fast.size(); ++i)
                    EXPECT_EQ(0xCD, fast[i]);
            }
}

TEST(TransformKernels, TheIdentityCopiesEveryWordExactly)
{
    const Matrix4x4f identity = Matrix4x4f::identity;
    // The 14 floats hold no zero, since the pattern first reaches it at i = 18. A bitwise
    // comparison therefore can't trip over a changed sign of zero.
    const std::vector<float> source = SomeVertices(1, 14);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.data());
    std::vector<uint8_t> out(56);
    // Entry 3 copies three words, from byte 24. The tangent is read from byte 40, so source bytes
    // 36 to 40 are skipped and the output closes up to 52 bytes.
    TransformNEON::TransformXYZNT[3](bytes, bytes + 56, bytes + 24, &identity, out.data(), 56, bytes + 40);
    EXPECT_EQ(0, std::memcmp(out.data(), bytes, 36));
    EXPECT_EQ(0, std::memcmp(out.data() + 36, bytes + 40, 16));
}

TEST(TransformKernels, SpriteNormalsAndTangentsComeFromTheMatrixAlone)
{
    const Matrix4x4f m = SomeMatrix();
    // Five floats a vertex: position, then texture coordinate. There is no normal or tangent to
    // read.
    const float sprite[10] = {1, 2, 3, 0.25f, 0.75f, -1, 0, 4, 0.5f, 0.5f};
    std::vector<uint8_t> out(2 * 52);
    s_TransformSpriteVertices_XYZNT_NEON(sprite, sprite + 10, &m, out.data(), 0x11223344u);
    for (int v = 0; v < 2; ++v)
    {
        const uint8_t* vertex = out.data() + 52 * v;
        float normal[3], tangent[4], uv[2];
        uint32_t color;
        std::memcpy(normal, vertex + 12, 12);
        std::memcpy(&color, vertex + 24, 4);
        std::memcpy(uv, vertex + 28, 8);
        std::memcpy(tangent, vertex + 36, 16);
        // The normal is the negated third matrix column and the tangent the first column with w =
        // -1. Both are expected to equal the matrix elements exactly, so the scale stays in them.
        EXPECT_EQ(-m.Get(1, 2), normal[1]);
        EXPECT_EQ(0x11223344u, color);
        EXPECT_EQ(sprite[5 * v + 3], uv[0]);
        EXPECT_EQ(m.Get(0, 0), tangent[0]);
        EXPECT_EQ(-1.0f, tangent[3]);
    }
    // The same through the portable loop's flags.
    std::vector<uint8_t> portable(2 * 52);
    // These flags supply what the source lacks, giving the same 52 bytes: position 12, normal 12,
    // colour 4, texture coordinate 8, tangent 16.
    const uint32_t flags = kGfxTransformVerticesSprite | kGfxTransformVerticesColor |
                           kGfxTransformVerticesDefaultNormal | kGfxTransformVerticesDefaultTangent;
    TransformVerticesStridedREF(portable.data(), m, 2, reinterpret_cast<const uint8_t*>(sprite), -1, -1, 20,
                                reinterpret_cast<const uint8_t*>(sprite + 3), 20, 8, flags, 0x11223344u);
    for (size_t i = 0; i < out.size(); i += 4)
    {
        float a, b;
        std::memcpy(&a, &out[i], 4);
        std::memcpy(&b, &portable[i], 4);
        EXPECT_NEAR(b, a, 1e-5f) << i;
    }
}

TEST(TransformKernels, MirroringFlipsPositionsButNotNormals)
{
    const Matrix4x4f identity = Matrix4x4f::identity;
    const float vertex[6] = {1, 2, 3, 0, 0, 1};
    float out[6];
    // No tangent and no copied words, hence -1, a null pointer and zero sizes. The output is 24
    // bytes, with the normal's z in out[5].
    TransformVerticesStridedARM(reinterpret_cast<uint8_t*>(out), identity, 1, reinterpret_cast<const uint8_t*>(vertex),
                                12, -1, 24, nullptr, 0, 0, kGfxTransformVerticesMirrorX | kGfxTransformVerticesMirrorY,
                                0);
    EXPECT_EQ(-1.0f, out[0]);
    EXPECT_EQ(-2.0f, out[1]);
    EXPECT_EQ(3.0f, out[2]);
    EXPECT_EQ(1.0f, out[5]);
}

TEST(TransformKernels, MatrixProductsMayWriteOverTheirInputs)
{
    const Matrix4x4f a = SomeMatrix();
    Matrix4x4f b;
    b.SetTRS(Vector3f(0, 5, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(1, 1, 1));
    Matrix4x4f expected;
    MultiplyMatrices4x4(a, b, expected);
    Matrix4x4f inPlace = a;
    // The result goes over the left operand, so the kernel must not read an element of it after
    // overwriting it.
    MultiplyMatrices4x4_NEON(&inPlace, &b, &inPlace);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], inPlace[i], 1e-5f) << i;

    // The expected products base * poses[i] * binds[i] have to be taken first, because the array
    // kernel then writes its results over poses.
    Matrix4x4f poses[2] = {a, b}, binds[2] = {b, a}, base = b;
    Matrix4x4f want[2];
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f t;
        MultiplyMatrices4x4(base, poses[i], t);
        MultiplyMatrices4x4(t, binds[i], want[i]);
    }
    MultiplyMatrixArrayWithBase4x4_NEON(&base, poses, binds, poses, 2);
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(want[m][i], poses[m][i], 1e-4f) << m << " " << i;

    Matrix4x4f transposed;
    TransposeMatrix4x4_NEON(&a, &transposed);
    EXPECT_EQ(a.Get(1, 3), transposed.Get(3, 1));
}
} // namespace transform_kernel_tests
