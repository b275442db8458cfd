#pragma once
// The effects and the water in-process: the engine's types, the managed
// runtime with the engine's script classes and the effect scripts, the script
// bindings of cameras, textures and drawing, and a record of the script
// graphics calls (blits with their source, destination and pass, temporaries
// taken and released, discards, restore marks, render targets and clears,
// helper-camera renders with the inverted-culling switch):
//
//   class MyTest : public EffectFixture {};
//   TEST_F(MyTest, X)
//   {
//       Camera& camera = MakeCamera("Main", Vector3f(0, 1, -5));
//       auto* blur = AddEffect<OrreryEngine::BlurOptimized>(camera.GetGameObject());
//       RunFilter(blur, source, destination);            // Start on first use, then OnRenderImage
//       EXPECT_EQ(..., Calls());                         // "blit source>T1 pass 0", ...
//   }
//
// The graphics device is a fake OpenGL ES device (shaders build, draws do
// nothing); pixel tests bring up Mesa themselves. Main thread.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/corvid.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class MonoBehaviour;

namespace effect_tests
{
// The record, one line per call, in order.
std::vector<std::string>& Calls();
// Empties the record and numbers temporaries from T1 again.
void ClearCalls();
// Names the texture in the record ("source", "destination", "reflection" ...);
// temporaries are named T1, T2 ... in the order they are taken.
void NameTexture(Object* texture, const std::string& name);
// Every temporary taken and not yet released.
int OutstandingTemporaries();
// The textures of the temporaries taken since the record was last emptied, in order.
const std::vector<const void*>& TakenTemporaries();
// The native material of the blit at that index of Calls() (null for other calls).
const void* BlitMaterialAt(size_t call);
// Immediate-mode drawing reaching the device: "begin <mode>", "v x y z".
std::vector<std::string>& Immediate();
// Helper-camera renders raise InvalidOperationException while set.
void FailCameraRenders(bool fail);
// Engine log lines seen since the test began.
std::vector<std::string>& Logged();
bool WasLogged(const std::string& text);

class EffectFixture : public ScriptingFixture
{
public:
    // Out of line: the device scope is complete only in the support file.
    EffectFixture();
    ~EffectFixture() override;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The fake device by default; pixel tests start Mesa instead. The caps are restored after.
    virtual void StartDevice();
    virtual void StopDevice();
    // A camera with a transform at the position, registered with the render manager.
    Camera& MakeCamera(const char* name, const Vector3f& position);
    // A render texture of the size, made on the device.
    RenderTexture* MakeTexture(int width, int height, const char* name);
    // A built-in shader from its source file, owned by the test.
    Shader* LoadShader(const char* file);
    // A shader from source text, owned by the test.
    Shader* LoadShaderText(const std::string& text);

    // A script of the class, added to the object and woken as the engine adds one.
    MonoBehaviour* AddBehaviour(GameObject& gameObject, const corvid::Class* klass, bool enabled = true);
    template <class T> T* AddEffect(GameObject& gameObject, bool enabled = true)
    {
        return Managed<T>(AddBehaviour(gameObject, corvid::ClassOf<T>::Get(), enabled));
    }
    template <class T> static T* Managed(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }
    static MonoBehaviour* NativeOf(corvid::Object* script);
    // The behaviour's image filter, as the camera's chain calls it (Start first).
    static void RunFilter(corvid::Object* effect, RenderTexture* source, RenderTexture* destination);
    // Invokes a parameterless method of the script; the text of what it raised, or "".
    static std::string Invoke(corvid::Object* script, const char* method);

    std::unique_ptr<class FakeDeviceScope> m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<int> m_Owned;
    std::set<int> m_Existing;
    Object* m_PreviousQuality = nullptr;
};
} // namespace effect_tests
