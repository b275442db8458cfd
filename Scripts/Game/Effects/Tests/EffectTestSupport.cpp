/*
 * Runs the effect scripts on a fake graphics device and keeps a text trace of the engine calls
 * they make. Once per process, selected internal calls are replaced by recorders that write to one
 * shared Record and pass the call on to the saved original. Each test then starts with an empty
 * Record and its own quality settings, time manager, screen and device, and reads the trace
 * through the small accessor functions. The replacement has to come before the first script call,
 * and the tear-down has to remove what the scripts made while the device still exists.
 */
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Game/Effects/EffectScripts.h"
#include "Scripts/Game/Effects/Water.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "corvid/ManagedException.h"

#include <cstdio>
#include <map>
#include <set>

namespace effect_tests
{
namespace
{
typedef corvid::Object* Obj;

// Everything one test observes. SetUp replaces the whole object, so a new field needs only a
// default value to be reset between tests.
struct Record
{
    std::vector<std::string> calls;
    // The latest entry for an address wins: a native texture handed out a second time is labelled
    // with its newest T number.
    std::map<const void*, std::string> names; // by native object
    int temporariesTaken = 0;
    // Takes minus releases. A value above zero at the end of an effect means that it kept a
    // temporary.
    int outstanding = 0;
    std::vector<const void*> taken;              // the temporaries' natives, in order
    std::map<size_t, const void*> blitMaterials; // by index of the blit in calls
    std::vector<std::string> logged;
    std::vector<std::string> immediate;
    bool failRenders = false;
};
Record& TheRecord()
{
    static Record s_Record;
    return s_Record;
}

// A null reference gives null. The cast is unchecked, so the object must be a wrapper around a
// native object.
const void* NativeOfWrapper(Obj object)
{
    return object ? static_cast<corvid::NativeWrapper*>(object)->m_CachedPtr.value : nullptr;
}

// Prefers the name given by NameTexture or RecordGetTemporary and falls back to the object's own
// script name. Null becomes "null", which is how a blit to no texture reads in the trace.
std::string Label(Obj object)
{
    if (!object)
        return "null";
    auto found = TheRecord().names.find(NativeOfWrapper(object));
    if (found != TheRecord().names.end())
        return found->second;
    return corvid::ToUTF8(static_cast<OrreryEngine::Object*>(object)->get_name()).c_str();
}

// The engine's own calls, wrapped by the recorders below.
void (*g_Blit)(Obj, Obj) = nullptr;
void (*g_BlitMaterial)(Obj, Obj, Obj, int32_t, uint8_t, void*, void*) = nullptr;
Obj (*g_GetTemporary)(void*) = nullptr;
void (*g_ReleaseTemporary)(Obj) = nullptr;
void (*g_Render)(Obj) = nullptr;
void (*g_RenderWithShader)(Obj, Obj, Obj) = nullptr;
uint8_t (*g_GetInvertCulling)() = nullptr;
void (*g_Discard)(Obj) = nullptr;
void (*g_MarkRestore)(Obj) = nullptr;
void (*g_SetActive)(Obj) = nullptr;
void (*g_Clear)(uint8_t, uint8_t, void*, float) = nullptr;
void (*g_SetRandomWrite)(int32_t, Obj, uint8_t) = nullptr;
void (*g_ClearRandomWrites)() = nullptr;
void (*g_DrawIndirect)(int32_t, Obj, int32_t) = nullptr;

// The entry is written before the original runs, so anything the original causes to be recorded
// comes after it.
void RecordBlit(Obj source, Obj destination)
{
    TheRecord().calls.push_back("copy " + Label(source) + ">" + Label(destination));
    g_Blit(source, destination);
}
void RecordBlitMaterial(Obj source, Obj destination, Obj material, int32_t pass, uint8_t setRT, void* scale,
                        void* offset)
{
    // The size before push_back is the index the blit entry is about to get: with three calls
    // recorded the key is 3, and the entry lands at calls[3]. Doing this after the push would be
    // off by one.
    TheRecord().blitMaterials[TheRecord().calls.size()] = NativeOfWrapper(material);
    TheRecord().calls.push_back("blit " + Label(source) + ">" + Label(destination) + " pass " + std::to_string(pass));
    g_BlitMaterial(source, destination, material, pass, setRT, scale, offset);
}
Obj RecordGetTemporary(void* descriptor)
{
    // The original runs first here, because the name is stored under the native address of the
    // texture it returns.
    Obj texture = g_GetTemporary(descriptor);
    const auto* desc = static_cast<const OrreryEngine::RenderTextureDescriptor*>(descriptor);
    // Numbering starts at T1, and the same take sits at taken[0]. A null result still uses up a
    // number and a place in taken, which keeps the two in step.
    const std::string name = "T" + std::to_string(++TheRecord().temporariesTaken);
    if (texture)
        TheRecord().names[NativeOfWrapper(texture)] = name;
    TheRecord().taken.push_back(NativeOfWrapper(texture));
    ++TheRecord().outstanding;
    // A first take of 64 by 32 with colour format 0 reads "take T1 64x32 format 0".
    TheRecord().calls.push_back("take " + name + " " + std::to_string(desc->width) + "x" +
                                std::to_string(desc->height) + " format " + std::to_string(desc->colorFormat));
    return texture;
}
void RecordReleaseTemporary(Obj texture)
{
    // The label is read before the original gets the texture, so it does not depend on what the
    // release does to it.
    TheRecord().calls.push_back("release " + Label(texture));
    --TheRecord().outstanding;
    g_ReleaseTemporary(texture);
}
void RecordRender(Obj camera)
{
    auto* script = static_cast<OrreryEngine::Camera*>(camera);
    // Culling and the pixel light count are sampled at the moment of the render, so settings a
    // script changes only around it show up. With no target and a count of 4 the entry reads
    // "render Name into null lights 4".
    TheRecord().calls.push_back("render " + Label(camera) + " into " + Label(script->get_targetTexture()) +
                                (g_GetInvertCulling() ? " inverted" : "") + " lights " +
                                std::to_string(GetQualitySettings().GetCurrent().pixelLightCount));
    // Checked after the entry is written, so a failed render still appears in the trace.
    // RecordRenderWithShader does not look at this flag.
    if (TheRecord().failRenders)
        corvid::RaiseException("System", "InvalidOperationException", "render failed");
    g_Render(camera);
}
// Replacement renders: "render <camera> into <target> with <shader> tag '<tag>'".
void RecordRenderWithShader(Obj camera, Obj shader, Obj tag)
{
    auto* script = static_cast<OrreryEngine::Camera*>(camera);
    const std::string shaderName =
        shader ? std::string(corvid::ToUTF8(static_cast<OrreryEngine::Object*>(shader)->get_name()).c_str()) : "null";
    // A null tag shows as 'null' and an empty one as '', so the two can be told apart in the
    // trace.
    const std::string tagText = tag ? std::string(corvid::ToUTF8(static_cast<corvid::String*>(tag)).c_str()) : "null";
    TheRecord().calls.push_back("render " + Label(camera) + " into " + Label(script->get_targetTexture()) + " with " +
                                shaderName + " tag '" + tagText + "'");
    g_RenderWithShader(camera, shader, tag);
}

void RecordDiscard(Obj texture)
{
    TheRecord().calls.push_back("discard " + Label(texture));
    g_Discard(texture);
}
void RecordMarkRestore(Obj texture)
{
    TheRecord().calls.push_back("restore " + Label(texture));
    g_MarkRestore(texture);
}
void RecordSetActive(Obj texture)
{
    TheRecord().calls.push_back("target " + Label(texture));
    g_SetActive(texture);
}
void RecordClear(uint8_t clearDepth, uint8_t clearColor, void* color, float depth)
{
    // The colour arrives as a pointer to four floats. The depth value is passed on but not
    // recorded; clearing both to opaque black reads "clear depth colour 0 0 0 1".
    const float* rgba = static_cast<const float*>(color);
    char text[96];
    snprintf(text, sizeof(text), "clear%s%s %g %g %g %g", clearDepth ? " depth" : "", clearColor ? " colour" : "",
             rgba[0], rgba[1], rgba[2], rgba[3]);
    TheRecord().calls.push_back(text);
    g_Clear(clearDepth, clearColor, color, depth);
}

// Compute-path calls: "random write <index>", "clear random writes", "draw indirect topology <n>".
void RecordSetRandomWrite(int32_t index, Obj buffer, uint8_t preserve)
{
    // Only the index is recorded. The buffer and the preserve flag are passed on without appearing
    // in the trace.
    TheRecord().calls.push_back("random write " + std::to_string(index));
    g_SetRandomWrite(index, buffer, preserve);
}
void RecordClearRandomWrites()
{
    TheRecord().calls.push_back("clear random writes");
    g_ClearRandomWrites();
}
void RecordDrawIndirect(int32_t topology, Obj buffer, int32_t offset)
{
    TheRecord().calls.push_back("draw indirect topology " + std::to_string(topology));
    g_DrawIndirect(topology, buffer, offset);
}

// Resolves the original before registering the recorder; in the other order the saved pointer
// would be the recorder itself and calling it would never end. F is deduced from both arguments,
// so a recorder whose signature differs from its pointer does not compile. The assertion returns
// from Wrap alone, so the remaining wraps still run.
template <class F> void Wrap(const char* request, F& original, F recorder)
{
    original = reinterpret_cast<F>(const_cast<void*>(corvid_resolve_internal_call(request)));
    ASSERT_NE(nullptr, reinterpret_cast<const void*>(original)) << request;
    corvid_add_internal_call(request, reinterpret_cast<const void*>(recorder));
}

// A null message is stored as an empty string, since a std::string cannot be built from null.
void CaptureLog(const DebugStringToFileData& data, LogType, bool)
{
    TheRecord().logged.push_back(data.message ? data.message : "");
}
} // namespace

// Immediate-mode primitives and vertices, as "begin <mode>" and "v x y z".
class ImmediateRecordingDevice : public shader_test_support::FakeGLESDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, ShaderChannelMask channels) override
    {
        Immediate().push_back(type == kPrimitiveQuads ? "begin quads" : "begin " + std::to_string(int(type)));
        FakeGLESDevice::ImmediateBegin(type, channels);
    }
    // Only records the vertex; unlike ImmediateBegin it does not call the base class.
    void ImmediateVertex(float x, float y, float z) override
    {
        char text[96];
        snprintf(text, sizeof(text), "v %g %g %g", x, y, z);
        Immediate().push_back(text);
    }
};

