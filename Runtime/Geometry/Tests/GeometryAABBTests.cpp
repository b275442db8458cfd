/*
 * Checks box distance, corner order, transforms, containment and growth against hand-worked values
 * or a slower reference calculation, then the lookup of a game object's local bounds. The lookup
 * tests run through a substitute query that copies its answers from one global record. The fixture
 * refills that record before each test and removes the query afterwards, while a test that needs
 * the query installs it itself. Tests that expect a zero box begin with, or pass through, a
 * nonzero one where they can, so an unwritten output would show.
 */
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/Geometry/Tests/GeometryTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace geometry_aabb_tests
{
using geometrytests::Near;

TEST(GeometryAABB, SqrDistanceIsZeroInsideAndSumsPerAxisOutside)
{
    // Spans x 0 to 2, y -2 to 2 and z -3 to 3, so the first point below lies on the y and z faces.
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    EXPECT_EQ(0.0f, CalculateSqrDistance(Vector3f(1.5f, -2.0f, 3.0f), box)); // on the boundary
    EXPECT_FLOAT_EQ(4.0f, CalculateSqrDistance(Vector3f(4, 0, 0), box));
    // The point is 2 below the x minimum, 2 above the y maximum and 3 below the z minimum, so the
    // squares add up to 17.
    EXPECT_FLOAT_EQ(4.0f + 4.0f + 9.0f, CalculateSqrDistance(Vector3f(-2, 4, -6), box));
}

TEST(GeometryAABB, VerticesHaveXVaryingFastest)
{
    Vector3f v[8];
    AABB(Vector3f(10, 20, 30), Vector3f(1, 2, 3)).CalculateVertices(v);
    // Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the z side: index 4 is low
    // x, low y, high z.
    EXPECT_EQ(Vector3f(9, 18, 27), v[0]);
    EXPECT_EQ(Vector3f(11, 18, 27), v[1]);
    EXPECT_EQ(Vector3f(9, 22, 27), v[2]);
    EXPECT_EQ(Vector3f(11, 22, 27), v[3]);
    EXPECT_EQ(Vector3f(9, 18, 33), v[4]);
    EXPECT_EQ(Vector3f(11, 22, 33), v[7]);
}

TEST(GeometryAABB, TransformByMatrixEqualsCornerBoundsForAffineMatrices)
{
    // For an affine map the |M| e extent is exactly the bounds of the transformed corners.
    geometrytests::Random random(7);
    for (int i = 0; i < 20; ++i)
    {
        Matrix4x4f m;
        // The fixed w of 1 keeps the length at 1 or more before normalising, so no draw can give a
        // zero quaternion.
        const Quaternionf q = Normalize(Quaternionf(random.Range(-1, 1), random.Range(-1, 1), random.Range(-1, 1), 1));
        // The scale range crosses zero, so mirroring matrices are covered; they need the absolute
        // values in |M| e to keep extents from going negative.
        m.SetTRS(random.Vector(-5, 5), q, random.Vector(-3, 3));
        const AABB box(random.Vector(-2, 2), random.Vector(0, 2));
        AABB fast, slow;
        TransformAABB(box, m, fast);
        TransformAABBSlow(box, m, slow);
        EXPECT_TRUE(Near(slow.m_Center, fast.m_Center));
        EXPECT_TRUE(Near(slow.m_Extent, fast.m_Extent));
    }
}

TEST(GeometryAABB, SlowTransformIgnoresProjectiveRow)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[3] = 5.0f; // would scale points if w were divided out
    MinMaxAABB out;
    // With a divide, the corner at x = -1 would have w = 1 - 5 = -4 and land at x = 0.25, so the
    // unchanged box shows that w is ignored.
    TransformAABBSlow(MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 2, 3)), m, out);
    EXPECT_EQ(Vector3f(-1, -1, -1), out.m_Min);
    EXPECT_EQ(Vector3f(1, 2, 3), out.m_Max);
}

