// The script camera, mouse events, materials, meshes, Graphics and GL,
// renderers and the render pipeline through their internal calls and the
// engine's bindings, checked against the native objects and a recording
// graphics device.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/GraphicsScripting.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Input/InputInjection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Renderer/RendererClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace camera_script_tests
{
namespace oe = OrreryEngine;
using script_test_support::RaisedBy;

// Handlers called by the engine have no other way to reach the test, so they append here in call
// order. The list outlives each test; SetUp empties it, and tests clear it between steps.
std::vector<std::string>& Seen()
{
    static std::vector<std::string> s_Seen;
    return s_Seen;
}
std::vector<std::string>& Logged()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}
// Registered as the log callback for the length of a test. A null message is stored as an empty
// string, since std::string cannot be built from null.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    Logged().push_back(data.message ? data.message : "");
}
// Matches any part of any line since the last clear. A test that expects the same text twice must
// clear Logged() in between, or the first message would satisfy the second check.
bool WasLogged(const std::string& text)
{
    for (const std::string& line : Logged())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The UTF-8 conversion result lives until the end of the full expression, long enough for its
// characters to be copied into the returned string.
std::string NameOf(oe::Object* object)
{
    return corvid::ToUTF8(object->get_name()).c_str();
}

// Camera callbacks and mouse messages, recorded as "<what> <object>".
class CallbackRecorder : public corvid::Object
{
public:
    static void First(oe::Camera* camera) { Seen().push_back("first " + NameOf(camera)); }
    static void Second(oe::Camera* camera) { Seen().push_back("second " + NameOf(camera)); }
    // Records first and raises second, so the list shows that the handler ran even when it fails.
    // It raises only for the camera named A, which lets one test compare a failing camera with a
    // working one.
    static void Throws(oe::Camera* camera)
    {
        Seen().push_back("throws " + NameOf(camera));
        if (NameOf(camera) == "A")
            corvid::RaiseException("System", "InvalidOperationException", "handler failed");
    }
    // Writes "index:previous>current" in decimal, so the event {4, 0, 0x80} is recorded as
    // "4:0>128".
    static void OnEvent(oe::CullingGroupEvent event)
    {
        Seen().push_back(std::to_string(event.get_index()) + ":" + std::to_string(event.get_previousState()) + ">" +
                         std::to_string(event.get_currentState()));
    }
};

// Each message is stored with the name of the object that received it, so one list shows both the
// order of the messages and their receivers when two objects carry this behaviour.
class MouseRecorder : public oe::MonoBehaviour
{
public:
    void Record(const char* what) { Seen().push_back(std::string(what) + " " + NameOf(get_gameObject())); }
    void OnMouseDown() { Record("down"); }
    void OnMouseDrag() { Record("drag"); }
    void OnMouseUp() { Record("up"); }
    void OnMouseUpAsButton() { Record("click"); }
    void OnMouseEnter() { Record("enter"); }
    void OnMouseOver() { Record("over"); }
    void OnMouseExit() { Record("exit"); }
};

// A script pipeline asset and its pipelines, counting what the manager asks of them.
struct PipelineCounts
{
    int built = 0, destroyed = 0, rendered = 0;
    bool disposed = false;
    std::vector<std::string> cameras; // the names of the last RenderCameras call
};
// One set of counters for the whole process, because pipelines are created by the engine and the
// test holds no pointer to them. Tests that use it assign a fresh PipelineCounts first.
PipelineCounts& Counts()
{
    static PipelineCounts s_Counts;
    return s_Counts;
}
class TestPipeline : public corvid::Object
{
public:
    // Every pipeline instance reads the same flag, so setting it in a test makes the current
    // pipeline look disposed.
    bool get_isDisposed() { return Counts().disposed; }
    void RenderCameras(oe::Experimental::Rendering::ScriptableRenderContext, corvid::ArrayOf<oe::Camera*>* cameras)
    {
        ++Counts().rendered;
        // The names are replaced on each call, not added to, so a check sees only the cameras of
        // the latest render. A null array counts as no cameras.
        Counts().cameras.clear();
        for (uintptr_t i = 0; cameras != nullptr && i < cameras->Length(); ++i)
            Counts().cameras.push_back(NameOf((*cameras)[i]));
    }
};
class TestPipelineAsset : public corvid::Object
{
public:
    void DestroyPipelines() { ++Counts().destroyed; }
    oe::Experimental::Rendering::IRenderPipeline* BuildPipeline()
    {
        ++Counts().built;
        // The flag is shared by all instances, so it must be lowered here; otherwise the
        // replacement would look disposed as well and be rebuilt on the next loop.
        Counts().disposed = false;
        return corvid::FromObject<oe::Experimental::Rendering::IRenderPipeline>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestPipeline>::Get())));
    }
};

// A pipeline asset that is an engine object, with the default material of its own.
oe::Material* g_PipelineMaterial = nullptr;
// Derives from MonoBehaviour so that a native object can stand behind it and be handed to the
// engine's own render loop entry. Its BuildPipeline leaves the disposed flag alone, so a test must
// start from fresh counters.
class BehaviourPipelineAsset : public oe::MonoBehaviour
{
public:
    void DestroyPipelines() { ++Counts().destroyed; }
    oe::Experimental::Rendering::IRenderPipeline* BuildPipeline()
    {
        ++Counts().built;
        return corvid::FromObject<oe::Experimental::Rendering::IRenderPipeline>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestPipeline>::Get())));
    }
    // Returns whatever the test last put in the global, null included, so one asset can show both
    // answers to the material query.
    oe::Material* GetDefaultMaterial() { return g_PipelineMaterial; }
};

// Runs when the test assembly is added. ClassOf lookups and method searches by name in the tests
// depend on these registrations, so a new recorder or handler must be added here too.
void PopulateCameraTestScripts(corvid::Image* image)
{
    using namespace oe::Experimental::Rendering;
    CORVID_CLASS(image, CallbackRecorder, "CameraTests", "CallbackRecorder")
        .Method<&CallbackRecorder::First>("First")
        .Method<&CallbackRecorder::Second>("Second")
        .Method<&CallbackRecorder::Throws>("Throws")
        .Method<&CallbackRecorder::OnEvent>("OnEvent")
        .Register();
    // The registered names have to equal the message names the mouse pass sends. A missing
    // receiver is no error there, so a misspelt name would show up only as a message absent from
    // the list.
    CORVID_CLASS(image, MouseRecorder, "CameraTests", "MouseRecorder")
        .Parent<oe::MonoBehaviour>()
        .Method<&MouseRecorder::OnMouseDown>("OnMouseDown")
        .Method<&MouseRecorder::OnMouseDrag>("OnMouseDrag")
        .Method<&MouseRecorder::OnMouseUp>("OnMouseUp")
        .Method<&MouseRecorder::OnMouseUpAsButton>("OnMouseUpAsButton")
        .Method<&MouseRecorder::OnMouseEnter>("OnMouseEnter")
        .Method<&MouseRecorder::OnMouseOver>("OnMouseOver")
        .Method<&MouseRecorder::OnMouseExit>("OnMouseExit")
        .Register();
    // The two interface methods are registered as virtual because the pipeline manager calls them
    // through IRenderPipeline, without knowing this class.
    CORVID_CLASS(image, TestPipeline, "CameraTests", "TestPipeline")
        .Implements(corvid::ClassOf<IRenderPipeline>::Get())
        .Method<&TestPipeline::get_isDisposed>("get_isDisposed", corvid::kMethodVirtual)
        .Method<&TestPipeline::RenderCameras>("RenderCameras", corvid::kMethodVirtual)
        .Register();
    // GetDefaultMaterial is registered as a plain method, apart from the two virtual interface
    // methods; the engine asks for it by name. No GetDefaultUIMaterial is registered, and a test
    // relies on that absence.
    CORVID_CLASS(image, BehaviourPipelineAsset, "CameraTests", "BehaviourPipelineAsset")
        .Parent<oe::MonoBehaviour>()
        .Implements(corvid::ClassOf<IRenderPipelineAsset>::Get())
        .Method<&BehaviourPipelineAsset::DestroyPipelines>("DestroyPipelines", corvid::kMethodVirtual)
        .Method<&BehaviourPipelineAsset::BuildPipeline>("BuildPipeline", corvid::kMethodVirtual)
        .Method<&BehaviourPipelineAsset::GetDefaultMaterial>("GetDefaultMaterial")
        .Register();
    CORVID_CLASS(image, TestPipelineAsset, "CameraTests", "TestPipelineAsset")
        .Implements(corvid::ClassOf<IRenderPipelineAsset>::Get())
        .Method<&TestPipelineAsset::DestroyPipelines>("DestroyPipelines", corvid::kMethodVirtual)
        .Method<&TestPipelineAsset::BuildPipeline>("BuildPipeline", corvid::kMethodVirtual)
        .Register();
}