// A screen of the pixel tests' size for cameras without a target.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 32; }
};
TestScreen g_Screen;
ScreenManager* g_PreviousScreen = nullptr;

// The fake device for the test's duration, with the main device put back after.
class FakeDeviceScope
{
public:
    // Remembers both devices before Start creates the fake one, so the destructor knows what to
    // put back.
    FakeDeviceScope() : m_Previous(&GetGfxDevice()), m_PreviousReal(&GetRealGfxDevice()) {}
    ~FakeDeviceScope()
    {
        // The fake device goes first and the two setters run last, so they decide which devices
        // are current afterwards.
        m_Device.reset();
        SetMainGfxDevice(m_Previous);
        SetRealGfxDevice(m_PreviousReal);
    }
    void Start() { m_Device = std::make_unique<ImmediateRecordingDevice>(); }

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
    std::unique_ptr<ImmediateRecordingDevice> m_Device;
};

std::vector<std::string>& Immediate()
{
    return TheRecord().immediate;
}

// Stays in force until it is called with false or the next SetUp replaces the Record.
void FailCameraRenders(bool fail)
{
    TheRecord().failRenders = fail;
}

// Handed out for changing, but BlitMaterialAt relies on the indices. Use ClearCalls to empty it,
// as that drops the material map as well.
std::vector<std::string>& Calls()
{
    return TheRecord().calls;
}