TEST(GeometryAABB, RigidTransformMatchesMatrixAndInverseRestoresBox)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.4f), math::kOrderZXY);
    const Vector3f position(3, -2, 7);
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    AABB rigid, viaMatrix;
    TransformAABB(box, position, q, rigid);
    Matrix4x4f m;
    m.SetTR(position, q);
    TransformAABB(box, m, viaMatrix);
    EXPECT_TRUE(Near(viaMatrix.m_Center, rigid.m_Center));
    EXPECT_TRUE(Near(viaMatrix.m_Extent, rigid.m_Extent));

    // A quarter turn about y keeps the box exact, so the inverse gives it back.
    const Quaternionf quarter = EulerToQuaternion(Vector3f(0, Deg2Rad(90), 0), math::kOrderZXY);
    // The quarter turn swaps the x and z extents, (0.5, 1, 2) to (2, 1, 0.5). At a slanted angle
    // the turned box would be larger than the original, and turning it back would not recover the
    // first extents.
    AABB turned, back;
    TransformAABB(box, position, quarter, turned);
    EXPECT_TRUE(Near(Vector3f(2, 1, 0.5f), turned.m_Extent));
    InverseTransformAABB(turned, position, quarter, back);
    EXPECT_TRUE(Near(box.m_Center, back.m_Center));
    EXPECT_TRUE(Near(box.m_Extent, back.m_Extent));
}

TEST(GeometryAABB, ContainmentCountsSharedFaces)
{
    // Spans -2 to 2 on each axis. An inner box with centre 1 and extent 1 ends exactly at 2 and is
    // contained; centre 1.5 ends at 2.5 and is not.
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    struct Case
    {
        AABB inner;
        bool contained;
    } cases[] = {
        {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), true},
        {AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), true},      // touches the +x face
        {AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), false},  // pokes out of +x
        {AABB(Vector3f(0, 0, -1.5f), Vector3f(1, 1, 1)), false}, // pokes out of -z
        {outer, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.contained, IsContainedInAABB(c.inner, outer)) << c.inner.m_Center.x << " " << c.inner.m_Center.z;
}

TEST(GeometryAABB, MinMaxStartsEmptyAndConvertsToCentreExtent)
{
    MinMaxAABB box;
    EXPECT_FALSE(box.IsValid());
    box.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(box.IsValid());
    box.Encapsulate(Vector3f(-1, 4, 3));
    // The two points give a minimum of (-1, 2, 3) and a maximum of (1, 4, 3). Both share z = 3, so
    // the z extent is 0 and the box is flat.
    const AABB converted(box);
    EXPECT_EQ(Vector3f(0, 3, 3), converted.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 0), converted.m_Extent);
    EXPECT_EQ(Vector3f(0, 0, 0), AABB::zero.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), AABB::zero.m_Extent);
}

TEST(GeometryAABB, EncapsulatingFollowsFminAndFmaxWithNaNOnEitherSide)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -2.5f, 7.0f, inf, -inf, nan};
    for (float a : values)
        for (float b : values)
        {
            // The start value a fills both corners, then b arrives on x and z while y gets the
            // plain 1. One call thus tests NaN in the box, in the point, and in both.
            MinMaxAABB box(Vector3f(a, a, a), Vector3f(a, a, a));
            box.Encapsulate(Vector3f(b, 1.0f, b));
            // fmin and fmax return the other operand when one is NaN, so a NaN on one side must
            // not displace a number on the other.
            const float lower = std::fmin(a, b), higher = std::fmax(a, b);
            // Equal, or both NaN.
            EXPECT_TRUE(box.GetMin().x == lower || (box.GetMin().x != box.GetMin().x && lower != lower))
                << a << " " << b;
            // NaN differs from itself, so x != x recognises it where an equality check would fail.
            EXPECT_TRUE(box.GetMax().z == higher || (box.GetMax().z != box.GetMax().z && higher != higher))
                << a << " " << b;
            EXPECT_TRUE(box.GetMin().y == std::fmin(a, 1.0f) || (a != a && box.GetMin().y == 1.0f)) << a;
        }
}

