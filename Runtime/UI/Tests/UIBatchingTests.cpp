/*
 * Checks how canvas elements become draw batches, one step at a time and then as a whole. An
 * instruction with a mesh goes through Populate to become a renderable record, the records are
 * sorted for batching, PrepareBatches cuts them into batches and sub-batches and fills a geometry
 * list, and WriteUIGeometry turns that list into vertex and index bytes. The first tests feed each
 * step hand-made input; the later ones run the job chain and compare its batches and bytes with
 * the same steps called in order on one thread. Meshes are reference counted throughout, so tests
 * that share one end by checking that a single reference is left before releasing it.
 */
#include "Runtime/UI/UIBatching.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace UI;

// Quads of 4 vertices and 6 indices each, positions from the caller; optional
// colours, 16- or 32-bit indices.
SharedMeshData* MakeQuads(const std::vector<Vector3f>& corners, bool colors = false, bool wide = false)
{
    // The new mesh carries one reference, which belongs to the caller: each test ends with a
    // Release() of its own, after the references taken by instructions and records have been given
    // back.
    SharedMeshData* mesh = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    // Texture coordinates are in the layout but are not filled in here; a test that compares them
    // writes them first.
    ShaderChannelMask channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    if (colors)
        channels |= 1u << kShaderChannelColor;
    const uint32_t vertexCount = uint32_t(corners.size());
    mesh->m_VertexData.Resize(vertexCount, channels, 0, VertexLayouts::kVertexStreamsDefault,
                              VertexLayouts::kVertexChannelsDefault);
    StrideIterator<Vector3f> p = mesh->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    for (uint32_t i = 0; i < vertexCount; ++i, ++p)
        *p = corners[i];
    if (colors)
    {
        // The vertex number lands in the red byte alone as long as it stays below 256. The
        // coloured meshes here have 4 or 8 vertices, so red tells a test which source vertex it is
        // looking at.
        StrideIterator<ColorRGBA32> c = mesh->m_VertexData.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
        for (uint32_t i = 0; i < vertexCount; ++i, ++c)
            *c = ColorRGBA32(0x80FF0000u | i); // a = 0x80, b = 0xFF, r = i
    }
    // Each group of four corners gives the triangles 0 1 2 and 2 3 0, moved up by the quad's first
    // vertex: the second quad gets 4 5 6 6 7 4. Corners left over after the last full group get no
    // indices, which a caller that supplies its own indices can make use of.
    std::vector<uint32_t> indices;
    for (uint32_t q = 0; q + 4 <= vertexCount; q += 4)
        for (uint32_t k : {0u, 1u, 2u, 2u, 3u, 0u})
            indices.push_back(q + k);
    // The format has to be set before the buffer is sized, since the mesh is asked for its index
    // size on the next line: a quad needs 24 bytes with wide indices and 12 with narrow ones.
    mesh->m_IndexFormat = wide ? kMeshIndexFormat32 : kMeshIndexFormat16;
    mesh->m_IndexBuffer.resize_initialized(indices.size() * mesh->GetIndexSize());
    for (size_t i = 0; i < indices.size(); ++i)
    {
        // The index buffer is plain bytes, so each index is copied to its byte offset, i * 4 or i
        // * 2, instead of being stored through a typed pointer.
        if (wide)
            std::memcpy(mesh->m_IndexBuffer.data() + i * 4, &indices[i], 4);
        else
        {
            const uint16_t narrow = uint16_t(indices[i]);
            std::memcpy(mesh->m_IndexBuffer.data() + i * 2, &narrow, 2);
        }
    }
    // One sub-mesh spans the whole mesh; its first byte and first vertex stay at their defaults.
    // Tests that need a part of a mesh set those on the instruction or on the geometry entry.
    SubMesh sub;
    sub.indexCount = uint32_t(indices.size());
    sub.vertexCount = vertexCount;
    mesh->m_SubMeshes.push_back(sub);
    return mesh;
}

// Builds the property name in one expression, so that it can be passed straight to a sheet's
// lookup.
Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Corners run lower left, upper left, upper right, lower right, the order that MakeQuads' index
// pattern splits along the diagonal from corner 0 to corner 2. Expected positions depend on it: in
// Rect(0, 0, 10, 12) corner 1 is (0, 12) and corner 3 is (10, 0).
std::vector<Vector3f> Rect(float x, float y, float w, float h, float z = 0.0f)
{
    return {Vector3f(x, y, z), Vector3f(x, y + h, z), Vector3f(x + w, y + h, z), Vector3f(x + w, y, z)};
}

// A renderable record over a rectangle, as the expansion makes it.
RenderableUIInstruction MakeRecord(int index, int material, float x, float y, float w, float h, uint32_t texture = 1)
{
    // No mesh is attached, which is enough for sorting and for PrepareBatches, as those tests look
    // only at counts, bounds and state. Such a record is not meant for writing geometry.
    RenderableUIInstruction r;
    r.index = index;
    r.materialID = material;
    r.texture = TextureID(texture);
    r.canvasBounds = MinMaxAABB(Vector3f(x, y, 0), Vector3f(x + w, y + h, 0));
    // The box is a second form of the same bounds, used by the overlap test. It does not follow a
    // later change of canvasBounds by itself, so code that alters the bounds makes it again.
    r.box = MakeVectorizedBox(r.canvasBounds);
    r.subMesh.vertexCount = 4;
    r.subMesh.indexCount = 6;
    r.color = ColorRGBAf(1, 1, 1, 1);
    r.renderable = true;
    return r;
}

// Returns the draw order as record numbers. Callers number their records by position, so {0, 2, 1}
// means that the third record moved ahead of the second. The default least bucket size of 1 suits
// the small hand-made cases; the crowded test passes 120.
std::vector<int> SortedOrder(const std::vector<RenderableUIInstruction>& records, int minBucket = 1)
{
    std::vector<RenderableUIInstruction> out(records.size());
    SortForBatching(records.data(), uint32_t(records.size()), out.data(), 0.1f, minBucket);
    std::vector<int> order;
    for (const RenderableUIInstruction& r : out)
        order.push_back(r.index);
    return order;
}

// Compares pairs of records that differ in one respect and expects the bit for that respect, or 0
// when the two may share a batch.
TEST(UIBatching, BreaksBatchGivesTheFirstReason)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything; all they
        // need comes in through the argument.
        void (*change)(RenderableUIInstruction&);
        uint32_t expected;
    };
    // Each reason has a bit of its own, but the result holds just one of them. A different alpha
    // texture is no reason at all and gives 0.
    const Case cases[] = {
        {"same", [](RenderableUIInstruction&) {}, 0},
        {"not flat", [](RenderableUIInstruction& b) { b.flat = false; }, 1},
        {"nested", [](RenderableUIInstruction& b) { b.nestedCanvas = true; }, 2},
        {"material", [](RenderableUIInstruction& b) { b.materialID = 9; }, 4},
        {"clip flag", [](RenderableUIInstruction& b) { b.clipEnabled = true; }, 8},
        {"texture", [](RenderableUIInstruction& b) { b.texture = TextureID(7); }, 16},
        {"alpha only", [](RenderableUIInstruction& b) { b.alphaOnly = true; }, 32},
        {"alpha texture", [](RenderableUIInstruction& b) { b.alphaTexture = TextureID(3); }, 0},
        {"material before texture",
         [](RenderableUIInstruction& b)
         {
             // Material and texture both differ here. Collecting every reason would give 4 + 16 =
             // 20; the expected 4 shows that the comparison stops at the material.
             b.materialID = 9;
             b.texture = TextureID(7);
         },
         4},
    };
    for (const Case& c : cases)
    {
        // Both records are made afresh for each case, so one change can't leak into the next. They
        // differ in index from the start, and the case "same" shows that this alone breaks
        // nothing.
        const RenderableUIInstruction a = MakeRecord(0, 5, 0, 0, 10, 10);
        RenderableUIInstruction b = MakeRecord(1, 5, 0, 0, 10, 10);
        c.change(b);
        EXPECT_EQ(c.expected, BreaksBatch(a, b)) << c.name;
    }
    // Clipped records break only on a rectangle further apart than 0.000001.
    RenderableUIInstruction a = MakeRecord(0, 5, 0, 0, 10, 10), b = MakeRecord(1, 5, 0, 0, 10, 10);
    // Both flags have to be set for the rectangles to matter: with only one set, the flag itself
    // would already break the batch with 8.
    a.clipEnabled = b.clipEnabled = true;
    a.clipRect = b.clipRect = UIClipRect{1, 2, 30, 40};
    b.clipRect.width = 30.0000005f;
    EXPECT_EQ(0u, BreaksBatch(a, b));
    // 0.01 is far beyond the tolerance, so the rectangle's own bit, 64, is expected.
    b.clipRect.width = 30.01f;
    EXPECT_EQ(64u, BreaksBatch(a, b));
}

