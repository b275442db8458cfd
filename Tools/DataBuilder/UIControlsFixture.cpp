#include "Tools/DataBuilder/UIControlsFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/PointerInputModules.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/UIAssembly.h"
#include "Tools/DataBuilder/BuiltinFont.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstring>

const char* const kUIControlsNames[kUIControlsCount] = {"Button",     "Toggle On", "Toggle Off", "Slider",
                                                        "InputField", "Dropdown",  "Scroll View"};

namespace ui_controls_fixture_detail
{
namespace oe = OrreryEngine;
const char* const kUI = "OrreryEngine.UI";
const char* const kEvents = "OrreryEngine.EventSystems";

struct ScriptName
{
    const char* nameSpace;
    const char* name;
};
// Every class the factory and the fixture put on the controls' objects.
const ScriptName kScripts[] = {{kUI, "Image"},
                               {kUI, "Text"},
                               {kUI, "Button"},
                               {kUI, "Toggle"},
                               {kUI, "ToggleGroup"},
                               {kUI, "Slider"},
                               {kUI, "Scrollbar"},
                               {kUI, "ScrollRect"},
                               {kUI, "Mask"},
                               {kUI, "RectMask2D"},
                               {kUI, "InputField"},
                               {kUI, "Dropdown"},
                               {kUI, "GraphicRaycaster"},
                               {kEvents, "EventSystem"},
                               {kEvents, "StandaloneInputModule"}};

struct FormerKey
{
    const char* className;
    const char* field;
    const char* former;
};
const FormerKey kFormerKeys[] = {{"StandaloneInputModule", "m_ForceModuleActive", "m_AllowActivationOnMobileDevice"},
                                 {"Button", "m_OnClick", "onClick"},
                                 {"Toggle", "m_IsOn", "m_IsActive"},
                                 {"GraphicRaycaster", "m_IgnoreReversedGraphics", "ignoreReversedGraphics"}};

void RenameToFormerKeys(TypeTree& tree, const Object& object)
{
    const MonoBehaviour* behaviour = dynamic_cast<const MonoBehaviour*>(&object);
    if (behaviour == nullptr)
        return;
    const core::string className = behaviour->GetScriptClassName();
    for (const FormerKey& key : kFormerKeys)
    {
        if (className != key.className)
            continue;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            if (child.Name() == key.field)
                tree.AssignNameString(child, key.former);
    }
}

GameObject* Native(oe::GameObject* managed)
{
    Object* native = managed != nullptr
                         ? Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(managed))
                         : nullptr;
    return dynamic_cast<GameObject*>(native);
}

template <class T> T* Script(MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? reinterpret_cast<T*>(behaviour->GetInstance()) : nullptr;
}

template <class T> T* ScriptOn(GameObject& go, const char* className)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == className)
                return Script<T>(behaviour);
    return nullptr;
}

MonoBehaviour* AddScript(GameObject& go, const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = scripting_class_from_fullname(kUIScriptAssembly, nameSpace, className);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(klass);
    go.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

void Place(GameObject& go, GameObject& parent, UIControlsFixtureControl control)
{
    go.SetName(kUIControlsNames[control]);
    UI::RectTransform* rect = go.QueryComponent<UI::RectTransform>();
    rect->SetParent(parent.QueryComponent<Transform>());
    rect->SetAnchoredPosition(Vector2f(kUIControlsCentres[control][0], kUIControlsCentres[control][1]));
}

// A persistent call of the listener's method; EventDefined passes the event's value.
void Listen(oe::Events::OrreryEventBase* event, corvid::Object* listener, const char* method,
            oe::Events::PersistentListenerMode mode)
{
    auto* call = static_cast<oe::Events::PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::Events::PersistentCall>::Get())));
    call->Construct();
    call->m_Target = reinterpret_cast<oe::Object*>(listener);
    call->m_MethodName = corvid::NewString(method);
    call->m_Mode = mode;
    event->m_PersistentCalls->m_Calls->Add(call);
}

// Texts whose default font the build could not find get the player's built-in
// font: a stand-in object written as a reference into the built-in resources.
void GiveTextsFont(GameObject& go, oe::Font* font)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == "Text")
                if (auto* text = Script<oe::UI::Text>(behaviour);
                    text != nullptr && text->m_FontData != nullptr && text->m_FontData->m_Font == nullptr)
                    text->m_FontData->m_Font = font;
    Transform* transform = go.QueryComponent<Transform>();
    for (int c = 0; c < transform->GetChildrenCount(); ++c)
        GiveTextsFont(transform->GetChild(c).GetGameObject(), font);
}

// The order behaviours are written in: a stored reference to a behaviour finds
// its script instance only when that behaviour was read first, so graphics and
// groups come before the controls that name them, scrollbars before scroll views.
int WriteRank(const core::string& className)
{
    static const char* const kLast[] = {"ScrollRect", "InputField", "Dropdown"};
    static const char* const kMiddle[] = {"Button", "Toggle", "Slider", "Scrollbar"};
    for (const char* name : kLast)
        if (className == name)
            return 2;
    for (const char* name : kMiddle)
        if (className == name)
            return 1;
    return 0;
}

