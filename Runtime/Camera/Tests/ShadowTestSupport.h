/*
 * Swaps a freshly reset quality settings object into the manager context and puts the earlier one
 * back when the scope ends. The edit runs on each level, so it applies whichever level is current.
 * Scopes must end in reverse order, because each one restores the pointer it found.
 */
#pragma once
// Quality settings of a shadow test's own, installed until the scope ends:
//
//   shadow_tests::ScopedShadowQuality quality([](QualitySettings::QualitySetting& level) {
//       level.shadows = 2;
//       level.shadowCascades = 4;
//   });
//
// Main thread only.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"

#include <functional>

namespace shadow_tests
{
class ScopedShadowQuality
{
public:
    explicit ScopedShadowQuality(const std::function<void(QualitySettings::QualitySetting&)>& edit)
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Settings = Object::Produce<QualitySettings>();
        m_Settings->Reset();
        for (QualitySettings::QualitySetting& level : m_Settings->GetLevels())
            edit(level);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Settings);
    }
    explicit ScopedShadowQuality(int shadows)
        : ScopedShadowQuality([shadows](QualitySettings::QualitySetting& level) { level.shadows = shadows; })
    {
    }
    ~ScopedShadowQuality()
    {
        // The earlier manager goes back before the temporary one is destroyed, so the context does
        // not point at a dead object.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Previous);
        DestroySingleObject(m_Settings);
    }
    ScopedShadowQuality(const ScopedShadowQuality&) = delete;
    ScopedShadowQuality& operator=(const ScopedShadowQuality&) = delete;

private:
    Object* m_Previous = nullptr;
    QualitySettings* m_Settings = nullptr;
};
} // namespace shadow_tests