// A fixed 800 by 600 screen. The pixel sizes expected of cameras and the pointer position (400,
// 300), its exact centre, both rest on these numbers.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

// The object under the pointer is whatever the test says.
class FakeRaycast : public IRaycast
{
public:
    // Ignores the ray and the distance and reports a hit whenever a target is set. The mask and
    // the number of casts are kept so that a test can check what was asked, or that nothing was
    // asked at all.
    bool Raycast(const Ray&, float, int layerMask, int, RaycastHit&) const override
    {
        lastMask = layerMask;
        ++casts;
        return target != nullptr;
    }
    GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return target; }
    GameObject* target = nullptr;
    mutable int lastMask = 0;
    mutable int casts = 0;
};

// Records the immediate-mode and matrix operations scripts reach.
class RecordingDevice : public NullGfxDevice
{
public:
    // The type is recorded as its native number. The base class still gets the call, unlike the
    // vertex and coordinate overrides, which only record.
    void ImmediateBegin(GfxPrimitiveType type, ShaderChannelMask channels) override
    {
        calls.push_back("Begin " + std::to_string(int(type)));
        NullGfxDevice::ImmediateBegin(type, channels);
    }
    // Coordinates are cut to whole numbers to keep the text short, so 0.5 would be recorded as 0.
    // Use whole vertex positions in tests that compare these lines.
    void ImmediateVertex(float x, float y, float z) override
    {
        calls.push_back("Vertex " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                        std::to_string(int(z)));
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        // std::to_string writes six decimals, so 0.5 appears as "0.500000" in the expected text.
        calls.push_back("TexCoord " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void ImmediateEnd() override { calls.push_back("End"); }
    // Only the flags and the depth are recorded. The colour and the last argument are dropped, so
    // no test can check them through this list.
    void Clear(GfxClearFlags flags, const ColorRGBAf&, float depth, uint32_t) override
    {
        calls.push_back("Clear " + std::to_string(int(flags)) + " " + std::to_string(depth));
    }
    std::vector<std::string> calls;
};

// A device with compute support that keeps every compute buffer upload.
class ComputeRecordingDevice : public NullGfxDevice
{
public:
    // The capabilities are copied before any flag is raised, and the previous device is read
    // before this one takes its place; the destructor needs both to put things back.
    ComputeRecordingDevice() : m_SavedCaps(GetGraphicsCaps())
    {
        GetGraphicsCaps().m_ShaderCaps |= kShaderCapsCompute;
        GetGraphicsCaps().m_HasInstancing = true;
        m_Previous = &GetGfxDevice();
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    // Restoring in the destructor covers a failed ASSERT too, since that returns from the test
    // early and still destroys its locals.
    ~ComputeRecordingDevice() override
    {
        SetMainGfxDevice(m_Previous);
        SetRealGfxDevice(m_Previous);
        GetGraphicsCaps() = m_SavedCaps;
    }
    void SetComputeBufferData(GfxBuffer*, const void* data, size_t size, size_t offset) override
    {
        // The data is read as floats and written as whole numbers after "size@offset:", both in
        // bytes. Two floats 2 and 3 written from byte 8 give "8@8: 2 3".
        const float* values = static_cast<const float*>(data);
        std::string upload = std::to_string(size) + "@" + std::to_string(offset) + ":";
        for (size_t i = 0; i < size / sizeof(float); ++i)
            upload += " " + std::to_string(int(values[i]));
        uploads.push_back(upload);
    }
    std::vector<std::string> uploads;

private:
    GraphicsCaps m_SavedCaps;
    GfxDevice* m_Previous = nullptr;
};

class CameraScriptTest : public ScriptingFixture
{
protected:
    // Runs once before the suite's tests, and again if the test program repeats them. The bindings
    // must be in place before a test calls a script method.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        // The assembly stays loaded between repeated runs, so it is added only once. The flag goes
        // up before the attempt, so a failed one is not tried again.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ASSERT_TRUE(corvid::AddAssembly("CameraTestScripts.dll", &PopulateCameraTestScripts));
        }
        RegisterCoreBindings();
        RegisterTransformBindings();
        RegisterInputBindings();
        RegisterRenderingBindings();
        // Rendering on demand applies passes through the shared pass context.
        Tintwork::ShaderPassContextInitialize();
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        Seen().clear();
        Logged().clear();
        GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
        // The real screen manager is remembered before the fixed-size one replaces it, so TearDown
        // can put it back.
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
        m_Input = Object::Produce<InputManager>();
        m_Input->MakeDefault();
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        // The callbacks are static and would otherwise carry a handler from one test into the
        // cameras of the next.
        oe::Camera::s_OnPreCull = oe::Camera::s_OnPreRender = oe::Camera::s_OnPostRender = nullptr;
    }
    void TearDown() override
    {
        oe::Camera::s_OnPreCull = oe::Camera::s_OnPreRender = oe::Camera::s_OnPostRender = nullptr;
        // The fake raycast is a local of the test and is already gone here, so the engine must let
        // go of its address before anything else runs.
        SetRaycastInterface(nullptr);
        ScriptingFixture::TearDown();
        // The base TearDown comes first, and this call then lets the render manager apply any
        // camera removals it left pending, while the test's screen is still in place.
        GetRenderManager().AddRemoveCamerasDelayed();
        // The context gives up its pointer before the input manager is destroyed, so it never
        // holds a dead object.
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
        SetScreenManagerPtr(m_PreviousScreen);
        GlobalCallbacks::Get().logMessage.Unregister(&CaptureLog);
    }

    // The depth is set before the render manager applies its pending changes, so the camera is
    // already in the sorted lists when this returns and the test need not run a frame. The
    // reference belongs to the engine, not to the caller.
    Camera& MakeCamera(const char* name, const Vector3f& position, float depth = 0.0f)
    {
        GameObject* go = NewGameObject(name);
        go->QueryTransform()->SetPosition(position);
        Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        camera->SetDepth(depth);
        GetRenderManager().AddRemoveCamerasDelayed();
        return *camera;
    }
    // Returns the script object that stands for a native one. Repeated calls give the same
    // pointer, which is why tests can compare results with ==. The cast is unchecked: T must be
    // the wrapper's class or one of its bases, as Texture is for a render texture.
    template <class T> static T* Script(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }
    // Looks up a one-argument static method of CallbackRecorder by name and binds it with a null
    // target, as a static method has no object. The name must be one registered in
    // PopulateCameraTestScripts.
    static oe::CameraCallback* Handler(const char* name)
    {
        const corvid::Method* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<CallbackRecorder>::Get()), name, 1);
        return corvid::Delegate::Create<oe::CameraCallback>(nullptr, method);
    }

    TestScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    InputManager* m_Input = nullptr;
};

