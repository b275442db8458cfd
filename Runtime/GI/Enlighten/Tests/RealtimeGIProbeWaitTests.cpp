// A realtime reflection probe refreshed on awake waits, queued, until the realtime
// GI solution has converged; probes refreshed otherwise do not wait.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include <gtest/gtest.h>

namespace realtime_gi_probe_wait_tests
{
// Converged takes no argument, so the test steers its answer through this variable.
bool s_Converged = false;
bool Converged()
{
    return s_Converged;
}

// Reads whatever query is installed, so the other test has to put the previous one back.
TEST(RealtimeGIProbeWait, TheRuntimeWithoutSystemsHasConverged)
{
    EXPECT_TRUE(IsRealtimeGIConverged());
}

TEST(RealtimeGIProbeWait, AnOnAwakeProbeRendersOnlyAfterConvergence)
{
    Object* previousQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    QualitySettings* quality = Object::Produce<QualitySettings>();
    quality->Reset();
    // Every level is switched on, so the result does not depend on which level is current.
    for (QualitySettings::QualitySetting& level : quality->GetLevels())
        level.realtimeReflectionProbes = true;
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    const RealtimeGIQuery runtime = SetRealtimeGIConvergenceQuery(&Converged);
    // Set again here because the variable keeps the true left by an earlier run of the test in the
    // same process.
    s_Converged = false;
    {
        // The inner block ends the world's lifetime before the query and the quality settings are
        // put back.
        camera_tests::CameraWorld world;
        ReflectionProbe* probes[2];
        for (int i = 0; i < 2; ++i)
        {
            GameObject& go = world.MakeObject(i == 0 ? "Awake Probe" : "Scripted Probe", Vector3f(0, 0, 0));
            probes[i] = static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
            probes[i]->m_Mode = kReflectionProbeRealtime;
            // Apart from their names the probes differ only in this mode, so a different outcome
            // must come from it.
            probes[i]->m_RefreshMode = i == 0 ? kReflectionProbeRefreshOnAwake : kReflectionProbeRefreshViaScripting;
            probes[i]->m_Resolution = 16;
            probes[i]->ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
        }
        ReflectionProbes& manager = *GetReflectionProbes();
        // Several updates show that the awake probe stays queued, not merely that it starts a
        // frame late.
        for (int frame = 0; frame < 3; ++frame)
            manager.UpdateRealtimeReflectionProbesTimesliced();
        EXPECT_FALSE(probes[0]->HasRealtimeTexture()); // still queued
        EXPECT_TRUE(probes[1]->HasRealtimeTexture());
        s_Converged = true;
        manager.UpdateRealtimeReflectionProbesTimesliced();
        EXPECT_TRUE(probes[0]->HasRealtimeTexture());
    }
    SetRealtimeGIConvergenceQuery(runtime);
    // The old pointer goes back before the delete, so the context does not point at a destroyed
    // object.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, previousQuality);
    DestroySingleObject(quality);
}
} // namespace realtime_gi_probe_wait_tests