// Shows when the sort may move an element forward to join others of its material and when an
// overlap forbids it.
TEST(UIBatching, OverlapKeepsHierarchyOrderAndSeparateElementsBatchTogether)
{
    // 0 and 2 share a material far from each other; 1 (another material)
    // overlaps only 0, so 2 may move before it, next to 0.
    std::vector<RenderableUIInstruction> records = {MakeRecord(0, 5, 0, 0, 10, 10), MakeRecord(1, 6, 5, 5, 10, 10),
                                                    MakeRecord(2, 5, 100, 100, 10, 10)};
    // Record 1 overlaps 0 and differs in material, so it goes to depth 1. Record 2 overlaps
    // nothing and stays at depth 0, where it follows 0 by index because both have material 5.
    EXPECT_EQ((std::vector<int>{0, 2, 1}), SortedOrder(records));
    // Overlapping elements of different materials keep their order both ways.
    records = {MakeRecord(0, 6, 0, 0, 10, 10), MakeRecord(1, 5, 5, 5, 10, 10)};
    // By material alone 5 would come before 6. The overlap puts record 1 one depth further on, and
    // depth is compared before material.
    EXPECT_EQ((std::vector<int>{0, 1}), SortedOrder(records));
    // Bounds without extent or with NaN touch no cell and sort at the base depth.
    records = {MakeRecord(0, 6, 0, 0, 10, 10), MakeRecord(1, 5, 0, 0, 10, 10)};
    // Record 1 has the same rectangle as 0 until its bounds are emptied. With no overlap left both
    // sit at depth 0, and the lower material, 5, goes first.
    records[1].canvasBounds = MinMaxAABB();
    records[1].box = MakeVectorizedBox(records[1].canvasBounds);
    EXPECT_EQ((std::vector<int>{1, 0}), SortedOrder(records));
    records[1].canvasBounds.m_Min.x = std::nanf("");
    EXPECT_EQ((std::vector<int>{1, 0}), SortedOrder(records));
    // Touching edges do not overlap.
    records = {MakeRecord(0, 6, 0, 0, 10, 10), MakeRecord(1, 5, 10, 0, 10, 10), MakeRecord(2, 6, 20, 0, 10, 10)};
    // If a shared edge counted as an overlap, the three would get depths 0, 1 and 2 and keep their
    // order. At a common depth the materials 6, 5, 6 sort to 1, 0, 2.
    EXPECT_EQ((std::vector<int>{1, 0, 2}), SortedOrder(records));
}

// An element that isn't flat and a nested canvas's placeholder act alike as barriers: elements
// before one stay before it, elements after one stay after it.
TEST(UIBatching, ElementsOutOfThePlaneSplitTheSort)
{
    // Without the barrier 3 joins 0; the element out of the plane keeps
    // everything after it behind it, sorted on its own.
    std::vector<RenderableUIInstruction> records = {MakeRecord(0, 5, 0, 0, 10, 10), MakeRecord(1, 6, 50, 50, 10, 10),
                                                    MakeRecord(2, 7, 100, 0, 10, 10), MakeRecord(3, 5, 200, 0, 10, 10)};
    // None of the four overlap, so all are at depth 0 and only material orders them: 5, 5, 6, 7.
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), SortedOrder(records));
    records[1].flat = false;
    // Now 0 is at depth 0, the barrier 1 at depth 1, and 2 and 3 start at depth 2. Only those last
    // two are sorted against each other, so material 5 passes 7 but can't get back to record 0.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2}), SortedOrder(records));
    records[1].flat = true;
    records[1].nestedCanvas = true;
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2}), SortedOrder(records));
}

// The overlap rule by brute force: each flat record sits at the deepest earlier
// record of its run that it overlaps, one deeper where that one breaks the
// batch; records out of the plane and nested placeholders end a run.
std::vector<int> BruteForceOrder(const std::vector<RenderableUIInstruction>& records)
{
    // Compares each record with all earlier ones of its run, which takes quadratic time but leaves
    // little room for error. It is the yardstick for the grid sort, so it shares nothing with that
    // but BoxesOverlap and BreaksBatch.
    const int count = int(records.size());
    std::vector<int> depth(size_t(count), 0);
    // greatest is the deepest depth given out so far, over all runs; base is the least depth of
    // the current run. Before the first barrier a run starts at record 0 with base 0.
    int greatest = 0, runStart = 0, base = 0, lastBarrier = 0;
    bool afterBarrier = false;
    for (int i = 0; i < count; ++i)
    {
        const RenderableUIInstruction& r = records[size_t(i)];
        if (r.flat && !r.nestedCanvas)
        {
            // The new run opens at the first flat record after a barrier, not at the barrier.
            // Several barriers in a row thus simply stack up, and base is taken from the last of
            // them.
            if (afterBarrier)
            {
                runStart = i;
                base = lastBarrier + 1;
                afterBarrier = false;
            }
            // Records before runStart needn't be looked at: base is already past the last barrier,
            // and that barrier is past everything before it.
            int d = base;
            // An overlapped record that can share the batch passes on its own depth, so the two
            // may still be drawn together; one that breaks the batch pushes this record one
            // further. Example: A at 0, B over A with another material at 1, and C with A's
            // material over B at 2.
            for (int j = runStart; j < i; ++j)
                if (BoxesOverlap(records[size_t(j)].box, r.box))
                    d = std::max(d, depth[size_t(j)] + (BreaksBatch(records[size_t(j)], r) != 0 ? 1 : 0));
            depth[size_t(i)] = d;
        }
        else
        {
            // One more than the greatest depth so far puts the barrier behind everything before
            // it. Two barriers after a run of depth 3 get 4 and 5, and the next run starts at 6.
            depth[size_t(i)] = lastBarrier = greatest + 1;
            afterBarrier = true;
        }
        greatest = std::max(greatest, depth[size_t(i)]);
    }
    std::vector<int> order;
    for (int i = 0; i < count; ++i)
        order.push_back(i);
    // Depth comes first, as it carries the overlap order; material and texture then bring together
    // what can be drawn together. The final comparison by position leaves no two records equal, so
    // there is exactly one right order even though std::sort isn't stable.
    std::sort(order.begin(), order.end(),
              [&](int a, int b)
              {
                  const RenderableUIInstruction &ra = records[size_t(a)], &rb = records[size_t(b)];
                  if (depth[size_t(a)] != depth[size_t(b)])
                      return depth[size_t(a)] < depth[size_t(b)];
                  if (ra.materialID != rb.materialID)
                      return ra.materialID < rb.materialID;
                  if (ra.texture.m_ID != rb.texture.m_ID)
                      return ra.texture.m_ID < rb.texture.m_ID;
                  return a < b;
              });
    return order;
}

// Compares the grid sort with the brute-force order on 40 generated canvases. The generator starts
// from a fixed seed, so the round named in a failure comes out the same on the next run.
TEST(UIBatching, TheGridSortMatchesTheOverlapRuleOnCrowdedCanvases)
{
    // Small and canvas-wide elements, far-apart clusters (a clamped grid),
    // negative material ids, empty and NaN bounds, barriers.
    uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. The lowest 8 bits are shifted away
    // because the low bits of such a generator repeat after short periods. The range must not be
    // 0.
    auto next = [&seed](uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 40; ++round)
    {
        // Between 50 and 449 records. Even rounds spread them over 500 units, where many overlap;
        // odd rounds over 100000, where elements of at most 40 units are sparse against the
        // canvas.
        const int count = 50 + int(next(400));
        const float spread = round % 2 == 0 ? 500.0f : 100000.0f;
        std::vector<RenderableUIInstruction> records;
        for (int i = 0; i < count; ++i)
        {
            const float x = float(next(1000)) / 1000.0f * spread, y = float(next(1000)) / 1000.0f * spread;
            float w = float(1 + next(40)), h = float(1 + next(40));
            // About one record in twenty is as large as the whole spread, so it overlaps many
            // others and covers many grid cells.
            if (next(20) == 0)
                w = h = spread;
            // Gives -1, 0 or 1. The negative id makes sure that materials are compared as signed
            // numbers.
            const int material = int(next(3)) - 1;
            records.push_back(MakeRecord(i, material, x, y, w, h, 1 + next(2)));
            RenderableUIInstruction& r = records.back();
            // Four of the sixty values each make one kind of unusual record, so about one record
            // in fifteen is a barrier or has empty or NaN bounds.
            const uint32_t odd = next(60);
            if (odd == 0)
                r.flat = false;
            else if (odd == 1)
                r.nestedCanvas = true;
            else if (odd == 2)
                r.canvasBounds = MinMaxAABB();
            else if (odd == 3)
                r.canvasBounds.m_Max.y = std::nanf("");
            // Remade after the bounds may have been changed above, so that the brute-force rule,
            // which reads the box, and the grid sort work from the same rectangle.
            r.box = MakeVectorizedBox(r.canvasBounds);
        }
        ASSERT_EQ(BruteForceOrder(records), SortedOrder(records, 120)) << "round " << round;
    }
}

// Keeps one set of batches over several calls of Prepare, together with the geometry list that
// PrepareBatches fills, one entry per sorted record.
struct PreparedBatches
{
    Batches batches;
    std::vector<TransformGeometryInstruction> geometry;
    void Prepare(const std::vector<RenderableUIInstruction>& sorted, uint8_t alpha = 255)
    {
        geometry.assign(sorted.size(), TransformGeometryInstruction());
        // Both counts go back to zero so that a second Prepare doesn't add to the first one's
        // batches. The sub-batch array itself is left alone; only its first usedSubBatchCount
        // entries count.
        batches.batches.resize_initialized(0);
        batches.usedSubBatchCount = 0;
        // The canvas colour is white and only its alpha varies, so red, green and blue of an
        // element's multiplier come from the element.
        ColorRGBA32 canvas(0xFFFFFFFFu);
        canvas.a = alpha;
        PrepareBatches(batches, sorted.data(), geometry.data(), uint32_t(sorted.size()), canvas);
    }
};