void Collect(GameObject& go, std::vector<GameObject*>& objects)
{
    objects.push_back(&go);
    Transform* transform = go.QueryComponent<Transform>();
    for (int c = 0; c < transform->GetChildrenCount(); ++c)
        Collect(transform->GetChild(c).GetGameObject(), objects);
}

bool AddHierarchies(SerializedFileWriter& level, const std::vector<GameObject*>& roots,
                    const std::vector<MonoScript*>& scripts, const std::vector<int>& scriptTypes, int listenerScript,
                    int64_t& id)
{
    std::vector<GameObject*> objects;
    for (GameObject* root : roots)
        Collect(*root, objects);
    std::vector<MonoBehaviour*> behaviours[3];
    bool ok = true;
    for (GameObject* go : objects)
    {
        ok = ok && level.AddObject(id++, *go);
        for (int i = 0; ok && i < go->GetComponentCount(); ++i)
        {
            Orrery::Component* component = go->GetComponentPtrAtIndex(i);
            if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(component))
                behaviours[WriteRank(behaviour->GetScriptClassName())].push_back(behaviour);
            else
                ok = level.AddObject(id++, *component);
        }
    }
    for (const std::vector<MonoBehaviour*>& rank : behaviours)
        for (MonoBehaviour* behaviour : rank)
        {
            if (!ok)
                return false;
            const core::string className = behaviour->GetScriptClassName();
            int found = -1;
            for (size_t s = 0; s < scripts.size() && found < 0; ++s)
                if (scripts[s]->GetScriptClassName() == className &&
                    (int(s) == listenerScript || scripts[s]->GetAssemblyName() == kUIScriptAssembly))
                    found = int(s);
            if (found < 0)
            {
                ErrorStringMsg("The controls fixture's %s carries a %s, which has no script record",
                               behaviour->GetGameObject().GetName(), className.c_str());
                return false;
            }
            behaviour->SetScriptReferenceForBuild(PPtr<MonoScript>(scripts[size_t(found)]));
            ok = level.AddObject(id++, *behaviour, scriptTypes[size_t(found)]);
        }
    return ok;
}
} // namespace ui_controls_fixture_detail

void AppendUIControlsScripts(std::vector<MonoScript*>& scripts)
{
    using namespace ui_controls_fixture_detail;
    for (const ScriptName& name : kScripts)
    {
        MonoScript* script = Object::Produce<MonoScript>();
        script->Init(core::string(name.name), core::string(name.nameSpace), core::string(kUIScriptAssembly), 0);
        script->SetName(name.name);
        scripts.push_back(script);
    }
}