// Values are set through the script camera and read from the native one, or the other way round,
// so a property that kept its own copy on the script side would fail.
TEST_F(CameraScriptTest, PropertiesAndPointConversionsAreTheNativeCamerasOwn)
{
    Camera& native = MakeCamera("Main", Vector3f(0, 0, -10));
    oe::Camera* camera = Script<oe::Camera>(&native);
    camera->set_fieldOfView(40.0f);
    camera->set_nearClipPlane(0.5f);
    camera->set_farClipPlane(200.0f);
    camera->set_cullingMask(0x15);
    camera->set_clearFlags(oe::CameraClearFlags::SolidColor);
    camera->set_backgroundColor(oe::Color(0.25f, 0.5f, 0.75f, 1.0f));
    camera->set_renderingPath(oe::RenderingPath::DeferredShading);
    EXPECT_EQ(40.0f, native.GetFov());
    EXPECT_EQ(0.5f, native.GetNear());
    EXPECT_EQ(200.0f, camera->get_farClipPlane());
    EXPECT_EQ(0x15u, native.GetCullingMask());
    // The enums cross as their numbers: SolidColor is 2 and, below, DeferredShading is 3.
    EXPECT_EQ(2u, native.GetClearFlags());
    EXPECT_EQ(0.75f, camera->get_backgroundColor().b);
    EXPECT_EQ(3, native.GetRenderingPath());
    EXPECT_EQ(-1, camera->get_eventMask());
    EXPECT_EQ(800, camera->get_pixelWidth());
    EXPECT_EQ(600.0f, camera->get_pixelRect().height);
    EXPECT_EQ(0, camera->get_targetDisplay());

    const oe::Vector3 screen = camera->WorldToScreenPoint(oe::Vector3(1.0f, 2.0f, 5.0f));
    const Vector3f expected = native.WorldToScreenPoint(Vector3f(1.0f, 2.0f, 5.0f));
    EXPECT_EQ(expected.x, screen.x);
    EXPECT_EQ(expected.y, screen.y);
    EXPECT_EQ(expected.z, screen.z);
    // Pixel (400, 300) is the centre of the 800 by 600 view and the camera is not rotated, so the
    // ray must run straight along z.
    const oe::Ray ray = camera->ScreenPointToRay(oe::Vector3(400.0f, 300.0f, 99.0f));
    EXPECT_NEAR(1.0f, ray.direction.z, 1e-5f);

    // A plane through z = 2 facing the camera: q's source vector is (0, 0, 1, 1).
    const oe::Matrix4x4 oblique = camera->CalculateObliqueMatrix(oe::Vector4(0.0f, 0.0f, 1.0f, -2.0f));
    const Matrix4x4f& projection = native.GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(projection.GetPtr(), inverse.GetPtr());
    const Vector4f q = inverse.MultiplyVector4(Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    // The scale is 2 divided by the dot product of the plane and q. For the plane (0, 0, 1, -2)
    // that product is 1 * q.z - 2 * q.w.
    const float s = 2.0f / (q.z - 2.0f * q.w);
    // The matrix is stored column by column, so the entry at row r, column c is m[c * 4 + r]. The
    // third row becomes s times the plane minus the fourth row; m[10] and m[14] are its entries
    // for z and w.
    const float* m = reinterpret_cast<const float*>(&oblique);
    EXPECT_NEAR(s * 1.0f - projection.Get(3, 2), m[2 * 4 + 2], 1e-4f);
    EXPECT_NEAR(s * -2.0f - projection.Get(3, 3), m[3 * 4 + 2], 1e-4f);
    // The first row must come through unchanged, since only the depth row is replaced.
    EXPECT_EQ(projection.Get(0, 0), m[0]);

    // The script object outlives its native camera, and the next call through it has to raise
    // instead of reaching freed memory.
    DestroyObjectHighLevel(native.GetGameObjectPtr());
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { camera->get_fieldOfView(); }));
}

TEST_F(CameraScriptTest, CameraListsFillCallerArraysAndCopyFromRefusesNull)
{
    Camera& a = MakeCamera("A", Vector3f(0, 0, -10), 1.0f);
    Camera& b = MakeCamera("B", Vector3f(0, 0, -10), -1.0f);
    const int count = oe::Camera::get_allCamerasCount();
    // At least two, not exactly two, because the test depends only on the relative order of its
    // own cameras.
    ASSERT_GE(count, 2);
    corvid::ArrayOf<oe::Camera*>* all = oe::Camera::get_allCameras();
    EXPECT_EQ(uintptr_t(count), all->Length());
    // By depth: B (-1) before A (1).
    int indexA = -1, indexB = -1;
    for (int i = 0; i < count; ++i)
    {
        // Each index keeps its old value unless this entry is the camera sought, so both are known
        // after a single pass. A camera that was never found stays at -1.
        indexA = (*all)[i] == Script<oe::Camera>(&a) ? i : indexA;
        indexB = (*all)[i] == Script<oe::Camera>(&b) ? i : indexB;
    }
    EXPECT_LT(indexB, indexA);

    // A camera drawing into a texture comes after every screen camera, whatever its depth.
    RenderTexture* target = Object::Produce<RenderTexture>();
    m_Made.push_back(target->GetInstanceID());
    target->SetWidth(16);
    target->SetHeight(16);
    Script<oe::Camera>(&b)->set_targetTexture(Script<oe::Texture>(target));
    // The new target changes where B belongs in the order, so the manager applies its pending
    // changes before the list is read again.
    GetRenderManager().AddRemoveCamerasDelayed();
    EXPECT_EQ(target, b.GetTargetTexture());
    EXPECT_EQ(Script<oe::Texture>(target), Script<oe::Camera>(&b)->get_targetTexture());
    corvid::ArrayOf<oe::Camera*>* withTarget = oe::Camera::get_allCameras();
    EXPECT_EQ(Script<oe::Camera>(&b), (*withTarget)[withTarget->Length() - 1]);
    Script<oe::Camera>(&b)->set_targetTexture(nullptr);
    GetRenderManager().AddRemoveCamerasDelayed();
    EXPECT_EQ(nullptr, b.GetTargetTexture());

    // An array of exactly the right length is accepted, and one a single element shorter is
    // refused below, which pins the limit from both sides.
    corvid::ArrayOf<oe::Camera*>* exact = corvid::NewArray<oe::Camera*>(uintptr_t(count));
    EXPECT_EQ(count, oe::Camera::GetAllCameras(exact));
    // The first list was taken before B gained and lost its target, so this also checks that the
    // front of the order is back as it was.
    EXPECT_EQ((*all)[0], (*exact)[0]);
    // The text is compared in full, so the message must keep this exact wording and spelling.
    EXPECT_EQ("ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. "
              "Use Camera.allCamerasCount to get the needed size.",
              RaisedBy([&] { oe::Camera::GetAllCameras(corvid::NewArray<oe::Camera*>(uintptr_t(count - 1))); }));
    EXPECT_EQ("NullReferenceException: (null)", RaisedBy([&] { oe::Camera::GetAllCameras(nullptr); }));

    a.SetFov(33.0f);
    // Copying from null is reported in the log and does not raise. The field of view of 33 set
    // just before shows that the camera was left untouched.
    Script<oe::Camera>(&a)->CopyFrom(nullptr);
    EXPECT_TRUE(WasLogged("Camera to copy from must not be null"));
    EXPECT_EQ(33.0f, a.GetFov());
    Script<oe::Camera>(&b)->CopyFrom(Script<oe::Camera>(&a));
    EXPECT_EQ(33.0f, b.GetFov());
}