// A sub-batch's indices are 16 bits wide and count from its base vertex, which is why one
// material's elements may need several sub-batches inside a single batch.
TEST(UIBatching, SubBatchesHoldAtMost65535Vertices)
{
    // 70 elements of 1000 vertices: 65 fit the first sub-batch.
    std::vector<RenderableUIInstruction> sorted;
    for (int i = 0; i < 70; ++i)
    {
        sorted.push_back(MakeRecord(i, 5, float(i) * 20, 0, 10, 10));
        sorted.back().subMesh.vertexCount = 1000;
    }
    PreparedBatches prepared;
    prepared.Prepare(sorted);
    ASSERT_EQ(1u, prepared.batches.batches.size());
    EXPECT_EQ(2, prepared.batches.batches[0].subBatchCount);
    ASSERT_EQ(2, prepared.batches.usedSubBatchCount);
    // 65 * 1000 = 65000 still fits; a 66th element would make 66000. The remaining five give 5000
    // vertices, based at vertex 65000.
    EXPECT_EQ(65000u, prepared.batches.subBatches[0].range.vertexCount);
    EXPECT_EQ(5000u, prepared.batches.subBatches[1].range.vertexCount);
    EXPECT_EQ(65000u, prepared.batches.subBatches[1].range.baseVertex);
    // The second sub-batch's indices follow the first one's: 65 elements of 6 indices of 2 bytes,
    // so they start at byte 780.
    EXPECT_EQ(2u * 65u * 6u, prepared.batches.subBatches[1].range.firstIndexByte);
    EXPECT_EQ(65000u, prepared.geometry[65].baseVertex);

    // One element above the limit is dropped with an error; the rest draw.
    sorted.resize(3);
    // 70000 vertices can't fit any sub-batch, so splitting wouldn't help. Its geometry entry is
    // marked invalid, and the two neighbours of 1000 vertices each share one sub-batch of 2000.
    sorted[1].subMesh.vertexCount = 70000;
    LogCapture log;
    prepared.Prepare(sorted);
    EXPECT_TRUE(log.Contains("exceeds the 65535 vertices"));
    EXPECT_FALSE(prepared.geometry[1].valid);
    ASSERT_EQ(1u, prepared.batches.batches.size());
    EXPECT_EQ(2000u, prepared.batches.subBatches[0].range.vertexCount);
}

// Within a batch, a change of texture, alpha-only state or clipping starts a new sub-batch with
// its own property sheet; a change of material starts a new batch.
TEST(UIBatching, SubBatchesSplitOnTextureAndClippingAndCarryTheirProperties)
{
    std::vector<RenderableUIInstruction> sorted = {
        MakeRecord(0, 5, 0, 0, 10, 10, 1), MakeRecord(1, 5, 20, 0, 10, 10, 1), MakeRecord(2, 5, 40, 0, 10, 10, 2),
        MakeRecord(3, 5, 60, 0, 10, 10, 2), MakeRecord(4, 6, 80, 0, 10, 10, 2)};
    // The five records become four sub-batches: 0 and 1 together, 2 for its texture, 3 for its
    // clipping, and 4 in a second batch because of material 6. That batch's first sub-batch is
    // therefore number 3.
    sorted[3].clipEnabled = true;
    sorted[3].clipRect = UIClipRect{1, 2, 3, 4};
    sorted[2].alphaOnly = true;
    sorted[1].color = ColorRGBAf(0.5f, 1, 1, 0.5f);
    sorted[1].inheritedAlpha = 0.5f;
    PreparedBatches prepared;
    prepared.Prepare(sorted, 128);
    ASSERT_EQ(2u, prepared.batches.batches.size());
    EXPECT_EQ(3, prepared.batches.batches[0].subBatchCount);
    EXPECT_EQ(1, prepared.batches.batches[1].subBatchCount);
    EXPECT_EQ(3, prepared.batches.batches[1].firstSubBatch);
    EXPECT_EQ(6, prepared.batches.batches[1].material.GetInstanceID());
    const ShaderPropertySheet& alphaOnly = *prepared.batches.subBatches[1].properties;
    const int add = alphaOnly.FindVectorPropertyIndex(Name("_TextureSampleAdd"));
    // Asserted rather than expected, since the index is used on the next line to reach into the
    // sheet's values.
    ASSERT_GE(add, 0);
    EXPECT_EQ(1.0f, alphaOnly.GetValuePtr(add)[0]);
    const ShaderPropertySheet& clipped = *prepared.batches.subBatches[2].properties;
    const int clip = clipped.FindVectorPropertyIndex(Name("_ClipRect"));
    ASSERT_GE(clip, 0);
    // The rectangle is given as position and size but stored as two corners: x 1 plus width 3 is
    // 4, and y 2 plus height 4 is 6.
    EXPECT_EQ(4.0f, clipped.GetValuePtr(clip)[2]);
    EXPECT_EQ(6.0f, clipped.GetValuePtr(clip)[3]);
    // Canvas alpha 128/255 times the element's 0.5 and inherited 0.5.
    EXPECT_NEAR(128.0f / 255.0f * 0.25f, prepared.geometry[1].colorMultiplier.a, 1e-6f);
    // Red keeps the element's 0.5: neither the canvas alpha nor the inherited alpha touches the
    // colour channels.
    EXPECT_NEAR(0.5f, prepared.geometry[1].colorMultiplier.r, 1e-6f);
    // The bounds cover every element of both batches; the last one starts at x 80 and is 10 wide.
    EXPECT_EQ(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(90, 10, 0)).m_Max.x, prepared.batches.bounds.m_Max.x);
}

// The canvas's channel flags decide the size of a vertex and the mask of shader channels. With no
// flags a vertex has 24 bytes: 12 of position, 4 of colour and 8 of texture coordinates.
TEST(UIBatching, ChannelFlagsGiveTheLayout)
{
    struct Case
    {
        int32_t flags;
        uint32_t stride;
        ShaderChannelMask mask;
    };
    // The extra channels add up: 8 adds 12 bytes to the basic 24, the three bits of 7 add 24
    // together, and 25 adds 36. The last row shows that flag 32 changes neither stride nor mask.
    const Case cases[] = {
        {0, 24, 0x0D}, {25, 60, 0x9F}, {8, 36, 0x0F}, {7, 48, 0x7D}, {32, 24, 0x0D},
    };
    for (const Case& c : cases)
    {
        ChannelInfo channels[kShaderChannelCount];
        EXPECT_EQ(c.stride, CalculateCanvasVertexLayout(c.flags, channels)) << c.flags;
        EXPECT_EQ(c.mask, CalculateShaderChannelMask(c.flags)) << c.flags;
    }
}

// Runs WriteUIGeometry into ordinary memory and reads single vertices back. Position and Color use
// the stride and offsets of the latest Write, so they mean nothing before one.
struct GeometryOutput
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    ChannelInfo channels[kShaderChannelCount];
    uint32_t stride = 0;
    void Write(const std::vector<TransformGeometryInstruction>& geometry, uint32_t vertexCount, uint32_t indexCount,
               int32_t flags = 0)
    {
        // Has to come first: it fills the channel offsets and gives the stride that sizes the
        // vertex buffer below.
        stride = CalculateCanvasVertexLayout(flags, channels);
        vertices.assign(size_t(stride) * vertexCount, 0);
        // Indices start as 0xFFFF, a value the quad tests don't expect, so a slot that was never
        // written stands out.
        indices.assign(indexCount, 0xFFFF);
        // Both sizes are passed in bytes, hence the doubling for 16-bit indices.
        WriteUIGeometry(geometry.data(), uint32_t(geometry.size()), channels, stride, flags, false, vertices.data(),
                        uint32_t(vertices.size()), indices.data(), uint32_t(indices.size() * 2));
    }
    Vector3f Position(uint32_t v) const
    {
        Vector3f p;
        // Copied out byte by byte because the buffer is an untyped array; 12 is the size of the
        // three floats.
        std::memcpy(&p, vertices.data() + size_t(v) * stride + channels[kShaderChannelVertex].offset, 12);
        return p;
    }
    ColorRGBA32 Color(uint32_t v) const
    {
        ColorRGBA32 c;
        std::memcpy(&c, vertices.data() + size_t(v) * stride + channels[kShaderChannelColor].offset, 4);
        return c;
    }
};

// Checks the three things done to geometry on its way into the buffers: positions go through the
// transform, colours are multiplied, and indices are shifted to where their vertices end up in the
// sub-batch. The source's index width must make no difference.
TEST(UIBatching, GeometryIsTransformedTintedAndRebasedPerSubBatch)
{
    for (bool wide : {false, true})
    {
        SharedMeshData* plain = MakeQuads(Rect(0, 0, 10, 12), false, wide);
        SharedMeshData* tinted = MakeQuads(Rect(0, 0, 1, 1), true, wide);
        std::vector<TransformGeometryInstruction> geometry(3);
        geometry[0].sharedMeshData = plain;
        geometry[0].vertexCount = 4;
        geometry[0].indexCount = 6;
        // The plain quad moves 100 to the right, so corner 3, (10, 0), must arrive at (110, 0) and
        // corner 1, (0, 12), at (100, 12).
        geometry[0].transform.SetTranslate(Vector3f(100, 0, 0));
        geometry[0].colorMultiplier = ColorRGBAf(1, 0.5f, 1, 1);
        geometry[0].valid = true;
        geometry[1].valid = false; // a nested canvas: nothing written, nothing advanced
        // Copied for its counts and the valid flag; mesh, transform and colour are then replaced.
        // Its vertices are written at 4 to 7, directly behind the first quad, as the invalid entry
        // between them takes no room.
        geometry[2] = geometry[0];
        geometry[2].sharedMeshData = tinted;
        geometry[2].transform = Matrix4x4f::identity;
        geometry[2].colorMultiplier = ColorRGBAf(1, 1, 1, 1);
        geometry[2].baseVertex = 0; // same sub-batch: indices continue at 4
        GeometryOutput out;
        out.Write(geometry, 8, 12);
        EXPECT_EQ(Vector3f(110, 0, 0), out.Position(3)) << wide;
        EXPECT_EQ(Vector3f(100, 12, 0), out.Position(1)) << wide;
        // Without colours the vertices are white times the multiplier.
        EXPECT_EQ(255, out.Color(0).r);
        // 0.5 * 255 is 127.5, which is rounded up to 128.
        EXPECT_EQ(128, out.Color(0).g);
        EXPECT_EQ(255, out.Color(0).a);
        // Vertex 6 is corner 2 of the tinted quad, and MakeQuads puts the corner's number into
        // red. The multiplier is white, so the source colour comes through unchanged.
        EXPECT_EQ(2, out.Color(6).r);
        EXPECT_EQ(0x80, out.Color(6).a);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), out.indices) << wide;
        // A second sub-batch starting at the tinted quad restarts its indices.
        geometry[2].baseVertex = 4;
        out.Write(geometry, 8, 12);
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0}),
                  std::vector<uint16_t>(out.indices.begin(), out.indices.end()))
            << wide;
        plain->Release();
        tinted->Release();
    }
}

