/*
 * Builds two UI fixtures in memory, one of interactive controls and one of drawn graphics, and
 * writes each into a serialized level. AppendUIControlsScripts has to fill the script list first,
 * because a behaviour can only be written when its class has a record there, and a record's place
 * in the list decides its id in the scripts file. Each public Add function runs its Make function
 * inside MadeReporting, which turns script exceptions into a logged failure. Both end in
 * WriteFixture, which maps outside references, fills in fonts and writes the hierarchies. The
 * running `id` and the lists of made objects are shared with the caller throughout and keep their
 * progress on failure.
 */
#include "Tools/DataBuilder/UIControlsFixture.h"

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/LayoutGroup.h"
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

// Indexed by UIControlsFixtureControl, as Place does, so the order here has to follow that enum
// and the rows of kUIControlsCentres.
const char* const kUIControlsNames[kUIControlsCount] = {"Button",     "Toggle On", "Toggle Off", "Slider",
                                                        "InputField", "Dropdown",  "Scroll View"};
// Indexed by UIGraphicsFixtureElement together with the centre, size and colour tables. A new
// element needs its entry at the same index in each of them.
const char* const kUIGraphicsNames[kUIGraphicsCount] = {"Text", "Mask", "Masked", "Group", "Filled"};
const char* const kUIGraphicsLabel = "Glyphs";

namespace ui_controls_fixture_detail
{
namespace oe = OrreryEngine;
const char* const kUI = "OrreryEngine.UI";
const char* const kEvents = "OrreryEngine.EventSystems";

// A script class by namespace and name. The assembly is not stored because the records are all
// made for kUIScriptAssembly.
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
                               {kEvents, "StandaloneInputModule"},
                               {kUI, "HorizontalLayoutGroup"}};

// One serialized field and the older name it is to be written under. The class name is matched
// without its namespace.
struct FormerKey
{
    const char* className;
    const char* field;
    const char* former;
};
// With type trees on, a Toggle's m_IsOn is stored as m_IsActive, for example, so loading the level
// exercises the reader's handling of renamed fields. The other fields of these classes keep their
// current names.
const FormerKey kFormerKeys[] = {{"StandaloneInputModule", "m_ForceModuleActive", "m_AllowActivationOnMobileDevice"},
                                 {"Button", "m_OnClick", "onClick"},
                                 {"Toggle", "m_IsOn", "m_IsActive"},
                                 {"GraphicRaycaster", "m_IgnoreReversedGraphics", "ignoreReversedGraphics"}};

// Registered by MakeControls as the level's tree edit. It changes names in the type tree and
// leaves the object's values alone, so the layout of the data stays as it was.
void RenameToFormerKeys(TypeTree& tree, const Object& object)
{
    const MonoBehaviour* behaviour = dynamic_cast<const MonoBehaviour*>(&object);
    // Objects that are not behaviours have no script fields to rename.
    if (behaviour == nullptr)
        return;
    const core::string className = behaviour->GetScriptClassName();
    for (const FormerKey& key : kFormerKeys)
    {
        // The search goes on after a match, so a class may have several entries in kFormerKeys.
        if (className != key.className)
            continue;
        // Only the direct children of the root are compared, so a nested field that happens to
        // share the name is left as it is.
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
            if (child.Name() == key.field)
                tree.AssignNameString(child, key.former);
    }
}

// Goes from the managed wrapper returned by the controls factory to the engine object behind it. A
// null wrapper gives null, and so does a native object that is not a GameObject, which lets
// callers test the result once.
GameObject* Native(oe::GameObject* managed)
{
    Object* native = managed != nullptr
                         ? Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(managed))
                         : nullptr;
    return dynamic_cast<GameObject*>(native);
}

// The cast is unchecked: the caller has to know that the behaviour's class really is T. ScriptOn
// gets that assurance by comparing the class name first.
template <class T> T* Script(MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? reinterpret_cast<T*>(behaviour->GetInstance()) : nullptr;
}