// Two cameras render with the same handlers, and only A's pre-cull handler raises. The expected
// list shows that the failure ends that one callback and neither A's later callbacks nor those of
// B.
TEST_F(CameraScriptTest, CallbacksRunInOrderAndAThrowingHandlerStopsOnlyItsCamera)
{
    Camera& a = MakeCamera("A", Vector3f(0, 0, -10));
    Camera& b = MakeCamera("B", Vector3f(0, 0, -10));
    // No handler: firing does nothing.
    oe::Camera::FireOnPreRender(Script<oe::Camera>(&a));
    EXPECT_TRUE(Seen().empty());

    oe::Camera::s_OnPreRender = corvid::Delegate::Combine(Handler("First"), Handler("Second"));
    // The failing handler comes first, so the second one shows whether the chain went on: "first
    // A" must not follow "throws A" from the pre-cull, while "first B" does follow "throws B".
    oe::Camera::s_OnPreCull = corvid::Delegate::Combine(Handler("Throws"), Handler("First"));
    oe::Camera::s_OnPostRender = Handler("Second");
    Script<oe::Camera>(&a)->Render();
    Script<oe::Camera>(&b)->Render();
    const std::vector<std::string> expected = {"throws A",                         // pre-cull of A ends there
                                               "first A",  "second A", "second A", // pre-render, post-render
                                               "throws B", "first B",              // B's pre-cull runs through
                                               "first B",  "second B", "second B"};
    EXPECT_EQ(expected, Seen());
    // The exception does not come out of Render. It ends up in the log, where its message can be
    // found.
    EXPECT_TRUE(WasLogged("handler failed"));
}

TEST_F(CameraScriptTest, MouseMessagesFollowHoverPressAndRelease)
{
    FakeRaycast raycast;
    SetRaycastInterface(&raycast);
    Camera& camera = MakeCamera("Eye", Vector3f(0, 0, -10));
    // The value 1 is the Skybox clear flag, one of the two with which a cast that misses also
    // empties the slot.
    camera.SetClearFlags(1);
    GameObject* a = NewGameObject("A");
    GameObject* b = NewGameObject("B");
    for (GameObject* go : {a, b})
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        // The script class is set before the behaviour is added and awakened, so the recorder
        // exists by the time messages are sent to this object.
        behaviour->SetClass(
            reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<MouseRecorder>::Get())));
        go->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    // One step of the scenario: the object under the pointer, whether the button is held, and the
    // exact messages expected in order. Steps build on each other, since hover and press carry
    // over, so they cannot be reordered freely.
    struct Frame
    {
        GameObject* under;
        bool pressed;
        std::vector<std::string> messages;
    };
    // The third step leaves A, so the fourth presses and enters in one frame and hears down before
    // enter. In the last two steps the press taken by A is dragged onto B and released there: A
    // hears up without a click, and B hears no press message.
    const Frame frames[] = {
        {a, false, {"enter A", "over A"}}, {a, false, {"over A"}},
        {nullptr, false, {"exit A"}},      {a, true, {"down A", "enter A", "over A"}},
        {a, true, {"drag A", "over A"}},   {a, false, {"click A", "up A", "over A"}},
        {a, true, {"down A", "over A"}},   {b, true, {"drag A", "exit A", "enter B", "over B"}},
        {b, false, {"up A", "over B"}},
    };
    int index = 0;
    for (const Frame& frame : frames)
    {
        Seen().clear();
        raycast.target = frame.under;
        InputInjectMousePosition(Vector2f(400.0f, 300.0f));
        InputInjectKeyState(323, frame.pressed);
        // The injected state becomes this frame's button state here, and InputEndFrame closes the
        // frame below. Both must run once per step, or a press would not be seen as new exactly
        // once.
        m_Input->ProcessInput();
        oe::SendMouseEvents::DoSendMouseEvents(1);
        m_Input->InputEndFrame();
        EXPECT_EQ(frame.messages, Seen()) << "frame " << index;
        ++index;
    }
    // Layer 2 never takes mouse events.
    EXPECT_EQ(~0x4, raycast.lastMask);

    // A frame in which the GUI used the mouse tests nothing: B hears exit.
    Seen().clear();
    raycast.target = b;
    oe::SendMouseEvents::SetMouseMoved();
    const int casts = raycast.casts;
    m_Input->ProcessInput();
    oe::SendMouseEvents::DoSendMouseEvents(1);
    m_Input->InputEndFrame();
    // The skipped frame leaves the static hover slots empty. No press is pending either, so this
    // test hands no leftover target to a later one.
    EXPECT_EQ(std::vector<std::string>{"exit B"}, Seen());
    // The unchanged cast count proves that the physics test was skipped, not merely that its
    // result was ignored.
    EXPECT_EQ(casts, raycast.casts);
    InputInjectKeyState(323, false);
}

// Only EXPECT checks stand between replacing the device and restoring it. A failed ASSERT would
// return at once and leave the engine pointing at a device that was a local of this test.
TEST_F(CameraScriptTest, GraphicsAndGLReachTheDeviceAndRefuseBadArguments)
{
    RecordingDevice device;
    GfxDevice* previous = &GetGfxDevice();
    SetMainGfxDevice(&device);
    EXPECT_EQ(1023, oe::Graphics::get_maxDrawMeshInstanceCount());
    oe::GL::PushMatrix();
    oe::GL::LoadOrtho();
    oe::GL::Begin(oe::GL::QUADS);
    oe::GL::TexCoord2(0.5f, 0.25f);
    oe::GL::Vertex3(0.0f, 0.0f, 0.0f);
    oe::GL::End();
    // Copied before PopMatrix, which brings the earlier projection back. LoadOrtho maps 0..1 to
    // -1..1, so x is scaled by 2 and moved by -1: 0.25 becomes -0.5.
    const Matrix4x4f ortho = device.GetProjectionMatrix();
    oe::GL::PopMatrix();
    EXPECT_EQ(2.0f, ortho.Get(0, 0));
    EXPECT_EQ(-1.0f, ortho.Get(0, 3));
    const std::vector<std::string> expected = {"Begin 2", "TexCoord 0.500000 0.250000 0.000000", "Vertex 0 0 0", "End"};
    EXPECT_EQ(expected, device.calls);
    EXPECT_EQ("ArgumentException: Invalid mode for GL.Begin: 3", RaisedBy([] { oe::GL::Begin(3); }));
    // The string stands where a buffer belongs. The negative index is refused first, so the object
    // is never looked at as a buffer.
    EXPECT_EQ("IndexOutOfRangeException: index must be positive",
              RaisedBy([] { oe::Graphics::SetRandomWriteTargetPreserve(-1, corvid::NewString("x"), false); }));
    EXPECT_EQ("ArgumentNullException: uav", RaisedBy([] { oe::Graphics::SetRandomWriteTarget(0, nullptr); }));

    oe::Mesh* mesh = oe::Mesh::New();
    // The script object still exists after this, but the mesh behind it is gone, and the draw call
    // must treat it like a null argument.
    oe::Object::DestroyImmediate(mesh, false);
    EXPECT_EQ("ArgumentNullException: mesh",
              RaisedBy([&] { oe::Graphics::DrawMeshNow(mesh, oe::Matrix4x4::get_identity()); }));
    // Fifteen pushes fit; the sixteenth is refused and the stack unwinds in order.
    for (int i = 0; i < 16; ++i)
        g_WorldMatrixStack.Push(Matrix4x4f::identity);
    EXPECT_TRUE(WasLogged("Matrix stack full depth reached"));
    // The depth starts at 1, so fifteen pushes bring it to 16 and the refused one leaves it there.
    EXPECT_EQ(16, g_WorldMatrixStack.GetDepth());
    // The stack is global, so it is emptied before other tests use it.
    g_WorldMatrixStack.Reset();
    SetMainGfxDevice(previous);
}