// Index runs of every length up to a few groups of eight, 16- and 32-bit: each
// index moves by where its run is written less the run's first vertex, wrapping
// at 16 bits, and nothing past the last index is written.
TEST(UIBatching, IndicesOfAnyCountAreRebased)
{
    // Up to 27 indices, which is three full groups of eight and three more, so full groups and
    // every possible remainder occur.
    for (bool wide : {false, true})
        for (uint32_t count = 1; count <= 27; ++count)
        {
            SCOPED_TRACE(testing::Message() << count << (wide ? " wide" : " narrow"));
            // Vertices 3 .. 3 + count, named out of order.
            std::vector<Vector3f> corners(3 + count, Vector3f(0, 0, 0));
            SharedMeshData* mesh = MakeQuads(corners, false, wide);
            // Replaces the indices that MakeQuads made with exactly count new ones. The sub-mesh
            // isn't brought up to date, which doesn't matter because the geometry entries below
            // carry their own ranges.
            mesh->m_IndexBuffer.resize_initialized(size_t(count) * mesh->GetIndexSize());
            for (uint32_t i = 0; i < count; ++i)
            {
                // Takes steps of five around the run, so the indices aren't simply ascending: with
                // count 7 the offsets are 0, 5, 3, 1, 6, 4, 2. The offset stays below count, so no
                // index leaves the run.
                const uint32_t index = 3 + i * 5 % count;
                if (wide)
                    std::memcpy(mesh->m_IndexBuffer.data() + size_t(i) * 4, &index, 4);
                else
                {
                    const uint16_t narrow = uint16_t(index);
                    std::memcpy(mesh->m_IndexBuffer.data() + size_t(i) * 2, &narrow, 2);
                }
            }
            std::vector<TransformGeometryInstruction> geometry(2);
            geometry[0].sharedMeshData = mesh;
            // The run begins at vertex 3 of the mesh, and that is subtracted from each index:
            // source index 3 is written as 0.
            geometry[0].firstVertex = 3;
            geometry[0].vertexCount = count;
            geometry[0].indexCount = count;
            geometry[0].valid = true;
            geometry[1] = geometry[0]; // written behind the first, in its sub-batch
            GeometryOutput out;
            // Nine more index slots than the two runs need. They lie inside the size that is
            // passed in, so a write past the last index would land in them and show up below.
            out.Write(geometry, 2 * count, 2 * count + 9);
            for (uint32_t i = 0; i < count; ++i)
            {
                EXPECT_EQ(i * 5 % count, out.indices[i]) << i;
                // The second run's vertices start at count while its base is still 0, so every
                // index is higher by count.
                EXPECT_EQ(count + i * 5 % count, out.indices[count + i]) << i;
            }
            for (uint32_t i = 2 * count; i < out.indices.size(); ++i)
                EXPECT_EQ(0xFFFF, out.indices[i]) << i;
            // Written where the run's base lies past it, the indices wrap.
            geometry.resize(1);
            // The run is written at vertex 0 but its base is 5, so the first index becomes 0 - 5,
            // which is 65531 in 16 bits.
            geometry[0].baseVertex = 5;
            out.Write(geometry, count, count);
            EXPECT_EQ(uint16_t(0 - 5), out.indices[0]);
            mesh->Release();
        }
}

// The mesh has neither normals nor tangents while the layout asks for both. They are then filled
// with a normal along -z and a tangent of x 1 and w -1; the transform is left at its default so
// nothing turns them.
TEST(UIBatching, ExtraChannelsGetTheirDefaults)
{
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 1, 1));
    std::vector<TransformGeometryInstruction> geometry(1);
    geometry[0].sharedMeshData = mesh;
    geometry[0].vertexCount = 4;
    geometry[0].indexCount = 6;
    geometry[0].colorMultiplier = ColorRGBAf(1, 1, 1, 1);
    geometry[0].valid = true;
    GeometryOutput out;
    // Flags 25 give the 60-byte vertex with normal and tangent, whose offsets are read from the
    // channel table below.
    out.Write(geometry, 4, 6, 25);
    float normal[3], tangent[4];
    std::memcpy(normal, out.vertices.data() + out.channels[kShaderChannelNormal].offset, 12);
    std::memcpy(tangent, out.vertices.data() + out.channels[kShaderChannelTangent].offset, 16);
    EXPECT_EQ(-1.0f, normal[2]);
    EXPECT_EQ(1.0f, tangent[0]);
    EXPECT_EQ(-1.0f, tangent[3]);
    mesh->Release();
}

// The default layout is written by a path of its own; what it writes of each
// vertex matches the layout with extra channels, for meshes with and without
// colours and with 16- and 32-bit indices, tinted or not, under a rotation.
TEST(UIBatching, TheDefaultLayoutWritesWhatTheFullLayoutWrites)
{
    for (const bool colors : {false, true})
        for (const bool wide : {false, true})
            for (const float green : {1.0f, 0.25f})
            {
                SCOPED_TRACE(testing::Message() << colors << wide << green);
                SharedMeshData* mesh = MakeQuads(Rect(1, 2, 10, 12), colors, wide);
                float u = 0.0f;
                // Gives the corners (0, 1), (0.25, 0.75), (0.5, 0.5) and (0.75, 0.25). These
                // fractions are exact in binary, so the two layouts can be compared for equality
                // without a tolerance.
                for (StrideIterator<Vector2f>
                         uv = mesh->m_VertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0),
                         end = uv + 4;
                     uv != end; ++uv, u += 0.25f)
                    *uv = Vector2f(u, 1.0f - u);
                // The same mesh twice: the first entry keeps its default transform, the second
                // gets the matrix below. Vertices 0 to 3 and 4 to 7 then cover the plain and the
                // general case.
                std::vector<TransformGeometryInstruction> geometry(2);
                for (TransformGeometryInstruction& g : geometry)
                {
                    g.sharedMeshData = mesh;
                    g.vertexCount = 4;
                    g.indexCount = 6;
                    g.colorMultiplier = ColorRGBAf(1, green, 1, 1);
                    g.valid = true;
                }
                Matrix4x4f& m = geometry[1].transform;
                m.SetTranslate(Vector3f(5, -3, 0.5f));
                m.Get(0, 0) = 2.0f;
                m.Get(1, 1) = 3.0f;
                m.Get(0, 1) = 0.5f; // a shear, so that every term counts
                m.Get(2, 0) = 0.125f;
                GeometryOutput plain, full;
                plain.Write(geometry, 8, 12);
                // The extra channels are there only to take the writer off the default layout;
                // their own contents aren't compared.
                full.Write(geometry, 8, 12, kCanvasChannelNormal | kCanvasChannelTexCoord2);
                ASSERT_EQ(24u, plain.stride);
                EXPECT_EQ(plain.indices, full.indices);
                for (uint32_t v = 0; v < 8; ++v)
                {
                    EXPECT_EQ(full.Position(v), plain.Position(v)) << v;
                    EXPECT_EQ(full.Color(v).GetUInt32(), plain.Color(v).GetUInt32()) << v;
                    float a[2], b[2];
                    // In the default layout the texture coordinates come after 12 bytes of
                    // position and 4 of colour, so at byte 16. The other layout's offset is looked
                    // up.
                    std::memcpy(a, plain.vertices.data() + v * plain.stride + 16, 8);
                    std::memcpy(
                        b, full.vertices.data() + v * full.stride + full.channels[kShaderChannelTexCoord0].offset, 8);
                    EXPECT_TRUE(a[0] == b[0] && a[1] == b[1]) << v;
                }
                // Checks against known values as well, since two paths with the same mistake would
                // still agree. Vertex 6 is corner 2 of the second copy, (1 + 10, 2 + 12) before
                // its transform.
                EXPECT_EQ(Vector3f(1, 2, 0), plain.Position(0));
                EXPECT_EQ(m.MultiplyPoint3(Vector3f(11, 14, 0)), plain.Position(6));
                mesh->Release();
            }
}

// A material that exists as long as this object does, for the tests in which ids are looked up as
// real objects. A copy would share the pointer and destroy the material a second time, so vectors
// of these are given their size once and passed by reference.
struct LiveMaterial
{
    LiveMaterial() { material = Object::Produce<Material>(); }
    ~LiveMaterial() { DestroySingleObject(material); }
    int ID() const { return material->GetInstanceID(); }
    Material* material;
};