// Looks at the object's own components, not its children, and returns the first whose class name
// matches. `className` and T have to name the same class, since nothing else ties them together.
template <class T> T* ScriptOn(GameObject& go, const char* className)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == className)
                return Script<T>(behaviour);
    return nullptr;
}

// Binds the behaviour straight to its class, without a MonoScript; AddHierarchies sets the script
// reference just before writing. The class is looked up before anything is produced, so an unknown
// name returns null and leaves the object unchanged.
MonoBehaviour* AddScript(GameObject& go, const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = scripting_class_from_fullname(kUIScriptAssembly, nameSpace, className);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(klass);
    // The behaviour joins its object before it is woken, so code run by the awake call can already
    // reach the GameObject.
    go.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

// Both objects are dereferenced unchecked: `go` must have a RectTransform and `parent` some
// Transform. The position is relative to the parent, and the rect is returned so that callers can
// chain a size onto it.
UI::RectTransform* PlaceAt(GameObject& go, GameObject& parent, const char* name, float x, float y)
{
    go.SetName(name);
    UI::RectTransform* rect = go.QueryComponent<UI::RectTransform>();
    rect->SetParent(parent.QueryComponent<Transform>());
    rect->SetAnchoredPosition(Vector2f(x, y));
    return rect;
}

void Place(GameObject& go, GameObject& parent, UIControlsFixtureControl control)
{
    PlaceAt(go, parent, kUIControlsNames[control], kUIControlsCentres[control][0], kUIControlsCentres[control][1]);
}

// A persistent call of the listener's method; EventDefined passes the event's value.
void Listen(oe::Events::OrreryEventBase* event, corvid::Object* listener, const char* method,
            oe::Events::PersistentListenerMode mode)
{
    // The call object is allocated through the runtime and then constructed by hand, so Construct
    // has to run before the fields are set or its defaults could overwrite them.
    auto* call = static_cast<oe::Events::PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::Events::PersistentCall>::Get())));
    call->Construct();
    call->m_Target = reinterpret_cast<oe::Object*>(listener);
    // The target method is stored as text, so a method renamed in the listener script has to be
    // renamed in the Listen calls too.
    call->m_MethodName = corvid::NewString(method);
    call->m_Mode = mode;
    event->m_PersistentCalls->m_Calls->Add(call);
}

// Texts whose default font the build could not find get the player's built-in
// font: a stand-in object written as a reference into the built-in resources.
void GiveTextsFont(GameObject& go, oe::Font* font)
{
    // Only a missing font is filled in; a text that already has one keeps it. Font data that is
    // itself null is skipped.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == "Text")
                if (auto* text = Script<oe::UI::Text>(behaviour);
                    text != nullptr && text->m_FontData != nullptr && text->m_FontData->m_Font == nullptr)
                    text->m_FontData->m_Font = font;
    Transform* transform = go.QueryComponent<Transform>();
    // Goes down the whole hierarchy, so texts deep inside a control, such as a button's label, are
    // reached from the root.
    for (int c = 0; c < transform->GetChildrenCount(); ++c)
        GiveTextsFont(transform->GetChild(c).GetGameObject(), font);
}

