/*
 * Brings up and tears down the engine state that UI test suites run on, and helps tests make
 * objects and catch exceptions. The script assemblies are registered once per process, while the
 * default UI shader is built for each suite and destroyed at its end, along with objects the UI
 * code caches in statics. Test files contribute script classes as steps in one list, which the
 * test assembly's populate callback runs, so a step has to be added before that assembly is
 * populated. Each test starts with an empty record of what scripts saw.
 */
#include "Scripts/UI/Tests/UITestSupport.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/UIAssembly.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "corvid/Heap.h"

namespace ui_test_support
{
namespace
{
std::vector<PopulateStep>& Steps()
{
    // A function-local static is built on first use, so another file can add a step while its own
    // globals are still being initialised, whatever order the files come in.
    static std::vector<PopulateStep> s_Steps;
    return s_Steps;
}
void PopulateTests(corvid::Image* image)
{
    for (PopulateStep step : Steps())
        step(image);
}
} // namespace

std::vector<std::string>& Seen()
{
    static std::vector<std::string> s_Seen;
    return s_Seen;
}

bool AddPopulateStep(PopulateStep step)
{
    Steps().push_back(step);
    return true;
}

void UITest::SetUpTestSuite()
{
    ScriptingLogFixture::SetUpTestSuite();
    static bool s_Registered = false;
    if (!s_Registered)
    {
        // Set before the assertions, which return from this function on failure, so a later suite
        // does not try to register the assemblies a second time.
        s_Registered = true;
        ASSERT_TRUE(RegisterUIScriptAssembly());
        ASSERT_TRUE(corvid::AddAssembly("UITestScripts.dll", &PopulateTests));
        // The script manager looks classes up in the assemblies it lists, as a
        // player's does in the ones its data names.
        MonoManager* mono = GetMonoManagerPtr();
        ASSERT_NE(nullptr, mono);
        mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                                core::string("Game.dll"), core::string("FieldScripts.dll"),
                                core::string("OrreryEngine.UIModule.dll"),
                                core::string("OrreryEngine.TextRenderingModule.dll"), core::string(kUIScriptAssembly),
                                core::string("UITestScripts.dll")});
        mono->AwakeFromLoad(kDidLoadFromDisk);
    }
    // The canvas's default shader, found by name for the default UI material.
    std::vector<uint8_t> record;
    ASSERT_TRUE(BuildBuiltinShaderRecord("UI-Default.shader", record));
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    s_UIShader = shader->GetInstanceID();
    RegisterCoreBindings();
    RegisterTransformBindings();
    RegisterTextureBindings();
    RegisterRenderingBindings();
    RegisterValueTypeBindings(); // RectOffset
    RegisterInputBindings();     // the input modules' devices
    RegisterIMGUIBindings();     // the input field's key events and clipboard
}

int UITest::s_UIShader = 0;

void UITest::TearDownTestSuite()
{
    // The stencil variants and the default material go with the suite's shader.
    using OrreryEngine::UI::StencilMaterial;
    if (corvid::List<StencilMaterial::MatEntry*>* entries = StencilMaterial::s_Entries)
    {
        // The entries are the way to the native materials, so those are destroyed before the list
        // is cleared.
        for (int32_t i = 0; i < entries->Count(); ++i)
            if (Object* native = Scripting::GetCachedPtrFromScriptingWrapper(
                    reinterpret_cast<ScriptingObjectPtr>((*entries)[i]->stencilVariant)))
                DestroySingleObject(native);
        entries->Clear();
    }
    auto* material = reinterpret_cast<ScriptingObjectPtr>(OrreryEngine::UI::Graphic::s_DefaultMaterialCache);
    if (Object* native = material ? Scripting::GetCachedPtrFromScriptingWrapper(material) : nullptr)
        DestroySingleObject(native);
    // Emptied so that the next suite does not pick up a wrapper whose native material is gone.
    OrreryEngine::UI::Graphic::s_DefaultMaterialCache = nullptr;
    if (Object* shader = Object::IDToPointer(s_UIShader))
        DestroySingleObject(shader);
    auto* mesh = reinterpret_cast<ScriptingObjectPtr>(OrreryEngine::UI::Graphic::s_SharedWorkerMesh);
    if (Object* native = mesh ? Scripting::GetCachedPtrFromScriptingWrapper(mesh) : nullptr)
        DestroySingleObject(native);
    OrreryEngine::UI::Graphic::s_SharedWorkerMesh = nullptr;
    // Script records made when scripts add behaviours live for the run otherwise.
    MonoScriptManager::Scripts& runtimeScripts = GetScriptingManager().GetScriptManager().GetRuntimeScripts();
    for (const PPtr<MonoScript>& script : runtimeScripts)
        if (MonoScript* live = dynamic_pptr_cast<MonoScript*>(Object::IDToPointer(script.GetInstanceID())))
            DestroySingleObject(live);
    runtimeScripts.clear();
    // The scripts' objects with engine records (the groups' offsets) free them when finalized.
    corvid::heap::Collect();
    corvid::heap::RunFinalizers();
}

void UITest::SetUp()
{
    ScriptingLogFixture::SetUp();
    Seen().clear();
}

GameObject* UITest::MakeRect(const char* name, GameObject* parent, const Vector2f& size, const char* component)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    m_Made.push_back(go->GetInstanceID());
    UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
    if (parent != nullptr)
        rect->SetParent(parent->QueryComponent<Transform>());
    // With the pivot at the lower left corner, a size of (10, 10) covers 0 to 10 on both local
    // axes instead of -5 to 5.
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(size);
    // Added last, so the component arrives on a rect that already has its parent, pivot and size.
    if (component != nullptr)
        AddComponent(*go, component);
    return go;
}

corvid::Object* UITest::AddBehaviour(GameObject& gameObject, const char* assembly, const char* nameSpace,
                                     const char* className)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    // The class is set before the behaviour is attached and awakened. The caller gets the script
    // wrapper, not the native behaviour.
    behaviour->SetClass(scripting_class_from_fullname(assembly, nameSpace, className));
    gameObject.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return reinterpret_cast<corvid::Object*>(Scripting::ScriptingWrapperFor(behaviour));
}

std::string UITest::Message(const std::function<void()>& body)
{
    std::string message;
    // Raised runs the body, returns the exception's class name, empty when nothing was thrown, and
    // fills in the text. The joined form is what tests compare, such as "ArgumentException: The
    // index 4 is outside the vertex streams of 4 vertices."
    const std::string raised = Raised(body, &message);
    return raised.empty() ? "" : raised + ": " + message;
}
} // namespace ui_test_support