// Makes an element of 10 by 10 units at (x, y) with one slot. It takes a mesh reference that is
// returned through ClearSharedMeshData(). Copying the instruction into a vector takes no further
// one, so each element is cleared once, in the place where it ends up.
UIInstruction MakeInstruction(SharedMeshData* mesh, int material, float x, float y)
{
    UIInstruction instruction;
    instruction.sharedMeshData = mesh;
    mesh->AddRef();
    instruction.subMeshes[0] = mesh->m_SubMeshes[0];
    instruction.materialCount = 1;
    instruction.materials[0] = material;
    instruction.texture = TextureID(1);
    // The bounds are the same whatever the mesh looks like. Sorting and culling go by them, not by
    // the vertices, so meshes of several quads still count as 10 by 10.
    instruction.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
    instruction.transform.SetTranslate(Vector3f(x, y, 0));
    // Comes last because it works out the canvas-space bounds and the flatness from the bounds and
    // transform set above. Whoever changes either of them afterwards has to call it again.
    SyncWorldRect(instruction);
    return instruction;
}

// Populate turns one slot of an instruction into a record and returns false where there is nothing
// to draw. Its last argument tells whether the slot's material exists.
TEST(UIBatching, PopulateDropsWhatDrawsNothing)
{
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 10, 10));
    struct Case
    {
        const char* name;
        void (*change)(UIInstruction&);
        bool screenSpace;
        bool renderable;
    };
    const Case cases[] = {
        {"plain", [](UIInstruction&) {}, true, true},
        {"culled", [](UIInstruction& i) { i.culled = true; }, true, false},
        {"transparent", [](UIInstruction& i) { i.color.a = 0; }, true, false},
        {"group alpha 0", [](UIInstruction& i) { i.inheritedAlpha = 0; }, true, false},
        {"no slots", [](UIInstruction& i) { i.materialCount = 0; }, true, false},
        {"no indices", [](UIInstruction& i) { i.subMeshes[0].indexCount = 0; }, true, false},
        {"flat line on screen",
         [](UIInstruction& i)
         {
             // With no height left the element has no area on the canvas. That drops it on a
             // screen-space canvas, while a world-space canvas keeps it.
             i.localBounds.m_Max.y = 0;
             SyncWorldRect(i);
         },
         true, false},
        {"flat line in the world",
         [](UIInstruction& i)
         {
             i.localBounds.m_Max.y = 0;
             SyncWorldRect(i);
         },
         false, true},
        {"nested placeholder",
         [](UIInstruction& i)
         {
             // A placeholder marks where a nested canvas is drawn. It must survive without any
             // material slot, or the sort would lose its barrier.
             i.nestedCanvas = true;
             i.materialCount = 0;
         },
         true, true},
    };
    for (const Case& c : cases)
    {
        UIInstruction instruction = MakeInstruction(mesh, 5, 0, 0);
        c.change(instruction);
        RenderableUIInstruction record;
        EXPECT_EQ(c.renderable, Populate(record, instruction, 0, c.screenSpace, true)) << c.name;
        // A record that was filled holds a mesh reference of its own, apart from the
        // instruction's, and both are given back.
        if (record.sharedMeshData != nullptr)
            record.sharedMeshData->Release();
        instruction.ClearSharedMeshData();
    }
    UIInstruction instruction = MakeInstruction(mesh, 5, 0, 0);
    RenderableUIInstruction record;
    EXPECT_FALSE(Populate(record, instruction, 0, true, false)) << "a destroyed material";
    instruction.ClearSharedMeshData();
    mesh->Release();
}

TEST(UIBatching, IndicesOutsideTheirVertexRangeDropTheElement)
{
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 10, 10));
    UIInstruction instruction = MakeInstruction(mesh, 5, 0, 0);
    // The quad's indices go up to 3, but a range of three vertices allows only 0 to 2.
    instruction.subMeshes[0].vertexCount = 3; // index 3 now lies outside
    LogCapture log;
    RenderableUIInstruction record;
    EXPECT_FALSE(Populate(record, instruction, 0, true, true));
    // A refused element leaves no mesh in the record, so there is nothing to release after a
    // failure.
    EXPECT_EQ(nullptr, record.sharedMeshData);
    instruction.subMeshes[0].vertexCount = 4;
    // Seven 16-bit indices need 14 bytes, and the quad's index buffer has 12.
    instruction.subMeshes[0].indexCount = 7; // past the index bytes
    EXPECT_FALSE(Populate(record, instruction, 0, true, true));
    // Two refusals may leave at most one message in the log.
    EXPECT_LE(log.Count(), 1u);
    instruction.ClearSharedMeshData();
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}

// An element is flat when it lies close enough to the canvas plane in depth. These bounds reach
// 0.002 and are refused, while -0.0005 to 0.001 is accepted.
TEST(UIBatching, WorldRectFlatnessUsesTheCanvasPlane)
{
    UIInstruction instruction;
    instruction.localBounds = MinMaxAABB(Vector3f(0, 0, 0.0005f), Vector3f(10, 10, 0.002f));
    SyncWorldRect(instruction);
    EXPECT_FALSE(instruction.flat);
    instruction.localBounds = MinMaxAABB(Vector3f(0, 0, -0.0005f), Vector3f(10, 10, 0.001f));
    SyncWorldRect(instruction);
    EXPECT_TRUE(instruction.flat);
    EXPECT_EQ(10.0f, instruction.canvasBounds.m_Max.x);
}

// Follows two renderers through attaching, removing one and clearing the canvas, with the rebuild
// flags and the mesh reference at each step.
TEST(UIBatching, CanvasDataAttachesDetachesAndClears)
{
    JobFence fence;
    CanvasData data;
    CanvasHandle a, b;
    AddCanvasRendererToCanvas(fence, a, data);
    AddCanvasRendererToCanvas(fence, b, data);
    EXPECT_EQ(1, b.instructionIndex);
    EXPECT_EQ(1, b.slot);
    EXPECT_EQ(uint32_t(kCanvasRebuildBatches | kCanvasRebuildOrder), data.flags);
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 1, 1));
    // The attached instruction gets a reference of its own. Removing the renderer must release it,
    // which the count of 1 below confirms.
    a.GetInstruction().sharedMeshData = mesh;
    mesh->AddRef();
    // Cleared so that the flags seen afterwards can only come from the removal.
    data.flags = 0;
    RemoveCanvasRendererFromCanvas(fence, a, data);
    EXPECT_FALSE(a.IsAttached());
    EXPECT_EQ(nullptr, data.handles[0]);
    EXPECT_EQ(1, mesh->GetRefCount());
    EXPECT_EQ(uint32_t(kCanvasRebuildBatches | kCanvasRebuildOrder), data.flags);
    // Gives the handle and the canvas values other than their defaults, so that the checks below
    // show them being reset rather than never set.
    b.eventIndex = 3;
    data.potentialVertexCount = 8;
    ClearCanvasData(fence, data);
    EXPECT_FALSE(b.IsAttached());
    EXPECT_EQ(-1, b.eventIndex);
    EXPECT_EQ(0u, data.instructions.size());
    EXPECT_EQ(0u, data.potentialVertexCount);
    EXPECT_EQ(0u, data.flags);
    mesh->Release();
}

// Runs the whole chain through the scheduler and checks batches, buffers and reference counts
// against values worked out by hand.
TEST(UIBatching, JobsBuildBatchesAndWriteTheBuffers)
{
    LiveMaterial first, second;
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 10, 10));
    // 3000 instructions run as three expansion blocks; the second material's
    // elements lie apart, so each material makes one batch.
    std::vector<UIInstruction> instructions;
    // Sixty columns and fifty rows 20 apart, with elements of 10, so nothing overlaps. Odd
    // elements are moved up by 5000 and take the higher id. Ids sort ascending, so the even
    // elements make the first batch whichever material was created first.
    for (int i = 0; i < 3000; ++i)
        instructions.push_back(
            MakeInstruction(mesh, i % 2 ? std::max(first.ID(), second.ID()) : std::min(first.ID(), second.ID()),
                            float(i % 60) * 20, float(i / 60) * 20 + (i % 2 ? 5000 : 0)));
    // Element 7 is odd, so the second batch loses it: 1499 quads against 1500.
    instructions[7].culled = true;
    Batches batches;
    CanvasJobData job;
    ScheduleUIJobsForInstructions(batches, uint32_t(instructions.size()), instructions.data(), 4 * 3000, 6 * 3000, job,
                                  1.0f);
    WaitOnBatches(batches);
    ASSERT_EQ(2u, batches.batches.size());
    const int lower = std::min(first.ID(), second.ID());
    EXPECT_EQ(lower, batches.batches[0].material.GetInstanceID());
    ASSERT_EQ(2, batches.usedSubBatchCount);
    EXPECT_EQ(4u * 1500u, batches.subBatches[0].range.vertexCount);
    EXPECT_EQ(4u * 1499u, batches.subBatches[1].range.vertexCount);
    EXPECT_EQ(24u, batches.stride);
    ASSERT_NE(nullptr, batches.buffers);
    // The write mapping serves to read back what the jobs left in the buffer.
    const uint8_t* vertices =
        static_cast<const uint8_t*>(GetGfxDevice().BeginBufferWrite(batches.buffers->vertexBuffer, 0, 24));
    ASSERT_NE(nullptr, vertices);
    Vector3f p;
    std::memcpy(&p, vertices + 24 * 4 + 0, 12); // the first vertex of the second quad of material one
    EXPECT_EQ(Vector3f(40, 0, 0), p);
    const uint16_t* indices =
        static_cast<const uint16_t*>(GetGfxDevice().BeginBufferWrite(batches.buffers->indexBuffer, 0, 12));
    ASSERT_NE(nullptr, indices);
    // The second quad of the same sub-batch, so its first index is moved up by four vertices.
    EXPECT_EQ(4, indices[6]);

    // Alpha 0 draws nothing but keeps the buffers; every mesh reference returns.
    CanvasBuffers* kept = batches.buffers;
    // Neither instructions nor alpha: the batches must go, but the buffer object has to be the
    // same one as before, ready for the next build.
    ScheduleUIJobsForInstructions(batches, 0, instructions.data(), 4 * 3000, 6 * 3000, job, 0.0f);
    WaitOnBatches(batches);
    EXPECT_EQ(0u, batches.batches.size());
    EXPECT_EQ(kept, batches.buffers);
    for (UIInstruction& instruction : instructions)
        instruction.ClearSharedMeshData();
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}
// The renderable records of every slot, as the serial steps take them.
std::vector<RenderableUIInstruction> SerialRecords(const std::vector<UIInstruction>& instructions, bool screenSpace)
{
    std::vector<RenderableUIInstruction> records;
    // A placeholder may have no slots at all, so at least one is tried; otherwise it would vanish
    // from the serial side.
    for (const UIInstruction& instruction : instructions)
        for (int slot = 0; slot < std::max(1, instruction.materialCount); ++slot)
        {
            // Id 0 means that no material was set, and an id without an object stands for one that
            // is gone. Both reach Populate as a missing material.
            const int32_t id = instruction.materials[slot];
            RenderableUIInstruction record;
            if (Populate(record, instruction, slot, screenSpace, id != 0 && Object::IDToPointer(id) != nullptr))
            {
                // Numbered among the kept records, so dropped slots leave no gaps. Each kept
                // record also holds a mesh reference that the caller has to release.
                record.index = int32_t(records.size());
                records.push_back(record);
            }
        }
    return records;
}

