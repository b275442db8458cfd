// The pools and the vertex helper: hand-out and return order, the repeated
// release, the vertex defaults, quads, the triangle-list conversions and
// filling a mesh up to its vertex limit.
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/VertexHelper.h"

#include <string>
#include <vector>

namespace vertex_helper_tests
{
namespace oe = OrreryEngine;
using oe::UI::ListPool;
using oe::UI::ObjectPool;
using oe::UI::VertexHelper;

class VertexHelperTest : public ui_test_support::UITest
{
protected:
    static oe::Color32 White() { return oe::Color32(255, 255, 255, 255); }
    static oe::UIVertex Corner(float x, float y)
    {
        oe::UIVertex vertex = oe::UIVertex::Plain();
        vertex.position = oe::Vector3(x, y, 0);
        vertex.uv0 = oe::Vector2(x, y);
        vertex.uv2 = oe::Vector2(7, 7); // not kept by the record forms
        return vertex;
    }
    static corvid::ArrayOf<oe::UIVertex>* Quad(float offset)
    {
        auto* quad = corvid::NewArray<oe::UIVertex>(4);
        quad->Data()[0] = Corner(offset, 0);
        quad->Data()[1] = Corner(offset, 1);
        quad->Data()[2] = Corner(offset + 1, 1);
        quad->Data()[3] = Corner(offset + 1, 0);
        return quad;
    }
    static std::vector<int32_t> Indices(VertexHelper* helper)
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < helper->get_currentIndexCount(); ++i)
            indices.push_back((*helper->m_Indices)[i]);
        return indices;
    }
};

int s_Gets = 0;
corvid::Object* NewList()
{
    return corvid::List<int32_t>::New();
}
void CountGet(corvid::Object*)
{
    ++s_Gets;
}

TEST_F(VertexHelperTest, PoolsHandOutTheLastReturnedAndRefuseAnImmediateSecondRelease)
{
    s_Gets = 0;
    ObjectPool* pool = ObjectPool::New(&NewList, &CountGet, nullptr);
    corvid::Object* a = pool->Get();
    EXPECT_EQ(1, pool->get_countAll());
    EXPECT_EQ(1, pool->get_countActive());
    EXPECT_EQ(0, pool->get_countInactive());
    corvid::Object* b = pool->Get();
    pool->Release(a);
    pool->Release(b);
    EXPECT_EQ(b, pool->Get());
    EXPECT_EQ(2, pool->get_countAll());
    EXPECT_EQ(3, s_Gets);

    pool->Release(b);
    pool->Release(b); // already on top: logged, not pushed again
    EXPECT_EQ(1, CountLogged("released to its pool twice"));
    EXPECT_NE(pool->Get(), pool->Get());
    pool->Release(a);
    pool->Release(b);
    pool->Release(a); // not on top: goes unnoticed
    EXPECT_EQ(1, CountLogged("released to its pool twice"));

    corvid::List<int32_t>* list = ListPool<int32_t>::Get();
    list->Add(5);
    ListPool<int32_t>::Release(list);
    corvid::List<int32_t>* again = ListPool<int32_t>::Get();
    EXPECT_EQ(list, again);
    EXPECT_EQ(0, again->Count());
    ListPool<int32_t>::Release(again);
}

TEST_F(VertexHelperTest, VerticesTakeTheDefaultsAndQuadsShareTheFirstToThirdDiagonal)
{
    VertexHelper* helper = VertexHelper::New();
    helper->AddVertSimple(oe::Vector3(1, 2, 0), White(), oe::Vector2(0.5f, 0.5f));
    oe::UIVertex read;
    helper->PopulateUIVertex(read, 0);
    EXPECT_EQ(-1.0f, read.normal.z);
    EXPECT_EQ(1.0f, read.tangent.x);
    EXPECT_EQ(-1.0f, read.tangent.w);
    EXPECT_EQ(0.0f, read.uv1.x);
    EXPECT_EQ(0.0f, read.uv3.y);

    helper->Clear();
    helper->AddUIVertexQuad(Quad(0));
    helper->AddUIVertexQuad(Quad(5));
    EXPECT_EQ(8, helper->get_currentVertCount());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices(helper));
    helper->PopulateUIVertex(read, 6);
    EXPECT_EQ(6.0f, read.position.x);
    EXPECT_EQ(0.0f, read.uv2.x);

    // Records written back replace every field of the vertex.
    oe::UIVertex changed = Corner(9, 9);
    changed.uv3 = oe::Vector2(3, 4);
    helper->SetUIVertex(changed, 1);
    helper->PopulateUIVertex(read, 1);
    EXPECT_EQ(9.0f, read.position.y);
    EXPECT_EQ(4.0f, read.uv3.y);
    EXPECT_EQ("ArgumentOutOfRangeException", Message([&] { helper->PopulateUIVertex(read, 8); }).substr(0, 27));
    helper->Dispose();
}

