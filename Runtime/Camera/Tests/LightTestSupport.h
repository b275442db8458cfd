#pragma once
// Helpers of the light tests: game objects with lights, a colour space for the
// scope of a test, and a camera's cull results with its lights.
//
//   light_tests::LightWorld world;
//   Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 10, 0));
//   light_tests::ScopedColorSpace linear(1);
//   CullResults results;
//   world.Cull(camera, results);            // camera cull, then the light jobs completed
//
// Main thread only.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <cmath>

namespace light_tests
{
// Installs player settings of the given colour space (0 gamma, 1 linear) until the scope ends.
class ScopedColorSpace
{
public:
    struct Record
    {
        static const char* GetTypeString() { return "PlayerSettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(colorSpace, "m_ActiveColorSpace");
        }
        int32_t colorSpace = 0;
    };

    explicit ScopedColorSpace(int space)
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_Settings = Object::Produce<PlayerSettings>();
        Record record;
        record.colorSpace = space;
        TypeTree tree;
        transfer_test_support::GenerateTree(record, tree);
        transfer_test_support::SafeReadObject(*m_Settings, tree, transfer_test_support::WriteValue(record));
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
    }
    ~ScopedColorSpace()
    {
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }

private:
    Object* m_Previous = nullptr;
    PlayerSettings* m_Settings = nullptr;
};

class LightWorld : public camera_tests::CameraWorld
{
public:
    Light& MakeLight(LightType type, const Vector3f& position, const char* name = "Light")
    {
        GameObject& go = MakeObject(name, position);
        Light* light = static_cast<Light*>(AddComponent(go, TypeOf<Light>()));
        light->SetType(type);
        return *light;
    }

    // Points the light's forward axis along direction.
    static void Aim(Light& light, const Vector3f& direction)
    {
        Transform& transform = *light.GetGameObject().QueryTransform();
        const Vector3f up =
            std::fabs(direction.y) > 0.99f * Magnitude(direction) ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        Quaternionf rotation;
        LookRotationToQuaternion(direction, up, rotation);
        transform.SetRotation(rotation);
        light.UpdateLightDataTransforms();
    }

    void Cull(Camera& camera, CullResults& results)
    {
        RenderManager::UpdateAllRenderers();
        camera.Cull(results);
        SyncActiveLights(results);
    }
};
} // namespace light_tests