// The renderer seam: a stand-in query that reports one fixed renderer.
struct LocalAABBQueryState
{
    bool hasRenderer = true;
    RendererTransformInfo info;
    Matrix4x4f worldToLocal;
};
// Global because the query is a plain function pointer with no argument through which a test could
// pass its own data.
LocalAABBQueryState g_LocalAABBQueryState;

// Fills both outputs even when it reports no renderer, so the caller has to go by the result and
// not by what was written.
bool LocalAABBTestQuery(GameObject&, RendererTransformInfo& outInfo, Matrix4x4f& outWorldToLocal)
{
    outInfo = g_LocalAABBQueryState.info;
    outWorldToLocal = g_LocalAABBQueryState.worldToLocal;
    return g_LocalAABBQueryState.hasRenderer;
}

class GeometryLocalAABB : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Restores hasRenderer to true, since a test may have left it false.
        g_LocalAABBQueryState = LocalAABBQueryState();
        g_LocalAABBQueryState.info.worldMatrix.SetTranslate(Vector3f(10, 0, 0));
        g_LocalAABBQueryState.info.localAABB = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
        // Places the game object at x = 8, as its world-to-local matrix moves by -8, with the
        // renderer at x = 10.
        g_LocalAABBQueryState.worldToLocal.SetTranslate(Vector3f(-8, 0, 0));
    }
    // The installed query is process-wide, and WithoutQueryReportsNoBounds relies on finding none.
    void TearDown() override { SetRendererTransformInfoQuery(nullptr); }
    // Never dereferenced: the stand-in query ignores the game object.
    GameObject& AnyGameObject() { return *reinterpret_cast<GameObject*>(&m_Storage); }
    alignas(16) unsigned char m_Storage[16] = {};
};

TEST_F(GeometryLocalAABB, WithoutQueryReportsNoBounds)
{
    AABB out(Vector3f(5, 5, 5), Vector3f(5, 5, 5));
    EXPECT_FALSE(CalculateLocalAABB(AnyGameObject(), out));
    EXPECT_EQ(AABB::zero, out);
}

TEST_F(GeometryLocalAABB, RendererBoundsAreMovedIntoGameObjectSpace)
{
    SetRendererTransformInfoQuery(&LocalAABBTestQuery);
    AABB out;
    ASSERT_TRUE(CalculateLocalAABB(AnyGameObject(), out));
    EXPECT_TRUE(Near(Vector3f(3, 0, 0), out.m_Center)); // 1 + 10 - 8
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), out.m_Extent));
}

TEST_F(GeometryLocalAABB, ZeroExtentOrNoRendererGivesZeroBox)
{
    SetRendererTransformInfoQuery(&LocalAABBTestQuery);
    // The centre is away from the origin on purpose: the failing call must clear the centre too,
    // not just pass on the zero extent.
    g_LocalAABBQueryState.info.localAABB = AABB(Vector3f(4, 4, 4), Vector3f(0, 0, 0));
    AABB out;
    EXPECT_FALSE(CalculateLocalAABB(AnyGameObject(), out));
    EXPECT_EQ(AABB::zero, out);

    g_LocalAABBQueryState.info.localAABB = AABB(Vector3f(4, 4, 4), Vector3f(0, 0, 1)); // flat counts
    EXPECT_TRUE(CalculateLocalAABB(AnyGameObject(), out));

    // The box still has an extent and out still holds the previous result, so only the query's
    // false can lead to the zero box expected here.
    g_LocalAABBQueryState.hasRenderer = false;
    EXPECT_FALSE(CalculateLocalAABB(AnyGameObject(), out));
    EXPECT_EQ(AABB::zero, out);
}
} // namespace geometry_aabb_tests
