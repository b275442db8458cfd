/*
 * Exercises the TLSF heap through its C interface: allocation, alignment, reallocation,
 * exhaustion, double frees, a random workload and a second pool. Each fixture test gets its own
 * 256 KB pool, created in SetUp and torn down in TearDown, and judges the outcome from returned
 * pointers, block contents, tlsf_check_heap and the totals that Walk gathers. A recurring check is
 * that a pool whose blocks have all been freed merges back into a single free block. Tests that
 * destroy the heap themselves must create it again, because TearDown destroys m_Tlsf
 * unconditionally.
 */
#include "Platform/TLSF/tlsf.h"
#include "Runtime/Allocator/AllocatorAsan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace tlsf_tests
{
// A pool over system memory, torn down after each test.
class TLSFPoolTest : public ::testing::Test
{
protected:
    static const size_t kPoolBytes = 256 * 1024;

    void SetUp() override
    {
        // aligned_alloc expects a size that is a multiple of the alignment; 256 KB is a multiple
        // of 16.
        m_Memory = aligned_alloc(16, kPoolBytes);
        m_Tlsf = tlsf_create(m_Memory, kPoolBytes);
        ASSERT_NE(m_Tlsf, nullptr);
    }
    void TearDown() override
    {
        // The heap keeps its bookkeeping inside m_Memory, so it has to be destroyed before that
        // memory is freed.
        tlsf_destroy(m_Tlsf);
        free(m_Memory);
    }

    struct WalkSummary
    {
        int used = 0;
        int free = 0;
        size_t freeBytes = 0;
    };
    WalkSummary Walk()
    {
        WalkSummary summary;
        // The walker takes a plain function pointer, so the lambda captures nothing and receives
        // the summary through the user argument.
        tlsf_walk_heap(
            m_Tlsf,
            [](void*, size_t size, int used, void* user)
            {
                WalkSummary* s = static_cast<WalkSummary*>(user);
                if (used)
                    ++s->used;
                else
                {
                    ++s->free;
                    s->freeBytes += size;
                }
            },
            &summary);
        return summary;
    }

    void* m_Memory = nullptr;
    tlsf_t m_Tlsf = nullptr;
};

TEST_F(TLSFPoolTest, AlignedBlocksDoNotOverlapAndFreeingAllRestoresOneBlock)
{
    const WalkSummary fresh = Walk();
    ASSERT_EQ(fresh.free, 1);

    struct Case
    {
        size_t size;
        size_t align;
    };
    // The mix covers sizes below, at and between alignment steps. {1, 4096} forces a large gap
    // before a tiny block, and the gap must return to the pool later.
    const Case cases[] = {{1, 1}, {16, 16}, {24, 8}, {100, 32}, {513, 64}, {4000, 256}, {1, 4096}, {70000, 16}};
    std::vector<std::pair<char*, size_t>> blocks;
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(tlsf_memalign(m_Tlsf, c.align, c.size));
        ASSERT_NE(p, nullptr) << c.size << " @ " << c.align;
        // Alignments below 16 are still expected to yield 16: {1, 1} and {24, 8} are both checked
        // modulo 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.align < 16 ? 16 : c.align), 0u);
        EXPECT_GE(tlsf_block_size(p), c.size);
        memset(p, 0x5A, c.size);
        blocks.emplace_back(p, c.size);
    }
    // Compares each pair once as half-open ranges: two blocks are apart if one ends at or before
    // the start of the other.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_TRUE(blocks[i].first + blocks[i].second <= blocks[j].first ||
                        blocks[j].first + blocks[j].second <= blocks[i].first);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);

    for (auto& b : blocks)
        tlsf_free(m_Tlsf, b.first);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
    WalkSummary after = Walk();
    EXPECT_EQ(after.used, 0);
    EXPECT_EQ(after.free, 1);
    // Equal free bytes prove that neither headers nor alignment gaps were lost: a block left
    // unmerged would keep its own header out of the total.
    EXPECT_EQ(after.freeBytes, fresh.freeBytes);
}