// The key is the object's address, which must be the pointer its script wrapper caches, or Label
// will not find the name.
void NameTexture(Object* texture, const std::string& name)
{
    TheRecord().names[texture] = name;
}

int OutstandingTemporaries()
{
    return TheRecord().outstanding;
}

const std::vector<const void*>& TakenTemporaries()
{
    return TheRecord().taken;
}

// Takes an index into Calls(). Null means that the entry is not a material blit, that there is no
// such entry, or that the blit had a null material.
const void* BlitMaterialAt(size_t call)
{
    auto found = TheRecord().blitMaterials.find(call);
    return found != TheRecord().blitMaterials.end() ? found->second : nullptr;
}

std::vector<std::string>& Logged()
{
    return TheRecord().logged;
}

// Looks for the text inside each message separately, so text that spans two messages is not found.
bool WasLogged(const std::string& text)
{
    for (const std::string& line : TheRecord().logged)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Defined here because destroying m_Device needs the complete FakeDeviceScope, which only this
// file defines.
EffectFixture::EffectFixture() = default;
EffectFixture::~EffectFixture() = default;

void EffectFixture::SetUpTestSuite()
{
    ScriptingFixture::SetUpTestSuite();
    // The function runs for every suite built on this fixture, but the wrapping may happen once. A
    // second Wrap would resolve the recorder as the original, and RecordBlit would then call
    // itself without end.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the work starts, so a failed assertion below is not retried by a later suite.
    s_Registered = true;
    ASSERT_TRUE(corvid::AddAssembly("Assembly-Game.dll", &RegisterGameEffectScripts));
    // The bindings come before the Wrap calls, which look up the functions registered here.
    RegisterCoreBindings();
    RegisterTransformBindings();
    RegisterRenderingBindings();
    RegisterTextureBindings();
    RegisterValueTypeBindings();
    RegisterServiceBindings(); // Random, for the grain grid
    RegisterInputBindings();   // Screen, for the obscurance's projection vector
    Tintwork::ShaderPassContextInitialize();
    // Behaviours take the script messages once the handler's tables are resolved (the player does it at start-up).
    MessageHandler::Get().ResolveCallbacks();
    // Before any script call: the call slots keep what they resolve first.
    Wrap("OrreryEngine.Graphics::Blit(OrreryEngine.Texture,OrreryEngine.RenderTexture)", g_Blit, &RecordBlit);
    Wrap("OrreryEngine.Graphics::INTERNAL_CALL_Internal_BlitMaterial(OrreryEngine.Texture,OrreryEngine."
         "RenderTexture,OrreryEngine.Material,System.Int32,System.Boolean,OrreryEngine.Vector2&,OrreryEngine."
         "Vector2&)",
         g_BlitMaterial, &RecordBlitMaterial);
    Wrap("OrreryEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal(OrreryEngine.RenderTextureDescriptor&)",
         g_GetTemporary, &RecordGetTemporary);
    Wrap("OrreryEngine.RenderTexture::ReleaseTemporary(OrreryEngine.RenderTexture)", g_ReleaseTemporary,
         &RecordReleaseTemporary);
    Wrap("OrreryEngine.Camera::Render()", g_Render, &RecordRender);
    Wrap("OrreryEngine.Camera::RenderWithShader(OrreryEngine.Shader,System.String)", g_RenderWithShader,
         &RecordRenderWithShader);
    Wrap("OrreryEngine.RenderTexture::INTERNAL_CALL_DiscardContents(OrreryEngine.RenderTexture)", g_Discard,
         &RecordDiscard);
    Wrap("OrreryEngine.RenderTexture::INTERNAL_CALL_MarkRestoreExpected(OrreryEngine.RenderTexture)", g_MarkRestore,
         &RecordMarkRestore);
    Wrap("OrreryEngine.RenderTexture::set_active(OrreryEngine.RenderTexture)", g_SetActive, &RecordSetActive);
    Wrap("OrreryEngine.GL::GLClear_Injected(System.Boolean,System.Boolean,OrreryEngine.Color&,System.Single)", g_Clear,
         &RecordClear);
    Wrap("OrreryEngine.Graphics::Internal_SetRandomWriteTargetBuffer(System.Int32,OrreryEngine.ComputeBuffer,System."
         "Boolean)",
         g_SetRandomWrite, &RecordSetRandomWrite);
    Wrap("OrreryEngine.Graphics::ClearRandomWriteTargets()", g_ClearRandomWrites, &RecordClearRandomWrites);
    Wrap("OrreryEngine.Graphics::DrawProceduralIndirect(OrreryEngine.MeshTopology,OrreryEngine.ComputeBuffer,System."
         "Int32)",
         g_DrawIndirect, &RecordDrawIndirect);
    // Resolved but not replaced: RecordRender reads the state through it, and the query itself
    // stays out of the trace.
    g_GetInvertCulling = reinterpret_cast<uint8_t (*)()>(
        const_cast<void*>(corvid_resolve_internal_call("OrreryEngine.GL::get_invertCulling()")));
}

namespace
{
// Every object of the types scripts make at run time (materials, meshes, textures, objects).
std::set<int> RuntimeObjects()
{
    // Instance IDs are kept instead of pointers, so SetUp's snapshot can still be compared after
    // some of the objects are gone.
    std::set<int> ids;
    for (const Orrery::Type* type : {TypeOf<Material>(), TypeOf<Mesh>(), TypeOf<RenderTexture>(), TypeOf<GameObject>()})
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(type, found);
        for (Object* object : found)
            ids.insert(object->GetInstanceID());
    }
    return ids;
}
} // namespace