TEST_F(VertexHelperTest, TriangleListsRoundTripThroughTheNativeConversions)
{
    VertexHelper* helper = VertexHelper::New();
    helper->AddUIVertexQuad(Quad(0));
    auto* stream = corvid::List<oe::UIVertex>::New();
    helper->GetUIVertexStream(stream);
    ASSERT_EQ(6, stream->Count());
    EXPECT_EQ(1.0f, (*stream)[4].position.x); // index 3
    EXPECT_EQ(0.0f, (*stream)[4].position.y);

    helper->Clear();
    helper->AddUIVertexTriangleStream(stream);
    EXPECT_EQ(6, helper->get_currentVertCount());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), Indices(helper));
    helper->GetUIVertexStream(nullptr);         // nothing
    helper->AddUIVertexTriangleStream(nullptr); // nothing
    EXPECT_EQ(6, helper->get_currentVertCount());
    helper->Dispose();
}

TEST_F(VertexHelperTest, FillingAMeshStopsAtTheVertexLimitAndLeavesItEmpty)
{
    ::Mesh* nativeMesh = Object::Produce<::Mesh>();
    m_Made.push_back(nativeMesh->GetInstanceID());
    oe::Mesh* mesh = Script<oe::Mesh>(nativeMesh);
    VertexHelper* helper = VertexHelper::New();
    helper->AddUIVertexQuad(Quad(0));
    helper->FillMesh(mesh);
    EXPECT_EQ(4, int(nativeMesh->GetVertexCount()));
    EXPECT_EQ(6, int(nativeMesh->GetTotalIndexCount()));

    struct Case
    {
        int32_t vertices;
        bool fills;
    };
    for (const Case& c : {Case{VertexHelper::kMaxVertices, true}, Case{VertexHelper::kMaxVertices + 1, false}})
    {
        helper->Clear();
        for (int32_t i = 0; i < c.vertices; ++i)
            helper->AddVertSimple(oe::Vector3(float(i), 0, 0), White(), oe::Vector2(0, 0));
        const std::string raised = Message([&] { helper->FillMesh(mesh); });
        EXPECT_EQ(c.fills, raised.empty()) << c.vertices << ": " << raised;
        EXPECT_EQ(c.fills ? c.vertices : 0, int32_t(nativeMesh->GetVertexCount())) << c.vertices;
    }
    helper->Clear();
    helper->FillMesh(mesh);
    EXPECT_EQ(0, int(nativeMesh->GetVertexCount()));
    helper->Dispose();
}
// The whole mesh's bounds hold every vertex, its submesh's only the indexed
// ones, after each refill of the same mesh, and an empty fill has none.
TEST_F(VertexHelperTest, AFilledMeshsBoundsHoldItsVerticesAndItsSubmeshsTheIndexedOnes)
{
    ::Mesh* nativeMesh = Object::Produce<::Mesh>();
    m_Made.push_back(nativeMesh->GetInstanceID());
    oe::Mesh* mesh = Script<oe::Mesh>(nativeMesh);
    VertexHelper* helper = VertexHelper::New();
    struct Case
    {
        float offset;
        bool stray; // one more vertex, far off and in no triangle
        Vector3f wholeCentre, wholeExtent, subCentre, subExtent;
    };
    const Case cases[] = {
        {0, true, {5.5f, 5.5f, 0}, {5.5f, 5.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {3, false, {3.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
        {-2, true, {4.5f, 5.5f, 0}, {6.5f, 5.5f, 0}, {-1.5f, 0.5f, 0}, {0.5f, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        helper->Clear();
        helper->AddUIVertexQuad(Quad(c.offset));
        if (c.stray)
            helper->AddVertSimple(oe::Vector3(11, 11, 0), White(), oe::Vector2(0, 0));
        helper->FillMesh(mesh);
        const AABB& whole = nativeMesh->GetBounds();
        const AABB& sub = nativeMesh->GetSubMesh(0).localAABB;
        EXPECT_TRUE(whole.GetCenter() == c.wholeCentre && whole.GetExtent() == c.wholeExtent) << "offset " << c.offset;
        EXPECT_TRUE(sub.GetCenter() == c.subCentre && sub.GetExtent() == c.subExtent) << "offset " << c.offset;
    }
    helper->Clear();
    helper->FillMesh(mesh);
    EXPECT_TRUE(nativeMesh->GetBounds().GetExtent() == Vector3f(0, 0, 0) &&
                nativeMesh->GetBounds().GetCenter() == Vector3f(0, 0, 0));
    helper->Dispose();
}
} // namespace vertex_helper_tests