// Every batch and every used sub-batch alike: fields, draw ranges and sheet bytes.
void ExpectSameBatches(const Batches& serial, const Batches& batches)
{
    // Depth included: a world canvas is culled by it.
    EXPECT_TRUE(serial.bounds.m_Min == batches.bounds.m_Min && serial.bounds.m_Max == batches.bounds.m_Max);
    // Expected, not asserted, and the loops below run to the smaller count. A mismatch in number
    // is thus reported along with the first entries that differ, without reading past either
    // array.
    EXPECT_EQ(serial.batches.size(), batches.batches.size());
    for (size_t b = 0; b < std::min(serial.batches.size(), batches.batches.size()); ++b)
    {
        EXPECT_EQ(serial.batches[b].nestedCanvas, batches.batches[b].nestedCanvas) << b;
        EXPECT_EQ(serial.batches[b].material, batches.batches[b].material) << b;
        EXPECT_EQ(serial.batches[b].firstSubBatch, batches.batches[b].firstSubBatch) << b;
        EXPECT_EQ(serial.batches[b].subBatchCount, batches.batches[b].subBatchCount) << b;
    }
    EXPECT_EQ(serial.usedSubBatchCount, batches.usedSubBatchCount);
    for (int k = 0; k < std::min(serial.usedSubBatchCount, batches.usedSubBatchCount); ++k)
    {
        const DrawBuffersRange& a = serial.subBatches[size_t(k)].range;
        const DrawBuffersRange& b = batches.subBatches[size_t(k)].range;
        EXPECT_TRUE(a.firstIndexByte == b.firstIndexByte && a.indexCount == b.indexCount &&
                    a.baseVertex == b.baseVertex && a.vertexCount == b.vertexCount)
            << k;
        const ShaderPropertySheet& sa = *serial.subBatches[size_t(k)].properties;
        const ShaderPropertySheet& sb = *batches.subBatches[size_t(k)].properties;
        EXPECT_EQ(sa.GetPropertyCount(), sb.GetPropertyCount()) << k;
        // The sizes are compared first, so the memory comparison stays within both sheets.
        EXPECT_TRUE(sa.GetValueBufferSize() == sb.GetValueBufferSize() &&
                    std::memcmp(sa.GetValueBuffer(), sb.GetValueBuffer(), sa.GetValueBufferSize()) == 0)
            << k;
    }
}

// The parallel build (expansion blocks, geometry chunks on three workers) gives
// the batches and the bytes of the serial steps run one after the other, also
// when the buffers hold only part of the geometry, and so does the build run
// without workers.
TEST(UIBatching, TheJobChainMatchesTheSerialSteps)
{
    // The process has one job system. If another part of the executable has started it, this test
    // uses it and must not shut it down.
    const bool ownJobSystem = GetJobQueue() == nullptr;
    if (ownJobSystem)
    {
        // Claims four processors while the system is created, so that there are workers even on a
        // machine with fewer cores, and then sets the override back to 0.
        systeminfo::SetProcessorCountOverride(4);
        JobSystem::CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
    }
    LiveMaterial first, second;
    // Meshes of one, two (coloured) and three quads: the chunks start at
    // cursors that are not a multiple of one element.
    SharedMeshData* meshes[3] = {MakeQuads(Rect(0, 0, 10, 10)),
                                 MakeQuads(
                                     []
                                     {
                                         std::vector<Vector3f> v = Rect(0, 0, 6, 6), w = Rect(4, 4, 6, 6);
                                         v.insert(v.end(), w.begin(), w.end());
                                         return v;
                                     }(),
                                     true),
                                 MakeQuads(
                                     []
                                     {
                                         std::vector<Vector3f> v;
                                         for (int q = 0; q < 3; ++q)
                                         {
                                             const std::vector<Vector3f> r = Rect(float(q) * 3, 0, 3, 10);
                                             v.insert(v.end(), r.begin(), r.end());
                                         }
                                         return v;
                                     }())};
    std::vector<UIInstruction> instructions;
    uint32_t vertexCount = 0, indexCount = 0;
    for (int i = 0; i < 5000; ++i)
    {
        // The mesh changes every seven elements, between 4, 8 and 12 vertices, so vertex and index
        // positions don't follow from the element's number.
        SharedMeshData* mesh = meshes[(i / 7) % 3];
        // Rows overlap now and then, so that depths differ; materials and
        // textures change in runs, some elements clip.
        UIInstruction instruction =
            MakeInstruction(mesh, (i / 300) % 2 ? first.ID() : second.ID(), float(i % 90) * 11, float(i / 90) * 9);
        instruction.texture = TextureID(1 + uint32_t(i / 50) % 3);
        instruction.color = ColorRGBAf(1.0f, 0.5f, float(i % 5) / 4.0f, 0.75f);
        instruction.clipEnabled = i % 400 < 40;
        instruction.clipRect = UIClipRect{0, 0, 500, 500};
        // Neither breaks a batch: a sub-batch's sheet takes its first element's.
        instruction.texelSize = Vector4f(1.0f / float(1 + i % 7), 0.25f, float(i % 3), 1.0f);
        instruction.alphaTexture = TextureID(20 + uint32_t(i / 70) % 2);
        instructions.push_back(instruction);
        // Counts all elements, the culled one and the placeholders too. The buffers therefore have
        // more room than the drawn geometry fills.
        vertexCount += mesh->m_SubMeshes[0].vertexCount;
        indexCount += mesh->m_SubMeshes[0].indexCount;
    }
    instructions[11].culled = true;
    // Nested canvases' places: batches of their own that split the sort.
    instructions[1234].nestedCanvas = true;
    instructions[3001].nestedCanvas = true;

    // The serial steps.
    std::vector<RenderableUIInstruction> records = SerialRecords(instructions, true);
    const uint32_t count = uint32_t(records.size());
    std::vector<uint32_t> order(count);
    CanvasJobData job;
    // This form of the sort leaves the records in place and writes their positions in draw order,
    // which PrepareBatches then takes along with the records.
    SortForBatchingOrder(records.data(), count, order.data(), job.normalizedBucketSize, job.minBucketSize);
    ColorRGBA32 canvasColor(0xFFFFFFFFu);
    // Has to be the byte that the scheduler makes of the 0.5 passed further down: 127.5 + 0.5
    // gives 128. A difference of one would show in every colour.
    canvasColor.a = uint8_t(int(0.5f * 255.0f + 0.5f));
    Batches serial;
    std::vector<TransformGeometryInstruction> geometry(count);
    PrepareBatches(serial, records.data(), order.data(), geometry.data(), count, canvasColor);

    // Kept over all passes, so that from the second one on the build runs into existing buffers
    // and sheets.
    Batches batches;
    // Then, where the test owns the job system, with none: every stage runs
    // at once on this thread, so the build has finished before the geometry
    // job starts, which then writes the geometry itself.
    struct Pass
    {
        bool workers;
        uint32_t limit;
    };
    // Elements have vertices in multiples of four, and this number is odd, so the room ends inside
    // an element. Both ways of building have to stop at the same place.
    const uint32_t part = vertexCount / 2 + 1;
    // The passes with workers must come first, since the job system isn't started again once it
    // has been taken down.
    for (const Pass pass : {Pass{true, vertexCount}, Pass{true, part}, Pass{false, vertexCount}, Pass{false, part}})
    {
        if (!pass.workers && !ownJobSystem)
            break;
        // Taken down once, on the first pass without workers; the next finds no queue and goes
        // straight on.
        if (!pass.workers && GetJobQueue() != nullptr)
        {
            JobSystem::ShutdownJobThreads();
            JobSystem::DestroyJobSystem();
        }
        const uint32_t limit = pass.limit;
        SCOPED_TRACE(testing::Message() << (pass.workers ? "workers, " : "no workers, ") << limit);
        std::vector<uint8_t> vertices, indices;
        if (batches.buffers != nullptr)
        {
            // The build writes over what the last one left in the kept buffers,
            // scribbled on first: a build that wrote nothing must not pass on
            // the bytes of the last.
            uint8_t* v =
                static_cast<uint8_t*>(GetGfxDevice().BeginBufferWrite(batches.buffers->vertexBuffer, 0, 24 * limit));
            uint8_t* n =
                static_cast<uint8_t*>(GetGfxDevice().BeginBufferWrite(batches.buffers->indexBuffer, 0, 2 * indexCount));
            ASSERT_TRUE(v != nullptr && n != nullptr);
            std::memset(v + 24 * (limit / 3), 0xA5, 24 * (limit / 3));
            std::memset(n, 0x5A, 2 * (indexCount / 3));
            // The expected arrays start from the same bytes as the buffers, scribbles included.
            // Bytes that neither side writes stay equal, and a byte written by just one of them
            // shows.
            vertices.assign(v, v + 24 * limit);
            indices.assign(n, n + 2 * indexCount);
        }
        else
        {
            // On the first pass there are no buffers yet. Bytes that the build doesn't write are
            // expected to be zero.
            vertices.assign(24 * size_t(limit), 0);
            indices.assign(2 * size_t(indexCount), 0);
        }
        ChannelInfo channels[kShaderChannelCount] = {};
        ASSERT_EQ(24u, CalculateCanvasVertexLayout(0, channels));
        WriteUIGeometry(geometry.data(), count, channels, 24, 0, false, vertices.data(), uint32_t(vertices.size()),
                        reinterpret_cast<uint16_t*>(indices.data()), uint32_t(indices.size()));

        ScheduleUIJobsForInstructions(batches, uint32_t(instructions.size()), instructions.data(), limit, indexCount,
                                      job, 0.5f);
        WaitOnBatches(batches);
        ASSERT_EQ(serial.batches.size(), batches.batches.size());
        int nested = 0;
        for (const Batch& batch : batches.batches)
            nested += batch.nestedCanvas ? 1 : 0;
        // Both placeholders are to come through as batches of their own.
        EXPECT_EQ(2, nested);
        EXPECT_TRUE(serial.bounds.m_Min == batches.bounds.m_Min && serial.bounds.m_Max == batches.bounds.m_Max);
        ASSERT_EQ(serial.usedSubBatchCount, batches.usedSubBatchCount);
        // Makes sure that the canvas still splits into many sub-batches; with only a few, the
        // comparison would prove little.
        ASSERT_GT(serial.usedSubBatchCount, 20);
        ExpectSameBatches(serial, batches);
        const uint8_t* written =
            static_cast<const uint8_t*>(GetGfxDevice().BeginBufferWrite(batches.buffers->vertexBuffer, 0, 24 * limit));
        const uint8_t* writtenIndices = static_cast<const uint8_t*>(
            GetGfxDevice().BeginBufferWrite(batches.buffers->indexBuffer, 0, 2 * indexCount));
        ASSERT_TRUE(written != nullptr && writtenIndices != nullptr);
        EXPECT_EQ(0, std::memcmp(vertices.data(), written, vertices.size()));
        EXPECT_EQ(0, std::memcmp(indices.data(), writtenIndices, indices.size()));
    }

    batches.Destroy();
    serial.Destroy();
    // Records and instructions each hold mesh references, and both lots must be returned before
    // the counts are checked.
    for (RenderableUIInstruction& record : records)
        if (record.sharedMeshData != nullptr)
            record.sharedMeshData->Release();
    for (UIInstruction& instruction : instructions)
        instruction.ClearSharedMeshData();
    for (SharedMeshData* mesh : meshes)
    {
        EXPECT_EQ(1, mesh->GetRefCount());
        mesh->Release();
    }
}
// The job system for a test, unless the executable already runs one.
struct TestJobSystem
{
    TestJobSystem() : own(GetJobQueue() == nullptr)
    {
        if (!own)
            return;
        // The override is in force only while the system is created, as that is when the number of
        // workers is settled.
        systeminfo::SetProcessorCountOverride(4);
        JobSystem::CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
    }
    ~TestJobSystem()
    {
        if (!own)
            return;
        JobSystem::ShutdownJobThreads();
        JobSystem::DestroyJobSystem();
    }
    // Remembered from construction because the destructor can't work it out: by then a queue
    // exists in either case.
    bool own;
};