// The order behaviours are written in: a stored reference to a behaviour finds
// its script instance only when that behaviour was read first, so graphics and
// groups come before the controls that name them, scrollbars before scroll views.
int WriteRank(const core::string& className)
{
    // The rank is the index into AddHierarchies' three lists. A ToggleGroup gets 0 and a Toggle 1,
    // so the group is written before the toggles that refer to it; the listener, whose class is in
    // neither list, also gets 0 and precedes the controls whose events target it. A new control
    // that refers to others needs a place here.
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

// Appends parents before their children, siblings in transform order. AddHierarchies hands out ids
// in this order.
void Collect(GameObject& go, std::vector<GameObject*>& objects)
{
    objects.push_back(&go);
    Transform* transform = go.QueryComponent<Transform>();
    for (int c = 0; c < transform->GetChildrenCount(); ++c)
        Collect(transform->GetChild(c).GetGameObject(), objects);
}

// Writes in two passes: first the GameObjects with their native components, then all behaviours by
// rank. With `id` at 10 and two objects that each have a Transform and one script, the objects and
// transforms take 10 to 13 and the scripts 14 and 15. `id` is left at the next free value for the
// caller.
bool AddHierarchies(SerializedFileWriter& level, const std::vector<GameObject*>& roots,
                    const std::vector<MonoScript*>& scripts, const std::vector<int>& scriptTypes, int listenerScript,
                    int64_t& id)
{
    std::vector<GameObject*> objects;
    for (GameObject* root : roots)
        Collect(*root, objects);
    // One list for each value WriteRank can return. Within a list the behaviours keep the
    // hierarchy order.
    std::vector<MonoBehaviour*> behaviours[3];
    bool ok = true;
    for (GameObject* go : objects)
    {
        // Once a write has failed, `ok` short-circuits the rest, so no further object is written
        // and no further id is used.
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
            // The first record with the right class name wins. It must also belong to the UI
            // assembly, so that a project script which is merely called "Button" is not taken for
            // the control; the listener's own record is exempt because it may come from another
            // assembly.
            for (size_t s = 0; s < scripts.size() && found < 0; ++s)
                if (scripts[s]->GetScriptClassName() == className &&
                    (int(s) == listenerScript || scripts[s]->GetAssemblyName() == kUIScriptAssembly))
                    found = int(s);
            // Typically reached when the factory puts a class on a control that kScripts does not
            // list.
            if (found < 0)
            {
                ErrorStringMsg("The UI fixture's %s carries a %s, which has no script record",
                               behaviour->GetGameObject().GetName(), className.c_str());
                return false;
            }
            // The reference has to be in place before AddObject serializes the behaviour.
            // WriteFixture has already mapped the script's instance id to the scripts file.
            behaviour->SetScriptReferenceForBuild(PPtr<MonoScript>(scripts[size_t(found)]));
            ok = level.AddObject(id++, *behaviour, scriptTypes[size_t(found)]);
        }
    return ok;
}
} // namespace ui_controls_fixture_detail

// Appends behind whatever the list already holds, so the indices of earlier scripts, the
// listener's among them, stay valid. The list must not be reordered between the writing of the
// scripts file and the fixture calls, as WriteFixture computes each script's id from its index.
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
// The overlay canvas and the listener's object with its behaviour, both appended
// to `made`; null (logged) without the UI assembly or the listener's script.
GameObject* MakeCanvasAndListener(const std::vector<MonoScript*>& scripts, int listenerScript, const char* listenerName,
                                  std::vector<GameObject*>& made, MonoBehaviour*& listener)
{
    // Looking up one known class tells whether the UI assembly is loaded at all, before any object
    // is made.
    if (scripting_class_from_fullname(kUIScriptAssembly, kUI, "Button") == nullptr)
    {
        ErrorStringMsg("The UI fixture needs the managed runtime with the UI assembly %s", kUIScriptAssembly);
        return nullptr;
    }
    // Valid indices run from 0 to size - 1: with three scripts, 2 is accepted while 3 and -1 are
    // logged and refused.
    if (listenerScript < 0 || size_t(listenerScript) >= scripts.size())
    {
        ErrorStringMsg("The UI fixture's listener names script %d, which is not in the build", listenerScript);
        return nullptr;
    }
    GameObject* canvasObject = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
    GameObject* listenerObject = CreateGameObject(listenerName, "Transform", nullptr);
    // Whatever was created is recorded before the null check, so the caller also gets hold of the
    // half that succeeded when the other is missing.
    for (GameObject* go : {canvasObject, listenerObject})
        if (go != nullptr)
            made.push_back(go);
    if (canvasObject == nullptr || listenerObject == nullptr)
        return nullptr;
    canvasObject->QueryComponent<UI::Canvas>()->SetRenderMode(0); // over the screen
    listener = Object::Produce<MonoBehaviour>();
    listenerObject->AddComponentInternal(listener);
    // The listener goes through its MonoScript instead of AddScript, because its class is known
    // only by its index in the list and need not be in the UI assembly.
    listener->SetScript(PPtr<MonoScript>(scripts[size_t(listenerScript)]));
    // SetScript's outcome is read from the instance. Without a live instance the events would have
    // no target to store.
    if (!listener->IsInstanceAlive())
    {
        ErrorStringMsg("The UI fixture could not make its listener");
        return nullptr;
    }
    return canvasObject;
}