// Leaves the outstanding count, names, log and immediate list alone. Numbering restarts, so a
// temporary still held from before and the next one taken can both be labelled T1.
void ClearCalls()
{
    TheRecord().calls.clear();
    TheRecord().temporariesTaken = 0;
    TheRecord().taken.clear();
    TheRecord().blitMaterials.clear();
}

void EffectFixture::SetUp()
{
    ScriptingFixture::SetUp();
    TheRecord() = Record();
    // Taken before the test creates anything of its own. TearDown treats every later object of
    // these types as a leftover to destroy.
    m_Existing = RuntimeObjects();
    g_PreviousScreen = GetScreenManagerPtr();
    SetScreenManagerPtr(&g_Screen);
    // The earlier quality settings are saved to be put back. The time manager has no such copy,
    // and TearDown leaves its slot null.
    m_PreviousQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    QualitySettings* quality = Object::Produce<QualitySettings>();
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    // m_Owned holds IDs, so an object that a test has already destroyed is skipped at tear-down
    // and not destroyed twice.
    m_Owned.push_back(quality->GetInstanceID());
    TimeManager* time = Object::Produce<TimeManager>();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    m_Owned.push_back(time->GetInstanceID());
    GlobalCallbacks::Get().logMessage.Register(&CaptureLog);
    // Copied before the device starts and before the NPOT value is changed, so TearDown can undo
    // both.
    m_SavedCaps = GetGraphicsCaps();
    StartDevice();
    // The formats of the blit quad and immediate drawing live with the device.
    InitializeMeshVertexFormatManager();
    // Comes after StartDevice, so that creating the device cannot overwrite it.
    GetGraphicsCaps().m_NPOTSupport = 2;
    LoadShader("BlitCopy.shader"); // what Graphics.Blit copies with
    // A static flag that outlives a test; without the reset, one test's water state would carry
    // over into the next.
    OrreryEngine::Water::insideWater = false;
}

