/*
 * Hooks the UI system's classes into the managed runtime as one script assembly.
 * RegisterUIScriptAssembly hands corvid::AddAssembly the assembly's name and a callback; the
 * callback, PopulateUI, gets the image and runs the class registrations on it one after another. A
 * function-local flag is the state kept between calls, so a repeat call after a success adds
 * nothing.
 */
#include "Scripts/UI/UIAssembly.h"

#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/EventTrigger.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Fitters.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/IndexedSet.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/LayoutGroup.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/MeshEffects.h"
#include "Scripts/UI/PointerInputModules.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/ScrollRect.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/Scrollbar.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/Dropdown.h"
#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Tweens.h"
#include "Scripts/UI/UIBehaviour.h"
#include "Scripts/UI/VertexHelper.h"
#include "corvid/ClassBuilder.h"

const char* const kUIScriptAssembly = "OrreryEngine.UI.dll";

namespace ui_assembly_detail
{
// Base classes and shared helpers go in before the classes that use them, so a new registration
// belongs below the ones its parent, interfaces and field types come from. The results of the
// calls are not looked at here: a failed one does not stop those after it.
void PopulateUI(corvid::Image* image)
{
    // Each registration logs what it refuses; the later ones build on the earlier.
    OrreryEngine::UI::Collections::RegisterIndexedSet(image);
    OrreryEngine::UI::RegisterPools(image);
    OrreryEngine::EventSystems::RegisterUIBehaviour(image);
    OrreryEngine::UI::RegisterCanvasUpdateRegistry(image);
    OrreryEngine::UI::RegisterVertexHelper(image);
    OrreryEngine::UI::RegisterLayout(image);
    OrreryEngine::UI::RegisterLayoutGroups(image);
    OrreryEngine::UI::RegisterFitters(image);
    OrreryEngine::UI::CoroutineTween::RegisterTweens(image);
    OrreryEngine::UI::RegisterGraphic(image);
    OrreryEngine::UI::RegisterMasking(image);
    OrreryEngine::UI::RegisterImages(image);
    OrreryEngine::UI::RegisterText(image);
    OrreryEngine::UI::RegisterMeshEffects(image);
    OrreryEngine::UI::RegisterCanvasScaler(image);
    OrreryEngine::EventSystems::RegisterEventData(image);
    OrreryEngine::EventSystems::RegisterExecuteEvents(image);
    OrreryEngine::EventSystems::RegisterRaycasters(image);
    OrreryEngine::EventSystems::RegisterEventSystem(image);
    OrreryEngine::EventSystems::RegisterInputModules(image);
    OrreryEngine::EventSystems::RegisterPointerInputModules(image);
    OrreryEngine::UI::RegisterSelectables(image);
    OrreryEngine::EventSystems::RegisterEventTrigger(image);
    OrreryEngine::UI::RegisterToggles(image);
    OrreryEngine::UI::RegisterScrollbars(image);
    OrreryEngine::UI::RegisterSliders(image);
    OrreryEngine::UI::RegisterScrollRects(image);
    OrreryEngine::UI::RegisterDropdowns(image);
    OrreryEngine::UI::RegisterInputField(image);
    OrreryEngine::UI::RegisterDefaultControls(image);
}
} // namespace ui_assembly_detail

bool RegisterUIScriptAssembly()
{
    // Set from AddAssembly's result and not simply to true: after a failure it stays false and the
    // next call tries again, after a success the test below skips AddAssembly. There is no lock
    // around it, which fits the main-thread rule in the header.
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered = corvid::AddAssembly(kUIScriptAssembly, &ui_assembly_detail::PopulateUI);
    return s_Registered;
}