// Follows a mesh from valid data to refused calls. After each refusal the native vertex or index
// count is checked again, because a call that complains but still writes would be the worse
// failure.
TEST_F(CameraScriptTest, MeshChannelsRespectCountsAccessAndSubMeshes)
{
    oe::Mesh* mesh = oe::Mesh::New();
    m_Made.push_back(mesh->GetInstanceID());
    Mesh* native =
        static_cast<Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(mesh)));
    ASSERT_NE(native, nullptr);

    // A list of 3 over a backing array of 8 writes 3.
    corvid::List<oe::Vector3>* points = corvid::List<oe::Vector3>::New(8);
    points->Add(oe::Vector3(0, 0, 0));
    points->Add(oe::Vector3(1, 0, 0));
    points->Add(oe::Vector3(0, 1, 0));
    mesh->SetVertices(points);
    EXPECT_EQ(3u, native->GetVertexCount());
    corvid::List<int32_t>* triangle = corvid::List<int32_t>::New(4);
    for (int32_t i : {0, 1, 2})
        triangle->Add(i);
    mesh->SetTriangles(triangle, 0);
    EXPECT_EQ(3u, native->GetTotalIndexCount());
    EXPECT_EQ(3u, mesh->GetIndices(0)->Length());
    // A channel that was never set reads as an empty array, not as null.
    EXPECT_EQ(0u, mesh->get_uv3()->Length());
    EXPECT_FALSE(WasLogged("Not allowed"));

    Logged().clear();
    // The mesh has one submesh, so index 1 is the first one out of range. The call only logs, and
    // the three existing indices stay.
    mesh->SetTriangles(triangle, 1);
    EXPECT_TRUE(WasLogged("Submesh index is out of bounds"));
    EXPECT_EQ(3u, native->GetTotalIndexCount());
    // One value beyond each end of the accepted sets. The log is cleared for each, so the message
    // of the first cannot pass for that of the second.
    for (int32_t set : {4, -1})
    {
        Logged().clear();
        mesh->SetUVs(set, corvid::List<oe::Vector2>::New(0));
        EXPECT_TRUE(WasLogged("uv index is invalid")) << set;
    }

    // A count beyond the array is refused before anything is read or written.
    corvid::ArrayOf<int32_t>* three = corvid::NewArray<int32_t>(3);
    // Claims 6 indices in an array of 3. A result of 0 from find means that the raised text begins
    // with the exception's name; the rest of the message is left open.
    const std::string tooMany =
        RaisedBy([&] { mesh->SetTrianglesImpl(0, reinterpret_cast<corvid::Array*>(three), 6, true, 0); });
    EXPECT_EQ(0u, tooMany.find("ArgumentException: "));
    const std::string negative = RaisedBy(
        [&]
        {
            // The internal call is resolved and called directly, so the count of -1 reaches the
            // native check with no script code in front of it. The typedef has to match the
            // registered function's parameters exactly, as the compiler cannot check it.
            typedef void (*SetArray)(corvid::Object*, int32_t, int32_t, int32_t, corvid::Object*, int32_t);
            auto set =
                reinterpret_cast<SetArray>(corvid_resolve_internal_call("OrreryEngine.Mesh::SetArrayForChannelImpl"));
            set(mesh, 0, 0, 3, reinterpret_cast<corvid::Object*>(corvid::NewArray<oe::Vector3>(2)), -1);
        });
    EXPECT_EQ(0u, negative.find("ArgumentException: "));
    EXPECT_EQ(3u, native->GetVertexCount());
    EXPECT_EQ(3u, native->GetTotalIndexCount());

    // Without read access the getter logs and returns an empty array, so callers can still use the
    // result. Access is given back before the test ends.
    native->SetIsReadable(false);
    Logged().clear();
    EXPECT_EQ(0u, mesh->get_normals()->Length());
    EXPECT_TRUE(WasLogged("Not allowed to access normals on mesh '"));
    native->SetIsReadable(true);
}

// Calls the manager's loop entry directly with an empty camera array and a null context, which the
// test pipeline never reads. Only the counters matter here.
TEST_F(CameraScriptTest, RenderPipelineIsBuiltOncePerAssetAndTornDownForNull)
{
    using oe::Experimental::Rendering::RenderPipelineManager;
    Counts() = PipelineCounts();
    corvid::Object* asset = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestPipelineAsset>::Get()));
    corvid::Array* cameras = corvid::NewArray(corvid::ClassOf<oe::Camera>::Get(), 0);
    RenderPipelineManager::DoRenderLoop_Internal(asset, cameras, corvid::IntPtr{});
    RenderPipelineManager::DoRenderLoop_Internal(asset, cameras, corvid::IntPtr{});
    // The second loop with the same asset reuses the pipeline: two renders, but a single build.
    EXPECT_EQ(1, Counts().built);
    EXPECT_EQ(2, Counts().rendered);
    // A disposed pipeline is replaced without destroying the asset's pipelines.
    Counts().disposed = true;
    RenderPipelineManager::DoRenderLoop_Internal(asset, cameras, corvid::IntPtr{});
    EXPECT_EQ(2, Counts().built);
    EXPECT_EQ(0, Counts().destroyed);
    RenderPipelineManager::DoRenderLoop_Internal(nullptr, cameras, corvid::IntPtr{});
    EXPECT_EQ(1, Counts().destroyed);
    // Still 3: a null asset destroys the pipelines and draws nothing.
    EXPECT_EQ(3, Counts().rendered);
    EXPECT_EQ(nullptr, RenderPipelineManager::get_currentPipeline());
}
// The events are passed as a raw pointer and a count, as native code would send them. The same
// three are sent without a callback, with a count of 0 and then in full, so only the last call may
// record anything.
TEST_F(CameraScriptTest, CullingGroupEventsArriveInArrayOrderAndCountZeroCallsNothing)
{
    oe::CullingGroup* group = static_cast<oe::CullingGroup*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::CullingGroup>::Get())));
    const oe::CullingGroupEvent events[3] = {{4, 0, 0x80}, {9, 0x80, 0}, {2, 1, 2}};
    oe::CullingGroup::SendEvents(group, corvid::IntPtr{const_cast<oe::CullingGroupEvent*>(events)}, 3);
    EXPECT_TRUE(Seen().empty()) << "no callback";
    const corvid::Method* method = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<CallbackRecorder>::Get()), "OnEvent", 1);
    group->stateChangedCallback = corvid::Delegate::Create<oe::CullingGroupStateChanged>(nullptr, method);
    oe::CullingGroup::SendEvents(group, corvid::IntPtr{const_cast<oe::CullingGroupEvent*>(events)}, 0);
    EXPECT_TRUE(Seen().empty()) << "count 0";
    oe::CullingGroup::SendEvents(group, corvid::IntPtr{const_cast<oe::CullingGroupEvent*>(events)}, 3);
    EXPECT_EQ((std::vector<std::string>{"4:0>128", "9:128>0", "2:1>2"}), Seen());
    // The group is null and so is the event pointer; the missing group must raise before any event
    // is read.
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { oe::CullingGroup::SendEvents(nullptr, {}, 1); }));
    // No native group was ever attached to this object, so this also covers disposing of a group
    // that has nothing to release.
    group->Dispose();
    EXPECT_EQ(nullptr, group->m_Ptr.value);
}
// The smallest shader the tests need. They rely on its single pass, its RenderType tag with the
// value Opaque and its two properties, so a change here alters what several tests expect.
const char* const kTintShader = R"(Shader "Test/ScriptTint"
Property _Color Color "Tint" 1 1 1 1
Property _Scale Float "Scale" 1
SubShader
  Tag RenderType Opaque
  Pass
    GLSL
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 fragColor;
void main() { fragColor = _Color; }
#endif
    ENDGLSL
  EndPass