void EffectFixture::TearDown()
{
    // No texture may be the active target while the steps below destroy textures.
    RenderTexture::SetActive(nullptr);
    ScriptingFixture::TearDown();
    // The managers leave the context before the loop below destroys their objects, so the context
    // never points at a deleted one.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_PreviousQuality);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    SetScreenManagerPtr(g_PreviousScreen);
    // Goes backwards so that the newest objects are destroyed first, before older ones they may
    // use.
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroySingleObject(object);
    m_Owned.clear();
    // What the scripts made and nothing destroyed (hidden materials, meshes, helper objects).
    ImageFilters::CleanupBlitCopyMaterials();
    // Game objects go first, through the high-level call. Each ID is looked up again because
    // destroying one object can take others in the set with it.
    for (int id : RuntimeObjects())
        if (m_Existing.count(id) == 0)
            if (Object* object = Object::IDToPointer(id))
                if (object->Is<GameObject>())
                    DestroyObjectHighLevel(object);
    // Calls RuntimeObjects() again, so this pass sees only what survived the first: materials,
    // meshes and render textures on their own.
    for (int id : RuntimeObjects())
        if (m_Existing.count(id) == 0)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
    GetRenderManager().AddRemoveCamerasDelayed();
    GetRendererScene().ApplyPendingAddRemoveNodes();
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().Cleanup();
    GetGraphicsCaps() = m_SavedCaps;
    // Undone before StopDevice, the reverse of SetUp, because the vertex formats live with the
    // device.
    CleanupMeshVertexFormatManager();
    StopDevice();
    // Kept registered until the end, so messages logged during tear-down still reach the Record.
    GlobalCallbacks::Get().logMessage.Unregister(&CaptureLog);
}