// Batches, sub-batches, sheets and written bytes of the job chain against the
// serial steps over the same instructions, built into kept batches when given.
// Returns the batch count.
size_t ExpectTheJobChainMatchesTheSerialSteps(const std::vector<UIInstruction>& instructions, bool screenSpace,
                                              Batches* kept = nullptr)
{
    // The buffers take every slot (as a canvas's potential counts); the
    // drawn ones are written from the start.
    uint32_t vertexCount = 0, indexCount = 0;
    // Room for every slot, drawn or not, is what the scheduler is given. The serial side below
    // gets just the size of the drawn part, and only that much is compared.
    for (const UIInstruction& instruction : instructions)
        for (int slot = 0; slot < instruction.materialCount; ++slot)
        {
            vertexCount += instruction.subMeshes[slot].vertexCount;
            indexCount += instruction.subMeshes[slot].indexCount;
        }
    std::vector<RenderableUIInstruction> records = SerialRecords(instructions, screenSpace);
    const uint32_t count = uint32_t(records.size());
    uint32_t drawnVertices = 0, drawnIndices = 0;
    for (const RenderableUIInstruction& record : records)
    {
        drawnVertices += record.subMesh.vertexCount;
        drawnIndices += record.subMesh.indexCount;
    }
    std::vector<uint32_t> order(count);
    CanvasJobData job;
    // Must match the flag used for the serial records: elements without area are dropped on screen
    // and kept in the world, so a mismatch would give different records.
    job.screenSpace = screenSpace;
    SortForBatchingOrder(records.data(), count, order.data(), job.normalizedBucketSize, job.minBucketSize);
    Batches serial;
    std::vector<TransformGeometryInstruction> geometry(count);
    // White at full alpha, which corresponds to the 1.0 passed to the scheduler.
    PrepareBatches(serial, records.data(), order.data(), geometry.data(), count, ColorRGBA32(0xFFFFFFFFu));
    std::vector<uint8_t> vertices(24 * size_t(drawnVertices)), indices(2 * size_t(drawnIndices));
    ChannelInfo channels[kShaderChannelCount] = {};
    CalculateCanvasVertexLayout(0, channels);
    WriteUIGeometry(geometry.data(), count, channels, 24, 0, false, vertices.data(), uint32_t(vertices.size()),
                    reinterpret_cast<uint16_t*>(indices.data()), uint32_t(indices.size()));

    // Used only when the caller brings no batches. Given ones are left alive for the next build,
    // and destroying them is up to the caller.
    Batches own;
    Batches& batches = kept != nullptr ? *kept : own;
    ScheduleUIJobsForInstructions(batches, uint32_t(instructions.size()), instructions.data(), vertexCount, indexCount,
                                  job, 1.0f);
    WaitOnBatches(batches);
    ExpectSameBatches(serial, batches);
    // A canvas may draw nothing, and then there are no bytes to compare. The one with unset
    // materials does so at a size of one: element 0 has a single slot, whose id names no object.
    if (count != 0)
    {
        const uint8_t* written = static_cast<const uint8_t*>(
            GetGfxDevice().BeginBufferWrite(batches.buffers->vertexBuffer, 0, uint32_t(vertices.size())));
        const uint8_t* writtenIndices = static_cast<const uint8_t*>(
            GetGfxDevice().BeginBufferWrite(batches.buffers->indexBuffer, 0, uint32_t(indices.size())));
        EXPECT_TRUE(written != nullptr && std::memcmp(vertices.data(), written, vertices.size()) == 0);
        EXPECT_TRUE(writtenIndices != nullptr && std::memcmp(indices.data(), writtenIndices, indices.size()) == 0);
    }
    // Read before the batches are destroyed, since they may be the local ones.
    const size_t batchCount = batches.batches.size();
    own.Destroy();
    serial.Destroy();
    for (RenderableUIInstruction& record : records)
        if (record.sharedMeshData != nullptr)
            record.sharedMeshData->Release();
    return batchCount;
}

// Canvases that stress the sort's ties and its grid: stacked and overlapping
// elements, nested canvases and elements out of the plane, keys that tie, many
// materials, elements without area, and bounds that are NaN or far beyond the
// canvas.
struct AwkwardCanvas
{
    // Shown with a failure, so that it tells which canvas went wrong.
    const char* name;
    bool screenSpace;
    // Shapes element i, made by MakeInstruction at the origin with the first material.
    void (*shape)(UIInstruction& instruction, int i, const std::vector<LiveMaterial>& materials);
    // Guards against a canvas that no longer splits as intended. It is checked only at 6,000
    // elements; smaller canvases may have fewer batches.
    size_t minBatches; // of 6,000 elements
};