// Maps the scripts, gives the texts the built-in font and writes the hierarchies.
bool WriteFixture(SerializedFileWriter& level, const std::vector<GameObject*>& roots,
                  const std::vector<MonoScript*>& scripts, int listenerScript, int scriptsFile,
                  int64_t firstScriptLocalID, bool typeTrees, int64_t& id, Object*& builtinFont)
{
    std::vector<int> scriptTypes;
    for (size_t i = 0; i < scripts.size(); ++i)
    {
        // Script i has the id firstScriptLocalID + i in the scripts file: with a first id of 100,
        // the third script is 102. The mapping has to precede AddHierarchies, whose behaviours
        // refer to these scripts.
        level.MapExternalObject(scripts[i]->GetInstanceID(), scriptsFile, firstScriptLocalID + int64_t(i));
        // Kept parallel to `scripts`, so the index AddHierarchies finds serves both lists. Without
        // type trees each entry is -1.
        scriptTypes.push_back(typeTrees ? level.AddScriptType(scriptsFile, firstScriptLocalID + int64_t(i)) : -1);
    }
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    // Handed out at once, so that MadeReporting can pass the font on to the caller even if a later
    // step fails or throws.
    builtinFont = font;
    // References to this font are written as the built-in font's id in the external resources
    // file, so the font itself is not added to the level.
    level.MapExternalObject(font->GetInstanceID(), level.AddExternal(BuiltinResourceManager::kResourcePath),
                            kBuiltinFontFileID);
    for (GameObject* root : roots)
        GiveTextsFont(*root, reinterpret_cast<oe::Font*>(Scripting::ScriptingWrapperFor(font)));
    return AddHierarchies(level, roots, scripts, scriptTypes, listenerScript, id);
}

// Makes the scene roots, has the script-side factory build the controls, then parents, wires and
// writes them. Everything has to be set before WriteFixture, which serializes the objects as they
// stand.
bool MakeControls(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                  int scriptsFile, int64_t firstScriptLocalID, bool typeTrees, int64_t& id,
                  std::vector<GameObject*>& made, Object*& builtinFont)
{
    using oe::UI::DefaultControls;
    MonoBehaviour* listener = nullptr;
    GameObject* canvasObject = MakeCanvasAndListener(scripts, listenerScript, "Controls Listener", made, listener);
    GameObject* systemObject = CreateGameObject("EventSystem", "Transform", nullptr);
    if (systemObject != nullptr)
        made.push_back(systemObject);
    if (canvasObject == nullptr || systemObject == nullptr)
        return false;
    MonoBehaviour* raycaster = AddScript(*canvasObject, kUI, "GraphicRaycaster");
    MonoBehaviour* system = AddScript(*systemObject, kEvents, "EventSystem");
    MonoBehaviour* module = AddScript(*systemObject, kEvents, "StandaloneInputModule");
    if (raycaster == nullptr || system == nullptr || module == nullptr)
    {
        ErrorStringMsg("The controls fixture could not make its raycaster, event system or input module");
        return false;
    }
    // Stored under its former key: a player reads it back only through that name.
    Script<oe::EventSystems::StandaloneInputModule>(module)->m_ForceModuleActive = true;
    // Events store managed references, so they need the listener's script instance and not the
    // native behaviour around it.
    corvid::Object* listenerInstance = reinterpret_cast<corvid::Object*>(listener->GetInstance());

    // Left empty, so the factory builds the controls without any sprites from here.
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
    // One check covers the factory's results and the group, so the code below may dereference them
    // all.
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
    // The toggles hang under the group object, so their table positions are relative to it and not
    // directly to the canvas.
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
    // These are plain field writes: no property setter runs, so neither the group nor a change
    // event reacts. The values therefore have to agree with the group by hand, here with exactly
    // one toggle on.
    first->m_IsOn = true; // stored under its former key too
    second->m_IsOn = false;
    first->m_Group = second->m_Group = Script<oe::UI::ToggleGroup>(group);
    // Void calls "Clicked" without an argument, while the EventDefined calls below receive the new
    // value or text. Only the first toggle reports its changes.
    Listen(click->m_OnClick, listenerInstance, "Clicked", Mode::Void);
    Listen(value->m_OnValueChanged, listenerInstance, "SliderMoved", Mode::EventDefined);
    Listen(edit->m_OnEndEdit, listenerInstance, "EditEnded", Mode::EventDefined);
    Listen(first->m_OnValueChanged, listenerInstance, "ToggleChanged", Mode::EventDefined);

    // Set before WriteFixture so that it is in force when the behaviours are written. Without type
    // trees the edit is not registered.
    if (typeTrees)
        level.SetTreeEdit(&RenameToFormerKeys);
    // The controls are not listed as roots: Collect reaches them through the canvas.
    return WriteFixture(level, {&listener->GetGameObject(), systemObject, canvasObject}, scripts, listenerScript,
                        scriptsFile, firstScriptLocalID, typeTrees, id, builtinFont);
}
} // namespace ui_controls_fixture_detail