TEST_F(TLSFPoolTest, ReallocGrowsInPlaceShrinksAndMovesWithContents)
{
    char* a = static_cast<char*>(tlsf_malloc(m_Tlsf, 64));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 64; ++i)
        a[i] = static_cast<char>(i);

    // The rest of the pool follows a: growth stays in place.
    char* grown = static_cast<char*>(tlsf_realloc(m_Tlsf, a, 1000));
    EXPECT_EQ(grown, a);
    EXPECT_GE(tlsf_block_size(grown), 1000u);

    char* shrunk = static_cast<char*>(tlsf_realloc(m_Tlsf, grown, 32));
    EXPECT_EQ(shrunk, a);
    EXPECT_LT(tlsf_block_size(shrunk), 1000u);

    // A neighbour blocks in-place growth: the block moves and keeps its bytes.
    void* blocker = tlsf_malloc(m_Tlsf, 64);
    ASSERT_NE(blocker, nullptr);
    char* moved = static_cast<char*>(tlsf_realloc(m_Tlsf, shrunk, 5000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(moved[i], static_cast<char>(i));

    // Realigning moves too.
    char* realigned = static_cast<char*>(tlsf_realloc_align(m_Tlsf, moved, 1024, 100));
    ASSERT_NE(realigned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % 1024, 0u);
    EXPECT_EQ(realigned[31], static_cast<char>(31));

    tlsf_free(m_Tlsf, realigned);
    tlsf_free(m_Tlsf, blocker);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
}

TEST_F(TLSFPoolTest, ExhaustionReturnsNullAndLeavesBlocksIntact)
{
    // The pool also has to hold the heap's own bookkeeping, so a request for its full size cannot
    // succeed. SIZE_MAX checks that rounding the size up does not wrap round to a small request.
    EXPECT_EQ(tlsf_malloc(m_Tlsf, kPoolBytes), nullptr);
    EXPECT_EQ(tlsf_malloc(m_Tlsf, SIZE_MAX), nullptr);
    EXPECT_EQ(tlsf_memalign(m_Tlsf, 48, 16), nullptr); // not a power of two

    char* p = static_cast<char*>(tlsf_malloc(m_Tlsf, 100));
    ASSERT_NE(p, nullptr);
    strcpy(p, "kept");
    // A failed realloc must leave the old block allocated and unchanged, so p is still read here
    // and freed below.
    EXPECT_EQ(tlsf_realloc(m_Tlsf, p, kPoolBytes), nullptr);
    EXPECT_STREQ(p, "kept");

    std::vector<void*> blocks;
    while (void* q = tlsf_malloc(m_Tlsf, 1000))
        blocks.push_back(q);
    // 200 blocks of 1000 bytes take 200,000 of the 262,144 bytes, which leaves room for headers
    // and rounding.
    EXPECT_GT(blocks.size(), 200u);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
    for (void* q : blocks)
        tlsf_free(m_Tlsf, q);
    tlsf_free(m_Tlsf, p);
    EXPECT_EQ(Walk().free, 1);
}

TEST_F(TLSFPoolTest, DoubleFreeAndNullAreIgnored)
{
    void* p = tlsf_malloc(m_Tlsf, 100);
    void* q = tlsf_malloc(m_Tlsf, 100);
    tlsf_free(m_Tlsf, p);
    // q is still live here, so the second free meets a heap that is in use, and q must survive it.
    tlsf_free(m_Tlsf, p);
    tlsf_free(m_Tlsf, nullptr);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
    tlsf_free(m_Tlsf, q);
    EXPECT_EQ(Walk().free, 1);
}

TEST_F(TLSFPoolTest, RandomWorkloadKeepsHeapConsistentAndContentsIntact)
{
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(1234);
    struct Live
    {
        unsigned char* p;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        int action = static_cast<int>(rng() % 3);
        // Action 0 allocates, 1 frees and 2 reallocates. With nothing live, any action turns into
        // an allocation, which also keeps rng() % live.size() from dividing by zero.
        if (action == 0 || live.empty())
        {
            size_t size = 1 + rng() % 3000;
            // Shifting 16 by 0 to 3 gives alignments of 16, 32, 64 or 128.
            size_t align = size_t(16) << (rng() % 4);
            unsigned char* p = static_cast<unsigned char*>(tlsf_memalign(m_Tlsf, align, size));
            if (!p)
                continue;
            unsigned char fill = static_cast<unsigned char>(rng());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            size_t index = rng() % live.size();
            Live& l = live[index];
            for (size_t i = 0; i < l.size; ++i)
            {
                ASSERT_EQ(l.p[i], l.fill) << "step " << step;
            }
            if (action == 1)
            {
                tlsf_free(m_Tlsf, l.p);
                // Fills the gap with the last entry, so removal needs no shifting. The reference l
                // is not used after this.
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                size_t size = 1 + rng() % 3000;
                unsigned char* q = static_cast<unsigned char*>(tlsf_realloc(m_Tlsf, l.p, size));
                // On failure the old block stays live, and its entry keeps the old pointer and
                // size for later checks.
                if (!q)
                    continue;
                // Only the smaller of both sizes is preserved: going from 500 to 900 bytes checks
                // 500, going from 500 to 200 checks 200.
                size_t keep = size < l.size ? size : l.size;
                for (size_t i = 0; i < keep; ++i)
                {
                    ASSERT_EQ(q[i], l.fill);
                }
                // Refills the whole block, since the grown tail holds no defined bytes and the
                // next check reads all of it.
                memset(q, l.fill, size);
                l.p = q;
                l.size = size;
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(tlsf_check_heap(m_Tlsf), 0) << "step " << step;
        }
    }
    for (Live& l : live)
        tlsf_free(m_Tlsf, l.p);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
    EXPECT_EQ(Walk().free, 1);
}

TEST_F(TLSFPoolTest, AddedPoolServesWhatTheFirstCannot)
{
    void* big = tlsf_malloc(m_Tlsf, 200 * 1024);
    ASSERT_NE(big, nullptr);
    // 200 KB and 100 KB together exceed the 256 KB pool, so this fails until another pool is
    // added.
    EXPECT_EQ(tlsf_malloc(m_Tlsf, 100 * 1024), nullptr);

    void* second = aligned_alloc(16, 128 * 1024);
    ASSERT_NE(tlsf_add_pool(m_Tlsf, second, 128 * 1024), nullptr);
    void* more = tlsf_malloc(m_Tlsf, 100 * 1024);
    ASSERT_NE(more, nullptr);
    EXPECT_GE(static_cast<char*>(more), static_cast<char*>(second));
    EXPECT_LT(static_cast<char*>(more), static_cast<char*>(second) + 128 * 1024);
    EXPECT_EQ(tlsf_check_heap(m_Tlsf), 0);
    tlsf_free(m_Tlsf, more);
    tlsf_free(m_Tlsf, big);
    // The pools are separate memory, so their free blocks cannot merge: one remains in each.
    EXPECT_EQ(Walk().free, 2);
    // The heap still tracks the second pool, so it is destroyed before that memory is freed.
    tlsf_destroy(m_Tlsf);
    free(second);
    m_Tlsf = tlsf_create(m_Memory, kPoolBytes); // for TearDown
}

TEST(TLSFCreate, RejectsMemoryTooSmallOrMisaligned)
{
    alignas(16) static unsigned char buffer[64 * 1024];
    EXPECT_EQ(tlsf_create(nullptr, sizeof(buffer)), nullptr);
    // buffer is aligned to 16, so buffer + 8 is not.
    EXPECT_EQ(tlsf_create(buffer + 8, sizeof(buffer) - 8), nullptr);
    // tlsf_size() bytes hold only the control structure and leave no room for a pool.
    EXPECT_EQ(tlsf_create(buffer, tlsf_size()), nullptr);
    tlsf_t t = tlsf_create(buffer, sizeof(buffer));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tlsf_add_pool(t, buffer, 32), nullptr);
    tlsf_destroy(t);
}

#if defined(ORRERY_ALLOCATOR_ASAN)
TEST_F(TLSFPoolTest, FreeAndUnusedMemoryIsPoisoned)
{
    char* p = static_cast<char*>(tlsf_malloc(m_Tlsf, 256));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p + 255));
    // The free remainder of the pool after p.
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p + tlsf_block_size(p) + 64));
    tlsf_free(m_Tlsf, p);
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p));
    tlsf_destroy(m_Tlsf);
    // Destroying the heap lifts the poison, so m_Memory can be written again by the next
    // tlsf_create. The query itself does not read through p.
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p));
    m_Tlsf = tlsf_create(m_Memory, kPoolBytes);
}
#endif
} // namespace tlsf_tests
