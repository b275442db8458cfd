// Realtime probe sets: registered at their light probes' offsets into the
// pending coefficients the kit writes, re-registered when the probe count
// changes, refused when they would write past the array.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace enlighten_probe_set_tests
{
using light_tests::LightWorld;

int gProbesChanged = 0;
void CountProbesChanged()
{
    ++gProbesChanged;
}

class ProbeSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
        gi_data_fixture::WriteProbes("archive:/GI", m_A, 2);
        gi_data_fixture::WriteProbes("archive:/GI", m_B, 2);
        gi_data_fixture::WriteProbes("archive:/GI", m_Long, 3);
        GlobalCallbacks::Get().lightProbesChanged.Register(CountProbesChanged);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().lightProbesChanged.Unregister(CountProbesChanged);
        for (LightProbes* p : m_Probes)
            DestroySingleObject(p);
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }
    // Light probes of the given sets, laid out one after the other.
    LightProbes* MakeProbes(const std::vector<std::pair<Hash128, int>>& sets)
    {
        LightProbes::LightProbeData data;
        for (const auto& set : sets)
        {
            data.probeSets.push_back(ProbeSetIndex{set.first, (int32_t)data.positions.size(), set.second});
            for (int i = 0; i < set.second; ++i)
                data.positions.push_back(Vector3f((float)i, 1.0f, 0.0f));
        }
        LightProbes* probes = Object::Produce<LightProbes>();
        m_Probes.push_back(probes);
        EXPECT_TRUE(probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                                    dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)));
        return probes;
    }
    EnlightenSceneMapping Mapping(const std::vector<Hash128>& sets)
    {
        EnlightenSceneMapping mapping;
        for (const Hash128& h : sets)
            mapping.m_Probesets.push_back(h);
        mapping.BuildRemapTables();
        return mapping;
    }
    static bool Lit(const SphericalHarmonicsL2& sh) { return sh.sh[0] > 0.0f; }

    const Hash128 m_A{0xa1, 1}, m_B{0xb1, 2}, m_Long{0xc1, 3};
    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
    std::vector<LightProbes*> m_Probes;
};

TEST_F(ProbeSetTest, AGrowingProbeCountMovesEverySetToItsNewRange)
{
    LightWorld world;
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 5, 0));
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    sun.GetWritableLightData().m_BounceIntensity = 1.0f;

    EnlightenRuntimeManager gi;
    gi.Prepare();
    LightProbes* first = MakeProbes({{m_A, 2}});
    gi.SyncRuntimeData(0, false, "archive:/GI", Mapping({m_A}), first);
    ASSERT_EQ(gi.GetRegisteredProbeSetCount(), 1u);
    ASSERT_EQ(gi.GetPendingCoefficients().size(), 2u);
    EXPECT_EQ(first->GetRealtimeCoefficients(), &gi.GetPendingCoefficients());
    gProbesChanged = 0;
    gi.Update();
    EXPECT_TRUE(Lit(gi.GetPendingCoefficients()[1]));
    EXPECT_GE(gProbesChanged, 1); // the markers moved

    // A second scene's set comes first: A now lives at 2 and 3 of a larger array.
    LightProbes* second = MakeProbes({{m_B, 2}, {m_A, 2}});
    gi.SyncRuntimeData(0, false, "archive:/GI", Mapping({m_B, m_A}), second);
    ASSERT_EQ(gi.GetRegisteredProbeSetCount(), 2u);
    ASSERT_EQ(gi.GetPendingCoefficients().size(), 4u);
    EXPECT_EQ(second->GetRealtimeCoefficients(), &gi.GetPendingCoefficients());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Lit(gi.GetPendingCoefficients()[i])) << i; // zeroed on reallocation
    gi.Update();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Lit(gi.GetPendingCoefficients()[i])) << i;

    // Without light probes every set goes.
    gi.SyncRuntimeData(0, false, "archive:/GI", Mapping({}), nullptr);
    EXPECT_EQ(gi.GetRegisteredProbeSetCount(), 0u);
    EXPECT_EQ(gi.GetPendingCoefficients().size(), 0u);
    gi.Update();
}

TEST_F(ProbeSetTest, ASetLongerThanItsRangeIsRefused)
{
    EnlightenRuntimeManager gi;
    gi.Prepare();
    // The light probes give the set two records at the end; its data has three.
    LightProbes* probes = MakeProbes({{m_A, 2}, {m_Long, 2}});
    LogCapture log;
    gi.SyncRuntimeData(0, false, "archive:/GI", Mapping({m_A, m_Long}), probes);
    EXPECT_EQ(gi.GetRegisteredProbeSetCount(), 1u);             // A only
    EXPECT_TRUE(log.Contains("does not fit the light probes")); // and retried by the next repair
    gi.Update();
    EXPECT_EQ(gi.GetPendingCoefficients().size(), 4u);
}
} // namespace enlighten_probe_set_tests