const AwkwardCanvas kAwkwardCanvases[] = {
    {"overlapping runs of materials and textures", true,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         // Elements of 10 units stand 7 apart, so each overlaps its neighbours. The material
         // changes every three elements and the texture with each one, which drives the depths up.
         e.materials[0] = m[size_t(i / 3 % 2)].ID();
         e.texture = TextureID(1 + uint32_t(i % 4));
         e.transform.SetTranslate(Vector3f(float(i % 40) * 7, float(i / 40) * 7, 0));
     },
     100},
    {"nested canvases and elements out of the plane", true,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         // Placeholders stand at 250, 750 and so on, twelve among 6,000 elements, which gives the
         // least batch count. Elements 5, 782 and so on are lifted out of the plane and split the
         // sort in other places.
         e.materials[0] = m[size_t(i / 50 % 3)].ID();
         e.transform.SetTranslate(Vector3f(float(i % 60) * 9, float(i / 60) * 9, i % 777 == 5 ? 1.0f : 0.0f));
         e.nestedCanvas = i % 500 == 250;
     },
     12},
    {"a world canvas with elements before and behind its plane", false,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         // Depths run from -4 to 2 in steps of 0.75 and miss 0: the nearest are -0.25 and 0.5. So
         // no element lies in the canvas plane.
         e.materials[0] = m[size_t(i / 40 % 2)].ID();
         e.transform.SetTranslate(Vector3f(float(i % 50) * 11, float(i / 50) * 11, float(i % 9) * 0.75f - 4.0f));
     },
     2},
    {"a stack of equal keys", true,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>&)
     { e.transform.SetTranslate(Vector3f(float(i % 3), float(i % 5), 0)); },
     1},
    {"many materials and textures, partly overlapping", true,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         // 7 has no factor in common with the 40 materials, so the elements go through all of
         // them, and 13 does the same for the nine textures. Neighbours 6 apart overlap, rows 12
         // apart don't.
         e.materials[0] = m[size_t(i * 7 % int(m.size()))].ID();
         e.texture = TextureID(1 + uint32_t(i * 13 % 9));
         e.clipEnabled = i % 11 == 0;
         // Three widths, 100 to 102, so that clipped elements also differ from each other in their
         // rectangle.
         e.clipRect = UIClipRect{0, 0, float(100 + i % 3), 100};
         e.transform.SetTranslate(Vector3f(float(i % 100) * 6, float(i / 100) * 12, 0));
     },
     100},
    {"no area, NaN and far-off bounds", false,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         // Marked as world space so that elements without width reach the sort. The far-off
         // positions lie just below the largest float, and the elements of a million units cover
         // everything near the origin.
         e.materials[0] = m[size_t(i / 7 % 4)].ID();
         e.transform.SetTranslate(Vector3f(float(i % 80) * 8, float(i / 80) * 8, 0));
         if (i % 13 == 0)
             e.localBounds.m_Max.x = e.localBounds.m_Min.x; // no width
         else if (i % 17 == 0)
             e.transform.SetTranslate(Vector3f(std::nanf(""), 0, 0));
         else if (i % 19 == 0)
             e.transform.SetTranslate(Vector3f(i % 2 ? 3e38f : -3e38f, 1e30f, 0));
         else if (i % 23 == 0)
             e.localBounds.m_Max = Vector3f(1e6f, 1e6f, 0); // covers the rest
     },
     10},
    {"several slots, some of whose materials are unset or name no object", true,
     [](UIInstruction& e, int i, const std::vector<LiveMaterial>& m)
     {
         e.transform.SetTranslate(Vector3f(float(i % 50) * 12, float(i / 50) * 12, 0));
         // One to three slots that all draw the same sub-mesh. The unusual id is tried before 0.
         // For example, element 7 has two slots, of which the first names no object and the second
         // has a live material.
         e.materialCount = 1 + i % 3;
         for (int slot = 0; slot < e.materialCount; ++slot)
         {
             e.subMeshes[slot] = e.subMeshes[0];
             e.materials[slot] = i % 7 == slot    ? 0x7FFFFFF0 // no object has it
                                 : i % 11 == slot ? 0
                                                  : m[size_t((i / 30 + slot) % 3)].ID();
         }
     },
     3},
};

// count elements of the canvas; the caller clears their mesh data.
std::vector<UIInstruction> MakeAwkwardCanvas(const AwkwardCanvas& canvas, int count, SharedMeshData* mesh,
                                             const std::vector<LiveMaterial>& materials)
{
    std::vector<UIInstruction> instructions;
    for (int i = 0; i < count; ++i)
    {
        UIInstruction instruction = MakeInstruction(mesh, materials[0].ID(), 0, 0);
        canvas.shape(instruction, i, materials);
        // The shape has moved or resized the element since MakeInstruction worked out its bounds,
        // so they are brought up to date before it is stored.
        SyncWorldRect(instruction);
        instructions.push_back(instruction);
    }
    return instructions;
}

// The awkward canvases at several expansion blocks.
TEST(UIBatching, TheJobChainMatchesTheSerialStepsOnAwkwardCanvases)
{
    // Declared first so that it is destroyed last, after the materials and everything else the
    // test made.
    TestJobSystem jobs;
    // Forty, because one canvas spreads its elements over however many there are; the others use
    // at most the first four.
    std::vector<LiveMaterial> materials(40);
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 10, 10));
    for (const AwkwardCanvas& c : kAwkwardCanvases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UIInstruction> instructions = MakeAwkwardCanvas(c, 6000, mesh, materials);
        // Checks the batch count as well as the match, since two equally empty results would match
        // too.
        EXPECT_GE(ExpectTheJobChainMatchesTheSerialSteps(instructions, c.screenSpace), c.minBatches);
        for (UIInstruction& instruction : instructions)
            instruction.ClearSharedMeshData();
    }
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}

// Canvases of one expansion block and of the first size that takes two: the
// same batches and bytes as the serial steps, built into kept batches one
// after another (so each writes over the last one's buffers and sheets).
TEST(UIBatching, TheJobChainMatchesTheSerialStepsOnCanvasesOfOneBlock)
{
    TestJobSystem jobs;
    std::vector<LiveMaterial> materials(40);
    SharedMeshData* mesh = MakeQuads(Rect(0, 0, 10, 10));
    Batches kept;
    // The last two sizes lie on either side of the point where a second expansion block is needed.
    // The small ones include canvases with very few drawn elements or none.
    for (const int count :
         {1, 2, 37, 500, int(kMinInstructionsPerExpansionJob), int(kMinInstructionsPerExpansionJob) + 1})
        for (const AwkwardCanvas& c : kAwkwardCanvases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << count << " elements");
            std::vector<UIInstruction> instructions = MakeAwkwardCanvas(c, count, mesh, materials);
            // The batch count is ignored, as the least counts in the table hold for 6,000
            // elements.
            ExpectTheJobChainMatchesTheSerialSteps(instructions, c.screenSpace, &kept);
            for (UIInstruction& instruction : instructions)
                instruction.ClearSharedMeshData();
        }
    kept.Destroy();
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}

// Elements of several slots, some of whose materials are gone or were never
// set, built one after another into the same batches: the first build finds
// no room for its records, the second fills what the first left and finds
// it too small from the second block on, the third fits. Each matches the
// serial steps, and every mesh reference comes back.
TEST(UIBatching, TheJobChainMatchesTheSerialStepsAsItsRecordsOutgrowTheirRoom)
{
    TestJobSystem jobs;
    std::vector<LiveMaterial> materials(3);
    int goneID = 0;
    {
        // Destroyed at the end of this block, which leaves an id that once named a material and
        // now finds none.
        LiveMaterial gone;
        goneID = gone.ID();
    }
    // Three quads side by side, one a slot.
    std::vector<Vector3f> corners;
    for (int q = 0; q < 3; ++q)
    {
        const std::vector<Vector3f> r = Rect(float(q) * 3, 0, 3, 10);
        corners.insert(corners.end(), r.begin(), r.end());
    }
    SharedMeshData* mesh = MakeQuads(corners);
    auto elements = [&](int count, bool severalSlots)
    {
        std::vector<UIInstruction> instructions;
        for (int i = 0; i < count; ++i)
        {
            UIInstruction instruction =
                MakeInstruction(mesh, materials[size_t(i / 30 % 3)].ID(), float(i % 50) * 12, float(i / 50) * 12);
            // MakeInstruction copied the sub-mesh of all three quads. It is put back to defaults
            // here and filled in again slot by slot below.
            instruction.subMeshes[0] = UISubMesh(SubMesh());
            // Only elements from 700 on get more slots, so the start of the later builds has one
            // slot per element, like the first build.
            if (severalSlots && i >= 700)
                instruction.materialCount = 1 + i % 3;
            for (int slot = 0; slot < instruction.materialCount; ++slot)
            {
                // Slot s draws quad s: six 16-bit indices are 12 bytes and four corners are one
                // quad, so slot 1 starts at byte 12 and vertex 4.
                instruction.subMeshes[slot].firstByte = uint32_t(12 * slot);
                instruction.subMeshes[slot].indexCount = 6;
                instruction.subMeshes[slot].firstVertex = uint32_t(4 * slot);
                instruction.subMeshes[slot].vertexCount = 4;
                instruction.materials[slot] = i % 7 == slot    ? goneID
                                              : i % 11 == slot ? 0
                                                               : materials[size_t((i / 30 + slot) % 3)].ID();
            }
            instructions.push_back(instruction);
        }
        return instructions;
    };
    Batches batches;
    // All three canvases are made before the first one is built, so their mesh references exist at
    // the same time, and each lot is returned after its own build.
    for (const auto& build : {elements(2500, false), elements(3000, true), elements(3000, true)})
    {
        EXPECT_GE(ExpectTheJobChainMatchesTheSerialSteps(build, true, &batches), 3u);
        // The list hands out its vectors as const, though the instructions within them weren't
        // created const. The cast is needed to give their references back.
        for (const UIInstruction& instruction : build)
            const_cast<UIInstruction&>(instruction).ClearSharedMeshData();
    }
    batches.Destroy();
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}
} // namespace
