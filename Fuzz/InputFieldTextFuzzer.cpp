// Typed text into an input field: each input picks a content type, a line type,
// a character limit and the editing path (the on-screen keyboard, or the GUI's
// key events where the platform has no keyboard), then feeds a run of UTF-16
// text, key events, text set through the property and long runs of one
// character. Typing must never make the text longer than 16382 characters, nor
// longer than the field's limit, and nothing may crash.
//
//   build/fuzz/Fuzz/InputFieldTextFuzzer -write_input_field_seeds=seeds-if
//   build/fuzz/Fuzz/InputFieldTextFuzzer -max_total_time=60 corpus-if seeds-if
#include "Fuzz/FuzzEngine.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/UIAssembly.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
namespace oe = OrreryEngine;
using oe::UI::InputField;
constexpr int32_t kMaxTextLength = 16382;

// The shell's on-screen keyboard, holding what the input typed.
struct Keyboard
{
    std::string text;
    bool active = false, done = false, canceled = false;
};
Keyboard& TheKeyboard()
{
    static Keyboard s_Keyboard;
    return s_Keyboard;
}

void InstallKeyboard()
{
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.KeyboardCreate = [](unsigned, int, int, int, int, const char* text, const char*)
    {
        TheKeyboard().text = text ? text : "";
        TheKeyboard().active = true;
    };
    shell.KeyboardShow = [] { TheKeyboard().active = true; };
    shell.KeyboardHide = [] { TheKeyboard().active = false; };
    shell.KeyboardSetText = [](const char* text) { TheKeyboard().text = text ? text : ""; };
    shell.KeyboardGetText = [] { return TheKeyboard().text.c_str(); };
    shell.KeyboardIsActive = [] { return TheKeyboard().active ? 1 : 0; };
    shell.KeyboardIsDone = [] { return TheKeyboard().done ? 1 : 0; };
    shell.KeyboardWasCanceled = [] { return TheKeyboard().canceled ? 1 : 0; };
    shell.KeyboardSetInputHidden = [](int) {};
    shell.KeyboardCanGetSelection = [] { return 0; };
    OrreryInstallShellCallbacks(&shell);
}

struct Scene
{
    oe::EventSystems::EventSystem* system = nullptr;
    InputField* field = nullptr;
};
Scene& TheScene()
{
    static Scene s_Scene;
    return s_Scene;
}

corvid::Object* AddScript(GameObject& go, const char* nameSpace, const char* className)
{
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(scripting_class_from_fullname(kUIScriptAssembly, nameSpace, className));
    go.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return reinterpret_cast<corvid::Object*>(behaviour->GetInstance());
}

bool StartScene()
{
    if (!RegisterEngineScriptAssemblies() || !RegisterUIScriptAssembly())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("OrreryEngine.UIModule.dll"),
                            core::string("OrreryEngine.TextRenderingModule.dll"), core::string(kUIScriptAssembly)});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
    RegisterCoreBindings();
    RegisterTransformBindings();
    RegisterValueTypeBindings();
    RegisterInputBindings();
    RegisterIMGUIBindings();
    InstallKeyboard();

    GameObject* systemObject = CreateGameObject("EventSystem", "Transform", nullptr);
    GameObject* canvas = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
    GameObject* fieldObject = CreateGameObject("InputField", "RectTransform", nullptr);
    GameObject* label = CreateGameObject("Text", "RectTransform", "CanvasRenderer", nullptr);
    if (systemObject == nullptr || canvas == nullptr || fieldObject == nullptr || label == nullptr)
        return false;
    fieldObject->QueryComponent<UI::RectTransform>()->SetParent(canvas->QueryComponent<Transform>());
    fieldObject->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(200, 30));
    label->QueryComponent<UI::RectTransform>()->SetParent(fieldObject->QueryComponent<Transform>());
    label->QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(200, 30));
    Scene& scene = TheScene();
    scene.system = static_cast<oe::EventSystems::EventSystem*>(
        AddScript(*systemObject, "OrreryEngine.EventSystems", "EventSystem"));
    auto* text = static_cast<oe::UI::Text*>(AddScript(*label, "OrreryEngine.UI", "Text"));
    scene.field = static_cast<InputField*>(AddScript(*fieldObject, "OrreryEngine.UI", "InputField"));
    if (scene.system == nullptr || text == nullptr || scene.field == nullptr)
        return false;
    // A font with fixed glyphs: the field edits only through a label that can lay text out.
    GetGraphicsCaps().m_MaxTextureSize = 4096;
    static text_rendering_tests::FakeFont s_Font;
    text->set_font(reinterpret_cast<oe::Font*>(Scripting::ScriptingWrapperFor(s_Font.font)));
    text->set_fontSize(16);
    scene.field->set_textComponent(text);
    return true;
}

// Reads the input front to back; past its end every read gives 0.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Unit() { return uint16_t(Byte() | (Byte() << 8)); }
};

std::string Utf8(const std::u16string& units)
{
    corvid::String* text = corvid::NewStringUTF16(units.data(), int32_t(units.size()));
    return corvid::ToUTF8(text).c_str();
}

void QueueKey(int keyCode, uint16_t character, int modifiers)
{
    InputEvent e;
    e.Init(0);
    e.type = 4;
    e.keyCode = keyCode;
    e.character = character;
    e.modifiers = modifiers;
    GetGUIEventManager().QueueEvent(e);
}

int32_t LengthOf(InputField* field)
{
    corvid::String* text = field->get_text();
    return text != nullptr ? text->length : 0;
}