namespace ui_controls_fixture_detail
{
oe::Color Colour(const float (&rgb)[3])
{
    return oe::Color(rgb[0], rgb[1], rgb[2], 1.0f);
}

// Returns the Image script and hands the object out through `go`. `go` can be set even when the
// result is null, if the object lacks an Image, so callers test the returned image.
oe::UI::Image* MakeImage(GameObject& parent, const char* name, const float (&rgb)[3], GameObject*& go)
{
    go = Native(oe::UI::DefaultControls::CreateImage(oe::UI::DefaultControls::Resources()));
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<UI::RectTransform>()->SetParent(parent.QueryComponent<Transform>());
    go->SetName(name);
    auto* image = ScriptOn<oe::UI::Image>(*go, "Image");
    if (image != nullptr)
        image->m_Color = Colour(rgb);
    return image;
}

// An element of the graphics fixture at its size and its centre on the canvas,
// under a parent centred at `parentCentre` on the canvas.
oe::UI::Image* MakeElement(GameObject& parent, UIGraphicsFixtureElement element, GameObject*& go,
                           UIGraphicsFixtureElement parentCentre = kUIGraphicsCount)
{
    oe::UI::Image* image = MakeImage(parent, kUIGraphicsNames[element], kUIGraphicsColours[element], go);
    // kUIGraphicsCount is no element, so as the default it marks an element placed directly on the
    // canvas. Otherwise the parent's centre is subtracted: a child centred at (120, 40) in a
    // parent centred at (100, 50) gets the anchored position (20, -10).
    const bool nested = parentCentre != kUIGraphicsCount;
    if (image != nullptr)
        PlaceAt(*go, parent, kUIGraphicsNames[element],
                kUIGraphicsCentres[element][0] - (nested ? kUIGraphicsCentres[parentCentre][0] : 0.0f),
                kUIGraphicsCentres[element][1] - (nested ? kUIGraphicsCentres[parentCentre][1] : 0.0f))
            ->SetSizeDelta(Vector2f(kUIGraphicsSizes[element][0], kUIGraphicsSizes[element][1]));
    return image;
}

// A small white sprite over a small white texture, both stored in the level.
Sprite* MakeWhiteSprite(SerializedFileWriter& level, int64_t& id, std::vector<Object*>& madeAssets)
{
    const int side = 4;
    Texture2D* texture = Object::Produce<Texture2D>();
    Sprite* sprite = Object::Produce<Sprite>();
    // Recorded before the checks, so that both are in the caller's list on every failure path
    // below.
    for (Object* asset : {static_cast<Object*>(texture), static_cast<Object*>(sprite)})
        if (asset != nullptr)
            madeAssets.push_back(asset);
    if (texture == nullptr || sprite == nullptr ||
        !texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
        return nullptr;
    texture->SetName("UIWhite");
    // 4 x 4 gives 16 opaque white texels, which fill level 0, the only level since the texture has
    // no mipmaps.
    std::vector<ColorRGBA32> texels(size_t(side * side), ColorRGBA32(255, 255, 255, 255));
    texture->SetPixels32(0, texels.data(), int(texels.size()));
    sprite->SetName("UIWhite");
    // The sprite's rect and its texture rect both cover the full 4 x 4 texture, so they have to
    // change together with `side`.
    sprite->SetRect(Rectf(0.0f, 0.0f, float(side), float(side)));
    sprite->GetWritableRenderData().texture = texture;
    sprite->GetWritableRenderData().textureRect = Rectf(0.0f, 0.0f, float(side), float(side));
    // The texture takes the lower id and the sprite the next: starting at 5 they get 5 and 6, and
    // the hierarchies continue from 7. If the texture fails, the sprite is not attempted.
    if (!level.AddObject(id++, *texture) || !level.AddObject(id++, *sprite))
        return nullptr;
    return sprite;
}

// Unlike MakeControls, it also stores assets of its own in the level, ahead of the hierarchies.
bool MakeGraphics(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                  int scriptsFile, int64_t firstScriptLocalID, int64_t& id, std::vector<GameObject*>& made,
                  std::vector<Object*>& madeAssets, Object*& builtinFont)
{
    using oe::UI::DefaultControls;
    MonoBehaviour* listener = nullptr;
    GameObject* canvas = MakeCanvasAndListener(scripts, listenerScript, "Graphics Listener", made, listener);
    if (canvas == nullptr)
        return false;
    GameObject* text = Native(DefaultControls::CreateText(DefaultControls::Resources()));
    auto* label = text != nullptr ? ScriptOn<oe::UI::Text>(*text, "Text") : nullptr;
    GameObject *mask = nullptr, *masked = nullptr, *filled = nullptr, *cells[kUIGraphicsGroupChildren] = {};
    oe::UI::Image* maskImage = MakeElement(*canvas, kUIGraphicsMask, mask);
    // The child is made under the mask object but has its centre given on the canvas, so the mask
    // is passed as the parent centre to be subtracted.
    oe::UI::Image* maskedImage =
        maskImage != nullptr ? MakeElement(*mask, kUIGraphicsMaskedChild, masked, kUIGraphicsMask) : nullptr;
    oe::UI::Image* fill = MakeElement(*canvas, kUIGraphicsFilled, filled);
    GameObject* group = CreateGameObject(kUIGraphicsNames[kUIGraphicsGroup], "RectTransform", nullptr);
    MonoBehaviour* layout = group != nullptr ? AddScript(*group, kUI, "HorizontalLayoutGroup") : nullptr;
    MonoBehaviour* maskScript = AddScript(*mask, kUI, "Mask");
    bool ok =
        label != nullptr && maskedImage != nullptr && fill != nullptr && layout != nullptr && maskScript != nullptr;
    // Stops at the first cell that fails. The cells get a colour but no position, as arranging
    // them is the layout group's job.
    for (int c = 0; ok && c < kUIGraphicsGroupChildren; ++c)
    {
        const core::string name = Format("Cell %d", c);
        ok = MakeImage(*group, name.c_str(), kUIGraphicsGroupColours[c], cells[c]) != nullptr;
    }
    // Made last because it is the first step that writes to the level and uses ids; a failure in
    // the objects above leaves both untouched.
    Sprite* white = ok ? MakeWhiteSprite(level, id, madeAssets) : nullptr;
    if (!ok || white == nullptr)
    {
        ErrorStringMsg("The graphics fixture could not make its text, images, mask, group or sprite");
        return false;
    }
    PlaceAt(*text, *canvas, kUIGraphicsNames[kUIGraphicsText], kUIGraphicsCentres[kUIGraphicsText][0],
            kUIGraphicsCentres[kUIGraphicsText][1])
        ->SetSizeDelta(Vector2f(kUIGraphicsSizes[kUIGraphicsText][0], kUIGraphicsSizes[kUIGraphicsText][1]));
    label->m_Text = corvid::NewString(kUIGraphicsLabel);
    label->m_Color = Colour(kUIGraphicsColours[kUIGraphicsText]);
    // Only the size is set here. If the text has no font yet, GiveTextsFont supplies it during
    // WriteFixture.
    label->m_FontData->m_FontSize = 60;
    PlaceAt(*group, *canvas, kUIGraphicsNames[kUIGraphicsGroup], kUIGraphicsCentres[kUIGraphicsGroup][0],
            kUIGraphicsCentres[kUIGraphicsGroup][1])
        ->SetSizeDelta(Vector2f(kUIGraphicsSizes[kUIGraphicsGroup][0], kUIGraphicsSizes[kUIGraphicsGroup][1]));
    Script<oe::UI::HorizontalLayoutGroup>(layout)->m_Spacing = kUIGraphicsGroupSpacing;
    fill->m_Sprite = reinterpret_cast<oe::Sprite*>(Scripting::ScriptingWrapperFor(white));
    fill->m_Type = oe::UI::Image::Filled;
    fill->m_FillMethod = oe::UI::Image::Horizontal;
    fill->m_FillOrigin = 0; // from the left
    // The full amount, so the filled image covers its whole width.
    fill->m_FillAmount = 1.0f;
    // The false switches type trees off, so the scripts get no type entries, and this path
    // registers no renaming edit either.
    return WriteFixture(level, {&listener->GetGameObject(), canvas}, scripts, listenerScript, scriptsFile,
                        firstScriptLocalID, false, id, builtinFont);
}

// The factory and the fixtures' scripts are script code: what they raise is reported here.
template <class Make> bool MadeReporting(const char* fixture, std::vector<Object*>& madeAssets, Make make)
{
    // Declared outside the try block so that a font made before an exception still reaches
    // `madeAssets` below.
    Object* builtinFont = nullptr;
    bool ok = false;
    try
    {
        // If this throws, `ok` stays false and the fixture counts as failed. Only managed
        // exceptions are caught; any other kind passes through to the caller.
        ok = make(builtinFont);
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        ErrorStringMsg("The %s fixture could not be made: %s: %s", fixture, exception->klass->name,
                       corvid::ToUTF8(exception->message).c_str());
    }
    // Only its id is written: the texts' references resolve in the player.
    if (builtinFont != nullptr)
        madeAssets.push_back(builtinFont);
    return ok;
}
} // namespace ui_controls_fixture_detail

// The lambda captures by reference, so `id`, `made` and `madeAssets` are updated directly. On
// false the level may already hold part of the fixture and `id` may have moved on.
bool AddUIControlsFixture(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                          int scriptsFile, int64_t firstScriptLocalID, bool typeTrees, int64_t& id,
                          std::vector<GameObject*>& made, std::vector<Object*>& madeAssets)
{
    return ui_controls_fixture_detail::MadeReporting("controls", madeAssets,
                                                     [&](Object*& builtinFont)
                                                     {
                                                         return ui_controls_fixture_detail::MakeControls(
                                                             level, scripts, listenerScript, scriptsFile,
                                                             firstScriptLocalID, typeTrees, id, made, builtinFont);
                                                     });
}

// Takes no type tree switch, as this fixture is written without them. MakeGraphics gets
// `madeAssets` as well, for the sprite and texture; the font is added by MadeReporting afterwards.
bool AddUIGraphicsFixture(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                          int scriptsFile, int64_t firstScriptLocalID, int64_t& id, std::vector<GameObject*>& made,
                          std::vector<Object*>& madeAssets)
{
    return ui_controls_fixture_detail::MadeReporting("graphics", madeAssets,
                                                     [&](Object*& builtinFont)
                                                     {
                                                         return ui_controls_fixture_detail::MakeGraphics(
                                                             level, scripts, listenerScript, scriptsFile,
                                                             firstScriptLocalID, id, made, madeAssets, builtinFont);
                                                     });
}
