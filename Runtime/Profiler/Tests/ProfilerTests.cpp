/*
 * Checks the marker list and the tick conversion. Markers link themselves in when constructed and
 * out when they end, so the tests rely on scopes to control list content. The conversion is tried
 * with literal ratios and then against the ratio the platform reports.
 */
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/TimeHelper.h"

#include "Platform/Mach/MachTime.h"

#include <gtest/gtest.h>

namespace profilertests
{
static profiling::Marker s_StaticMarker("ProfilerTests.Static", kProfilerOther);

bool ListContains(const profiling::Marker* marker)
{
    for (profiling::Marker* m = profiling::Marker::GetFirst(); m != nullptr; m = m->GetNext())
        if (m == marker)
            return true;
    return false;
}

TEST(ProfilerMarkerTests, MarkersJoinTheListAtItsHeadAndReferToTheirName)
{
    EXPECT_TRUE(ListContains(&s_StaticMarker));
    static const char kName[] = "ProfilerTests.Local";
    // Holds an address for comparison after its marker has ended; ListContains compares pointers
    // and does not read through this one.
    const profiling::Marker* ended = nullptr;
    {
        profiling::Marker first("ProfilerTests.First", kProfilerJobs);
        profiling::Marker second(kName, kProfilerLoading, 0x12);
        // The marker constructed last sits at the head, so second comes before first.
        EXPECT_EQ(&second, profiling::Marker::GetFirst());
        EXPECT_EQ(&first, second.GetNext());
        // Equal addresses, not just equal text, show that the name refers to the caller's
        // characters, which must therefore outlive the marker.
        EXPECT_EQ(kName, second.GetName().c_str());
        EXPECT_TRUE(second.GetName().is_external());
        EXPECT_EQ(kMemProfiler, second.GetName().get_memory_label());
        EXPECT_EQ(kProfilerLoading, second.GetGroup());
        EXPECT_EQ(0x12, second.GetFlags());

        // A marker that ends leaves the list without breaking it.
        {
            profiling::Marker inner("ProfilerTests.Inner", kProfilerOther);
        }
        EXPECT_EQ(&second, profiling::Marker::GetFirst());
        ended = &second;
    }
    EXPECT_FALSE(ListContains(ended));
    EXPECT_TRUE(ListContains(&s_StaticMarker));

    profiling::Marker unnamed(nullptr, kProfilerOther);
    EXPECT_EQ(0u, unnamed.GetName().size());
}

TEST(TimeHelperTests, ConvertsTicksWithTheTimeBase)
{
    struct Case
    {
        uint64_t ticks;
        uint32_t numerator;
        uint32_t denominator;
        uint64_t expected;
    };
    // The first row works out as 3 x 125 / 3 = 125; a zero denominator is expected to give 0.
    const Case cases[] = {
        {3, 125, 3, 125},
        {0, 125, 3, 0},
        {1000, 1, 1, 1000},
        {7, 125, 0, 0}, // no time base
        // The product does not fit in 64 bits, the result does.
        {uint64_t(1) << 60, 125, 3, static_cast<uint64_t>((static_cast<unsigned __int128>(1) << 60) * 125 / 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, TimeToNanoseconds(c.ticks, c.numerator, c.denominator)) << c.ticks;
}

TEST(TimeHelperTests, SystemConversionUsesThePlatformTimeBase)
{
    mach::TimebaseInfo info;
    ASSERT_EQ(0, mach::GetTimebaseInfo(&info));
    EXPECT_EQ(TimeToNanoseconds(123456789, info.numer, info.denom), TimeToNanoseconds(123456789));
    // A null destination has to be reported through a non-zero result.
    EXPECT_NE(0, mach::GetTimebaseInfo(nullptr));
}
} // namespace profilertests