// Typing never grows the text past the cap or the limit; text set through the
// property may be longer than the cap (it is not typed), and typing adds nothing to it.
void Check(InputField* field, int32_t limit, int32_t setLength)
{
    const int32_t length = LengthOf(field);
    if (length > std::max(kMaxTextLength, setLength) || (limit > 0 && length > std::max(limit, setLength)))
    {
        std::fprintf(stderr, "the field holds %d characters (limit %d)\n", int(length), int(limit));
        std::abort();
    }
}

// Keeps the built-in key set small enough to reach editing keys often.
const int kKeys[] = {8, 9, 13, 27, 127, 271, 273, 274, 275, 276, 278, 279, 97, 99, 118, 120, 0};

void RunInput(const uint8_t* data, size_t size)
{
    Scene& scene = TheScene();
    InputField* field = scene.field;
    Reader in{data, size};
    const uint8_t contentType = in.Byte() % 10;
    const uint8_t lineType = in.Byte() % 3;
    const uint8_t limitByte = in.Byte();
    const bool keyboard = (in.Byte() & 1) != 0;
    const int32_t limit = limitByte < 128 ? 0 : int32_t(limitByte - 127) * 64;

    InputField::s_KeyboardSupported = keyboard ? +[] { return true; } : +[] { return false; };
    TheKeyboard() = Keyboard();
    GetGUIEventManager().ClearEvents();
    scene.system->SetSelectedGameObjectDefault(nullptr);
    field->set_text(corvid::NewString(""));
    field->set_contentType(InputField::ContentType(contentType));
    if (contentType == 0)
        field->set_lineType(InputField::LineType(lineType));
    field->set_characterLimit(limit);
    scene.system->SetSelectedGameObjectDefault(field->get_gameObject());
    field->LateUpdate();

    int32_t setLength = 0;
    while (in.More())
    {
        switch (in.Byte() % 5)
        {
        case 0: // typed text: on the keyboard's line, or one key event a character
        {
            std::u16string units(in.Byte() % 32, u'\0');
            for (char16_t& unit : units)
                unit = in.Unit();
            if (keyboard)
                TheKeyboard().text = Utf8(units);
            else
                for (char16_t unit : units)
                    QueueKey(0, unit, 0);
            break;
        }
        case 1: // a key with modifiers (shift, control, alt, command)
        {
            const int key = kKeys[in.Byte() % (sizeof(kKeys) / sizeof(kKeys[0]))];
            QueueKey(key, in.Unit(), in.Byte() & 0x0F);
            break;
        }
        case 2: // the frame: key events delivered, the field's late update
            field->OnUpdateSelected(oe::EventSystems::BaseEventData::New(scene.system));
            field->LateUpdate();
            break;
        case 3: // a long run of one character, to reach the length cap
        {
            const size_t count = size_t(in.Byte()) * 128;
            const char16_t unit = char16_t(in.Unit());
            std::u16string units(count, unit);
            if (keyboard)
                TheKeyboard().text = Utf8(units);
            else
            {
                field->set_text(corvid::NewStringUTF16(units.data(), int32_t(units.size())));
                setLength = LengthOf(field);
            }
            break;
        }
        case 4: // the keyboard closes (done or cancelled), or the field is selected anew
        {
            const uint8_t how = in.Byte() % 3;
            if (how == 0)
                TheKeyboard().done = true;
            else if (how == 1)
                TheKeyboard().canceled = true;
            else
            {
                TheKeyboard() = Keyboard();
                scene.system->SetSelectedGameObjectDefault(nullptr);
                scene.system->SetSelectedGameObjectDefault(field->get_gameObject());
            }
            field->LateUpdate();
            break;
        }
        }
        Check(field, limit, setLength);
    }
    field->OnUpdateSelected(oe::EventSystems::BaseEventData::New(scene.system));
    field->LateUpdate();
    Check(field, limit, setLength);
    // Keyboards and generators the field let go hold native records until they are finalized.
    corvid::heap::Collect();
    corvid::heap::RunFinalizers();
}

bool WriteSeeds(const std::string& folder)
{
    // Header (content type, line type, limit, path), then operations.
    const std::vector<std::vector<uint8_t>> seeds = {
        {0, 0, 0, 1, 0, 5, 'H', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, 2, 4, 0},
        {0, 1, 0, 0, 0, 3, 'a', 0, 0xE9, 0, '1', 0, 2, 1, 1, 0, 0, 0, 2},
        {1, 0, 0, 0, 0, 4, '-', 0, '1', 0, '-', 0, '2', 0, 2},
        {3, 0, 130, 0, 0, 3, 'a', 0, '1', 0, 'b', 0, 2},
        {6, 0, 0, 0, 0, 5, 'j', 0, ' ', 0, 'd', 0, 'o', 0, 'e', 0, 2},
        {5, 0, 0, 1, 0, 4, 'a', 0, '@', 0, 'b', 0, '.', 0, 2, 4, 1},
        {0, 2, 0, 0, 3, 128, 'q', 0, 0, 1, 'r', 0, 2, 3, 128, 'q', 0, 2},
        {0, 0, 0, 1, 3, 200, 'z', 0, 2, 4, 0, 2},
        {7, 0, 0, 0, 0, 2, 0x3D, 0xD8, 0x00, 0xDE, 2, 1, 0, 0, 0, 2},
    };
    bool ok = true;
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const std::string name = "seed-" + std::to_string(i);
        ok = WriteFuzzSeed(folder, name.c_str(), seeds[i].data(), seeds[i].size()) && ok;
    }
    return ok;
}
} // namespace

// The field's text generators, keyboards and events own engine records that only
// their managed wrappers point to, in the collector's heap, which the leak
// checker does not scan: it would count each as a leak.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, "-write_input_field_seeds=", &WriteSeeds);
    if (!StartScene())
    {
        std::fprintf(stderr, "InputFieldTextFuzzer: the UI scene could not be made\n");
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunInput(data, size);
    return 0;
}