// Call StopDevice first if a device is running. The new scope is built before the assignment
// destroys the old one, so it would remember the old fake device as the one to restore.
void EffectFixture::StartDevice()
{
    m_Device = std::make_unique<FakeDeviceScope>();
    m_Device->Start();
}

void EffectFixture::StopDevice()
{
    m_Device.reset();
}

// The object is not put in m_Owned; TearDown finds it as a game object missing from the snapshot.
// The delayed camera list is flushed so that the camera is registered on return.
Camera& EffectFixture::MakeCamera(const char* name, const Vector3f& position)
{
    GameObject* go = NewGameObject(name);
    go->QueryTransform()->SetPosition(position);
    Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
    GetRenderManager().AddRemoveCamerasDelayed();
    return *camera;
}

// The name is what the trace shows for this texture, for example "copy source>T1" when name is
// "source".
RenderTexture* EffectFixture::MakeTexture(int width, int height, const char* name)
{
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    EXPECT_TRUE(texture->Create());
    m_Owned.push_back(texture->GetInstanceID());
    NameTexture(texture, name);
    return texture;
}

// Builds the record from the shader source, reads it into a new Shader and then runs the threaded
// load step before the main one. The fixture owns the result, so callers must not destroy it.
Shader* EffectFixture::LoadShader(const char* file)
{
    std::vector<uint8_t> record;
    EXPECT_TRUE(BuildBuiltinShaderRecord(file, record)) << file;
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    m_Owned.push_back(shader->GetInstanceID());
    return shader;
}

Shader* EffectFixture::LoadShaderText(const std::string& text)
{
    Shader* shader = shader_test_support::LoadBuiltShader(text);
    m_Owned.push_back(shader->GetInstanceID());
    return shader;
}

// The class is set, and the behaviour disabled if asked, before it is attached and woken.
// Disabling it afterwards would let it wake as enabled.
MonoBehaviour* EffectFixture::AddBehaviour(GameObject& gameObject, const corvid::Class* klass, bool enabled)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(klass)));
    if (!enabled)
        behaviour->SetEnabled(false);
    gameObject.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

// The cast is unchecked, so script must wrap a MonoBehaviour. A null script gives null.
MonoBehaviour* EffectFixture::NativeOf(corvid::Object* script)
{
    return static_cast<MonoBehaviour*>(const_cast<void*>(NativeOfWrapper(script)));
}

// Calls the filter callback directly, so an effect can be tested without rendering a camera.
void EffectFixture::RunFilter(corvid::Object* effect, RenderTexture* source, RenderTexture* destination)
{
    MonoBehaviour::RenderImageFilterCallback(NativeOf(effect), source, destination);
}

// Returns an empty string on success and the exception's class name on failure, such as
// "InvalidOperationException" when FailCameraRenders is on and the script lets it through. Only
// methods without parameters are found.
std::string EffectFixture::Invoke(corvid::Object* script, const char* method)
{
    CorvidMethod* found = corvid_class_get_method_from_name(const_cast<corvid::Class*>(script->klass), method, 0);
    if (!found)
        return std::string("no method ") + method;
    CorvidException* exception = nullptr;
    // The method found by name is resolved against the object once more, so an override in a
    // derived script is the one that runs.
    corvid_runtime_invoke(corvid_object_get_virtual_method(script, found), script, nullptr, &exception);
    if (!exception)
        return "";
    corvid::Exception* raised = reinterpret_cast<corvid::Exception*>(exception);
    fprintf(stderr, "%s raised %s: %s\n", method, raised->klass->name, corvid::ToUTF8(raised->message).c_str());
    return raised->klass->name;
}
} // namespace effect_tests