EndSubShader
)";

// Each value is written by name and read by ID, or the reverse, so separate storage for the two
// ways of access would show at once.
TEST_F(CameraScriptTest, MaterialPropertiesByNameAndIdShareOneStorage)
{
    Shader* shader = shader_test_support::LoadBuiltShader(kTintShader);
    m_Made.push_back(shader->GetInstanceID());
    oe::Material* material = oe::Material::NewWithShader(Script<oe::Shader>(shader));
    m_Made.push_back(material->GetInstanceID());
    Material* native = static_cast<Material*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(material)));
    ASSERT_NE(native, nullptr);
    native->SetName("Tinted");
    EXPECT_EQ(Script<oe::Shader>(shader), material->get_shader());

    corvid::String* scale = corvid::NewString("_Scale");
    const int32_t scaleID = oe::Shader::PropertyToID(scale);
    EXPECT_EQ(scaleID, oe::Shader::PropertyToID(corvid::NewString("_Scale")));
    // An integer written to a float property must read back as the float 3.
    material->SetInt(scale, 3);
    EXPECT_EQ(3.0f, material->GetFloatId(scaleID));
    material->SetFloatId(scaleID, 0.5f);
    EXPECT_EQ(0.5f, material->GetFloat(scale));
    material->SetVector(corvid::NewString("_Color"), oe::Vector4(0.1f, 0.2f, 0.3f, 0.4f));
    const oe::Vector4 tint = material->GetVectorId(oe::Shader::PropertyToID(corvid::NewString("_Color")));
    EXPECT_EQ(0.3f, tint.z);
    EXPECT_EQ(0.4f, tint.w);
    EXPECT_TRUE(material->HasProperty(corvid::NewString("_Color")));
    EXPECT_EQ("Opaque", std::string(corvid::ToUTF8(material->GetTag(corvid::NewString("RenderType"), false,
                                                                    corvid::NewString("none")))
                                        .c_str()));
    EXPECT_EQ("none", std::string(corvid::ToUTF8(material->GetTag(corvid::NewString("NoSuchTag"), false,
                                                                  corvid::NewString("none")))
                                      .c_str()));

    EXPECT_EQ(1, material->get_passCount());
    // With one pass only index 0 is valid, so these are its nearest neighbours on both sides. The
    // message names the material, which is why it was given a name above.
    for (int32_t pass : {1, -1})
    {
        Logged().clear();
        EXPECT_FALSE(material->SetPass(pass));
        EXPECT_TRUE(WasLogged("Trying to access pass " + std::to_string(pass) +
                              ", but material 'Tinted' subshader (0) has only 1 valid passes."));
    }

    // A keyword never seen before gets its bit and is set globally.
    oe::Shader::EnableKeyword(corvid::NewString("SCRIPT_TEST_KEYWORD"));
    // Create returns the bit the keyword already has, so the test can look at the same bit that
    // the script call switched on.
    const int bit = keywords::Create("SCRIPT_TEST_KEYWORD");
    ASSERT_GE(bit, 0);
    EXPECT_TRUE(Tintwork::g_SharedPassContext->keywords.test(size_t(bit)));
    oe::Shader::DisableKeyword(corvid::NewString("SCRIPT_TEST_KEYWORD"));
    EXPECT_FALSE(Tintwork::g_SharedPassContext->keywords.test(size_t(bit)));

    oe::Material* copy = oe::Material::NewWithMaterial(material);
    m_Made.push_back(copy->GetInstanceID());
    // The copy carries the current value 0.5, not the shader's default of 1.
    EXPECT_EQ(0.5f, copy->GetFloatId(scaleID));
    oe::Object::DestroyImmediate(material, false);
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { material->SetFloatId(scaleID, 1.0f); }));
}
// The fog getters read the scene's render settings, and new settings' fog when the scene has none.
TEST_F(CameraScriptTest, FogGettersReadTheScenesSettingsOrTheDefaultsWithoutAny)
{
    // Whatever settings were in place are kept and put back at the end, as the context is shared
    // by all tests.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    RenderSettings* settings = Object::Produce<RenderSettings>();
    settings->m_LinearFogStart = 5.0f;
    settings->m_FogMode = 1;
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    EXPECT_EQ(5.0f, oe::RenderSettings::get_fogStartDistance());
    EXPECT_EQ(1, oe::RenderSettings::get_fogMode());
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
    EXPECT_EQ(0.0f, oe::RenderSettings::get_fogStartDistance());
    EXPECT_EQ(300.0f, oe::RenderSettings::get_fogEndDistance());
    EXPECT_EQ(3, oe::RenderSettings::get_fogMode());
    EXPECT_EQ(0.01f, oe::RenderSettings::get_fogDensity());
    // The context is pointed back at the earlier settings before the test's own are destroyed, so
    // it never refers to a dead object.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, previous);
    DestroySingleObject(settings);
}

TEST_F(CameraScriptTest, RenderersSetTheirFirstMaterialAndReadSignedSortingOrders)
{
    GameObject* go = NewGameObject("Drawn");
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
    renderer->SetMaterialCount(3);
    // A negative order catches a getter that loses the sign: a 16-bit -5 read as unsigned would be
    // 65531.
    renderer->SetSortingOrder(-5);
    oe::Renderer* script = Script<oe::Renderer>(renderer);
    EXPECT_EQ(-5, script->get_sortingOrder());
    // Three slots exist but none is filled, so the first reads as null.
    EXPECT_EQ(nullptr, script->get_sharedMaterial());
    Material* material = Object::Produce<Material>();
    m_Made.push_back(material->GetInstanceID());
    script->set_sharedMaterial(Script<oe::Material>(material));
    // Setting the shared material fills slot 0 and must keep the other slots, so the count is
    // still 3 and not 1.
    EXPECT_EQ(3, renderer->GetMaterialCount());
    EXPECT_EQ(material, static_cast<Material*>(renderer->GetMaterial(0)));
    EXPECT_EQ(Script<oe::Material>(material), script->get_sharedMaterial());

    GameObject* skinned = NewGameObject("Skinned");
    SkinnedMeshRenderer* skin =
        static_cast<SkinnedMeshRenderer*>(AddComponent(*skinned, TypeOf<SkinnedMeshRenderer>()));
    // Only the first of the two entries is filled. The null one must keep its place as an empty
    // reference with ID 0, because dropping it would shift every bone after it.
    corvid::ArrayOf<oe::Transform*>* bones = corvid::NewArray<oe::Transform*>(2);
    (*bones)[0] = Script<oe::Transform>(go->QueryTransform());
    Script<oe::SkinnedMeshRenderer>(skin)->set_bones(bones);
    ASSERT_EQ(2u, skin->GetBones().size());
    EXPECT_EQ(go->QueryTransform()->GetInstanceID(), skin->GetBones()[0].GetInstanceID());
    EXPECT_EQ(0, skin->GetBones()[1].GetInstanceID());
}
} // namespace camera_script_tests