namespace ui_controls_fixture_detail
{
bool MakeControls(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                  int scriptsFile, int64_t firstScriptLocalID, bool typeTrees, int64_t& id,
                  std::vector<GameObject*>& made, Object*& builtinFont)
{
    using oe::UI::DefaultControls;
    if (scripting_class_from_fullname(kUIScriptAssembly, kUI, "Button") == nullptr)
    {
        ErrorStringMsg("The controls fixture needs the managed runtime with the UI assembly %s", kUIScriptAssembly);
        return false;
    }
    if (listenerScript < 0 || size_t(listenerScript) >= scripts.size())
    {
        ErrorStringMsg("The controls fixture's listener names script %d, which is not in the build", listenerScript);
        return false;
    }
    GameObject* canvasObject = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
    GameObject* systemObject = CreateGameObject("EventSystem", "Transform", nullptr);
    GameObject* listenerObject = CreateGameObject("Controls Listener", "Transform", nullptr);
    for (GameObject* go : {canvasObject, systemObject, listenerObject})
        if (go != nullptr)
            made.push_back(go);
    if (canvasObject == nullptr || systemObject == nullptr || listenerObject == nullptr)
        return false;
    canvasObject->QueryComponent<UI::Canvas>()->SetRenderMode(0); // over the screen
    MonoBehaviour* raycaster = AddScript(*canvasObject, kUI, "GraphicRaycaster");
    MonoBehaviour* system = AddScript(*systemObject, kEvents, "EventSystem");
    MonoBehaviour* module = AddScript(*systemObject, kEvents, "StandaloneInputModule");
    MonoBehaviour* listener = Object::Produce<MonoBehaviour>();
    listenerObject->AddComponentInternal(listener);
    listener->SetScript(PPtr<MonoScript>(scripts[size_t(listenerScript)]));
    if (raycaster == nullptr || system == nullptr || module == nullptr || !listener->IsInstanceAlive())
    {
        ErrorStringMsg("The controls fixture could not make its raycaster, event system, input module or listener");
        return false;
    }
    // Stored under its former key: a player reads it back only through that name.
    Script<oe::EventSystems::StandaloneInputModule>(module)->m_ForceModuleActive = true;
    corvid::Object* listenerInstance = reinterpret_cast<corvid::Object*>(listener->GetInstance());

    DefaultControls::Resources sprites;
    using Mode = oe::Events::PersistentListenerMode;
    GameObject* button = Native(DefaultControls::CreateButton(sprites));
    GameObject* slider = Native(DefaultControls::CreateSlider(sprites));
    GameObject* field = Native(DefaultControls::CreateInputField(sprites));
    GameObject* dropdown = Native(DefaultControls::CreateDropdown(sprites));
    GameObject* scrollView = Native(DefaultControls::CreateScrollView(sprites));
    GameObject* toggleOn = Native(DefaultControls::CreateToggle(sprites));
    GameObject* toggleOff = Native(DefaultControls::CreateToggle(sprites));
    GameObject* groupObject = CreateGameObject("Toggle Group", "RectTransform", nullptr);
    for (GameObject* go : {button, slider, field, dropdown, scrollView, toggleOn, toggleOff, groupObject})
        if (go == nullptr)
        {
            ErrorStringMsg("The controls fixture's factory made no control");
            return false;
        }
    groupObject->QueryComponent<UI::RectTransform>()->SetParent(canvasObject->QueryComponent<Transform>());
    Place(*button, *canvasObject, kUIControlsButton);
    Place(*slider, *canvasObject, kUIControlsSlider);
    Place(*field, *canvasObject, kUIControlsInputField);
    Place(*dropdown, *canvasObject, kUIControlsDropdown);
    Place(*scrollView, *canvasObject, kUIControlsScrollView);
    Place(*toggleOn, *groupObject, kUIControlsToggleOn);
    Place(*toggleOff, *groupObject, kUIControlsToggleOff);

    MonoBehaviour* group = AddScript(*groupObject, kUI, "ToggleGroup");
    auto* first = ScriptOn<oe::UI::Toggle>(*toggleOn, "Toggle");
    auto* second = ScriptOn<oe::UI::Toggle>(*toggleOff, "Toggle");
    auto* click = ScriptOn<oe::UI::Button>(*button, "Button");
    auto* value = ScriptOn<oe::UI::Slider>(*slider, "Slider");
    auto* edit = ScriptOn<oe::UI::InputField>(*field, "InputField");
    if (group == nullptr || first == nullptr || second == nullptr || click == nullptr || value == nullptr ||
        edit == nullptr)
    {
        ErrorStringMsg("The controls fixture's controls lack their scripts");
        return false;
    }
    first->m_IsOn = true; // stored under its former key too
    second->m_IsOn = false;
    first->m_Group = second->m_Group = Script<oe::UI::ToggleGroup>(group);
    Listen(click->m_OnClick, listenerInstance, "Clicked", Mode::Void);
    Listen(value->m_OnValueChanged, listenerInstance, "SliderMoved", Mode::EventDefined);
    Listen(edit->m_OnEndEdit, listenerInstance, "EditEnded", Mode::EventDefined);
    Listen(first->m_OnValueChanged, listenerInstance, "ToggleChanged", Mode::EventDefined);

    std::vector<int> scriptTypes;
    for (size_t i = 0; i < scripts.size(); ++i)
    {
        level.MapExternalObject(scripts[i]->GetInstanceID(), scriptsFile, firstScriptLocalID + int64_t(i));
        scriptTypes.push_back(typeTrees ? level.AddScriptType(scriptsFile, firstScriptLocalID + int64_t(i)) : -1);
    }
    if (typeTrees)
        level.SetTreeEdit(&RenameToFormerKeys);
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    builtinFont = font;
    level.MapExternalObject(font->GetInstanceID(), level.AddExternal(BuiltinResourceManager::kResourcePath),
                            kBuiltinFontFileID);
    GiveTextsFont(*canvasObject, reinterpret_cast<oe::Font*>(Scripting::ScriptingWrapperFor(font)));
    return AddHierarchies(level, {listenerObject, systemObject, canvasObject}, scripts, scriptTypes, listenerScript,
                          id);
}
} // namespace ui_controls_fixture_detail

bool AddUIControlsFixture(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                          int scriptsFile, int64_t firstScriptLocalID, bool typeTrees, int64_t& id,
                          std::vector<GameObject*>& made, std::vector<Object*>& madeAssets)
{
    // The factory and the controls are script code: what they raise is reported here.
    Object* builtinFont = nullptr;
    bool ok = false;
    try
    {
        ok = ui_controls_fixture_detail::MakeControls(level, scripts, listenerScript, scriptsFile, firstScriptLocalID,
                                                      typeTrees, id, made, builtinFont);
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        ErrorStringMsg("The controls fixture could not be made: %s: %s", exception->klass->name,
                       corvid::ToUTF8(exception->message).c_str());
    }
    // Only its id is written: the texts' references resolve in the player.
    if (builtinFont != nullptr)
        madeAssets.push_back(builtinFont);
    return ok;
}