namespace camera_script_tests
{
TEST_F(CameraScriptTest, ComputeBuffersUploadOnlyRangesInsideTheirArrays)
{
    ComputeRecordingDevice device;
    // The calls are resolved here: another suite's stand-ins may sit in the managed slots.
    typedef void (*InitBuffer)(corvid::Object*, int32_t, int32_t, int32_t);
    // These types repeat the parameters of the internal calls. The resolver returns an untyped
    // address, so a mismatch would not be caught at compile time.
    typedef void (*DestroyBuffer)(corvid::Object*);
    const auto init =
        reinterpret_cast<InitBuffer>(corvid_resolve_internal_call("OrreryEngine.ComputeBuffer::InitBuffer"));
    const auto destroy =
        reinterpret_cast<DestroyBuffer>(corvid_resolve_internal_call("OrreryEngine.ComputeBuffer::DestroyBuffer"));
    ASSERT_TRUE(init != nullptr && destroy != nullptr);
    oe::ComputeBuffer* buffer = static_cast<oe::ComputeBuffer*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::ComputeBuffer>::Get())));
    // Four elements of four bytes each, 16 bytes in all, the same size as the float array uploaded
    // below.
    init(buffer, 4, 4, 0);
    const ComputeBuffer* native = static_cast<const ComputeBuffer*>(buffer->m_Ptr.value);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(4u, native->GetCount());
    EXPECT_EQ(4u, native->GetStride());
    EXPECT_EQ(native, ComputeBuffer::GetFirst());

    corvid::ArrayOf<float>* values = corvid::NewArray<float>(4);
    for (int i = 0; i < 4; ++i)
        (*values)[i] = float(i + 1);
    buffer->SetData(reinterpret_cast<corvid::Array*>(values));
    ASSERT_EQ((std::vector<std::string>{"16@0: 1 2 3 4"}), device.uploads);

    typedef void (*SetData)(corvid::Object*, corvid::Object*, int32_t, int32_t, int32_t, int32_t);
    const auto setData =
        reinterpret_cast<SetData>(corvid_resolve_internal_call("OrreryEngine.ComputeBuffer::InternalSetData"));
    ASSERT_NE(setData, nullptr);
    struct Case
    {
        int32_t managedStart, bufferStart, count, elementSize;
        const char* upload; // null: refused with ArgumentException
    };
    // Columns are array start, buffer start, count and element size. In the first row, two
    // elements of 4 bytes from index 1 hold the values 2 and 3 and land at byte 2 * 4 = 8. In the
    // last, 4 * 8 = 32 bytes are asked of a 16-byte array.
    const Case cases[] = {
        {1, 2, 2, 4, "8@8: 2 3"}, // a middle range at a later element
        {0, 0, 0, 4, nullptr},    // nothing to write: accepted, no upload
        {-1, 0, 2, 4, nullptr},   // start before the array
        {0, -1, 2, 4, nullptr},   // start before the buffer
        {0, 0, -1, 4, nullptr},   // negative count
        {0, 0, 5, 4, nullptr},    // one beyond the array
        {3, 0, 2, 4, nullptr},    // a range that runs off the end
        {0, 0, 4, 8, nullptr},    // elements larger than the array's
    };
    for (const Case& c : cases)
    {
        device.uploads.clear();
        const std::string raised = RaisedBy(
            [&] {
                setData(buffer, reinterpret_cast<corvid::Object*>(values), c.managedStart, c.bufferStart, c.count,
                        c.elementSize);
            });
        // A null upload alone does not tell a refused case from the one that validly writes
        // nothing, so that row is picked out by its zero count and start.
        const bool nothing = c.count == 0 && c.managedStart == 0;
        if (c.upload != nullptr)
            EXPECT_EQ((std::vector<std::string>{c.upload}), device.uploads);
        else if (nothing)
            EXPECT_TRUE(raised.empty() && device.uploads.empty()) << raised;
        else
        {
            EXPECT_EQ(0u, raised.find("ArgumentException: ")) << c.managedStart << " " << c.count << ": " << raised;
            EXPECT_TRUE(device.uploads.empty()) << c.managedStart << " " << c.count;
        }
    }
    EXPECT_EQ("NullReferenceException: GetRef",
              RaisedBy([&] { setData(nullptr, reinterpret_cast<corvid::Object*>(values), 0, 0, 1, 4); }));

    // Released, the native buffer leaves the live list; the script's pointer reads zero.
    destroy(buffer);
    // The pointer is cleared by hand so that the second destroy meets a buffer with nothing behind
    // it. That call and the one with null must both pass quietly.
    buffer->m_Ptr = corvid::IntPtr();
    destroy(buffer);
    destroy(nullptr);
    // The old address is only compared, never followed, because the object behind it has been
    // released.
    for (const ComputeBuffer* live = ComputeBuffer::GetFirst(); live != nullptr; live = live->GetNext())
        EXPECT_NE(native, live);
    Logged().clear();
    oe::Graphics::DrawProceduralIndirect(oe::MeshTopology::Triangles, buffer, 0);
    EXPECT_TRUE(WasLogged("Graphics.DrawProceduralIndirect with null buffer"));
    EXPECT_EQ("ObjectDisposedException: uav", RaisedBy([&] { oe::Graphics::SetRandomWriteTarget(0, buffer); }));
}

// Covers the cases in order of what they draw: no texture, unusable buffers, no camera, a camera
// without a sky, and last a camera with its own sky, with and without the depth clear.
TEST_F(CameraScriptTest, RenderTargetsFromScriptsFallBackToTheScreenOrRefuseBadBuffers)
{
    // A destroyed texture makes the screen the target instead of raising.
    oe::Graphics::SetRenderTarget(nullptr);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    // Default-made buffers refer to no surface, so the call is refused by name of the depth
    // buffer.
    EXPECT_EQ("ArgumentException: Graphics.SetRenderTarget called with bad depth RenderBuffer.",
              RaisedBy([] { oe::Graphics::SetRenderTargetBuffers(oe::RenderBuffer(), oe::RenderBuffer(), 0, -1, 0); }));
    // No camera, or one without a sky, draws nothing.
    RecordingDevice device;
    GfxDevice* previous = &GetGfxDevice();
    SetMainGfxDevice(&device);
    oe::GL::ClearWithSkybox(true, nullptr);
    Camera& camera = MakeCamera("Skyless", Vector3f(0, 0, -10));
    oe::GL::ClearWithSkybox(false, Script<oe::Camera>(&camera));
    EXPECT_TRUE(device.calls.empty());

    // With a sky of its own the target is cleared to depth 1 under the camera's sky projection.
    Shader* shader = shader_test_support::LoadBuiltShader(kTintShader);
    m_Made.push_back(shader->GetInstanceID());
    oe::Material* sky = oe::Material::NewWithShader(Script<oe::Shader>(shader));
    m_Made.push_back(sky->GetInstanceID());
    Skybox* skybox = static_cast<Skybox*>(AddComponent(camera.GetGameObject(), TypeOf<Skybox>()));
    skybox->SetMaterial(
        static_cast<Material*>(Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(sky))));
    device.SetViewport(RectT<int>(0, 0, m_Screen.GetWidth(), m_Screen.GetHeight())); // a whole-target clear
    oe::GL::ClearWithSkybox(true, Script<oe::Camera>(&camera));
    Matrix4x4f skyProjection;
    // The expected matrix is worked out from the camera's own near plane and compared entry by
    // entry with what the device was left with.
    camera.GetSkyboxProjectionMatrix(camera.GetNear(), skyProjection);
    EXPECT_EQ((std::vector<std::string>{"Clear 6 1.000000"}), device.calls);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(skyProjection.GetPtr()[i], device.GetProjectionMatrix().GetPtr()[i]) << i;
    // The earlier clear is removed from the record, so an empty list means that the second call
    // issued none.
    device.calls.clear();
    oe::GL::ClearWithSkybox(false, Script<oe::Camera>(&camera));
    EXPECT_TRUE(device.calls.empty()) << "depth kept";
    SetMainGfxDevice(previous);
}
} // namespace camera_script_tests

namespace camera_script_tests
{
// Enters through the function table that native code uses, with native cameras and a native asset,
// so the translation to script objects on the way is tested too.
TEST_F(CameraScriptTest, TheEngineHandsItsCamerasAndDefaultMaterialQueriesToTheScriptPipeline)
{
    using oe::Experimental::Rendering::RenderPipelineManager;
    const RenderPipelineManagedCalls& calls = GetRenderPipelineManagedCalls();
    ASSERT_TRUE(calls.doRenderLoop != nullptr && calls.invokeMaterialMethod != nullptr);
    // Starting fresh also lowers the disposed flag, which this asset's BuildPipeline does not do
    // itself.
    Counts() = PipelineCounts();
    GameObject* holder = NewGameObject("Pipeline");
    MonoBehaviour* asset = Object::Produce<MonoBehaviour>();
    asset->SetClass(reinterpret_cast<ScriptingClassPtr>(
        const_cast<corvid::Class*>(corvid::ClassOf<BehaviourPipelineAsset>::Get())));
    holder->AddComponentInternal(asset);
    asset->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Without a script instance behind the behaviour the calls below would have no asset to reach,
    // so the test stops here.
    ASSERT_NE(nullptr, asset->GetInstance());

    Camera& first = MakeCamera("First", Vector3f(0, 0, -10));
    Camera& second = MakeCamera("Second", Vector3f(0, 0, -20));
    Camera* const cameras[] = {&first, &second};
    ScriptableRenderContext context;
    calls.doRenderLoop(asset, cameras, 2, context);
    calls.doRenderLoop(asset, cameras, 1, context);
    EXPECT_EQ(1, Counts().built);
    EXPECT_EQ(2, Counts().rendered);
    // Two cameras were passed first and one second. The single name shows that the script array
    // follows the count and keeps nothing from the earlier loop.
    EXPECT_EQ((std::vector<std::string>{"First"}), Counts().cameras);

    // The asset's material answers the default query; a method it lacks answers null.
    g_PipelineMaterial = nullptr;
    EXPECT_EQ(nullptr, calls.invokeMaterialMethod(*asset, "GetDefaultMaterial"));
    Shader* shader = shader_test_support::LoadBuiltShader(kTintShader);
    m_Made.push_back(shader->GetInstanceID());
    g_PipelineMaterial = oe::Material::NewWithShader(Script<oe::Shader>(shader));
    m_Made.push_back(g_PipelineMaterial->GetInstanceID());
    Material* native = static_cast<Material*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(g_PipelineMaterial)));
    EXPECT_EQ(native, calls.invokeMaterialMethod(*asset, "GetDefaultMaterial"));
    EXPECT_EQ(nullptr, calls.invokeMaterialMethod(*asset, "GetDefaultUIMaterial"));
    // The global must not keep the material once the test is over, or a later query would return
    // an object already destroyed.
    g_PipelineMaterial = nullptr;

    // No asset tears the pipeline down.
    calls.doRenderLoop(nullptr, cameras, 2, context);
    EXPECT_EQ(1, Counts().destroyed);
    EXPECT_EQ(nullptr, RenderPipelineManager::get_currentPipeline());
}
} // namespace camera_script_tests

namespace camera_script_tests
{
// The finalizer is called directly, because the moment at which the collector would run it cannot
// be relied on. It is tried first without and then with a native group attached.
TEST_F(CameraScriptTest, ACullingGroupLeftToTheCollectorIsReportedAndReleased)
{
    auto* group = static_cast<oe::CullingGroup*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::CullingGroup>::Get())));
    oe::renderer_detail::FinalizeCullingGroup(group);
    EXPECT_FALSE(WasLogged("Culling group was not disposed")) << "a disposed group says nothing";
    // The test never deletes this group: the finalizer takes it over, and the cleared pointer
    // checked at the end shows that the script object no longer refers to it.
    group->m_Ptr.value = new CullingGroup(group);
    oe::renderer_detail::FinalizeCullingGroup(group);
    EXPECT_TRUE(WasLogged("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                          "This will likely result in a crash."));
    EXPECT_EQ(nullptr, group->m_Ptr.value);
}
} // namespace camera_script_tests

namespace camera_script_tests
{
// A render with a replacement shader culls but sends neither pre- nor post-render; a null or
// destroyed shader renders as Render does.
TEST_F(CameraScriptTest, RenderWithShaderSkipsPreAndPostRenderUnlessTheShaderIsGone)
{
    Camera& native = MakeCamera("A", Vector3f(0, 0, -10));
    oe::Camera* camera = Script<oe::Camera>(&native);
    oe::Camera::s_OnPreCull = Handler("First");
    // Pre-render and post-render share one handler, so a plain render records "second A" twice
    // after the pre-cull entry.
    oe::Camera::s_OnPreRender = oe::Camera::s_OnPostRender = Handler("Second");
    Shader* shader = shader_test_support::LoadBuiltShader(kTintShader);
    m_Made.push_back(shader->GetInstanceID());
    oe::Shader* replacement = Script<oe::Shader>(shader);
    const std::vector<std::string> plain = {"first A", "second A", "second A"};
    camera->RenderWithShader(replacement, corvid::NewString("RenderType"));
    EXPECT_EQ((std::vector<std::string>{"first A"}), Seen());
    // The camera must not be left marked as rendering once the replacement render is over.
    EXPECT_FALSE(native.IsCurrentlyRendering());
    Seen().clear();
    camera->RenderWithShader(replacement, nullptr);
    EXPECT_EQ((std::vector<std::string>{"first A"}), Seen()) << "no tag";
    Seen().clear();
    camera->RenderWithShader(nullptr, corvid::NewString("RenderType"));
    EXPECT_EQ(plain, Seen());
    Seen().clear();
    // The script object named replacement stays valid while its shader is gone. The next call must
    // notice this and fall back to the plain sequence, just as it does for null.
    DestroySingleObject(shader);
    camera->RenderWithShader(replacement, corvid::NewString("RenderType"));
    EXPECT_EQ(plain, Seen()) << "destroyed shader";
}
} // namespace camera_script_tests
