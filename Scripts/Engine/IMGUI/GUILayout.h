#pragma once
// Automatic layout: one tree per behaviour (by instance id) and per window (by
// window id) kept from event to event, recorded in the layout event and walked
// again, in the same call order, by every later event of the pass; and the
// front end scripts call:
//
//   GUILayout::BeginHorizontal(nullptr);
//   GUILayout::DoLabel(GUIContent::Temp(text), style, nullptr);      // (0, 0, 1, 1) while recording
//   if (GUILayout::DoButton(content, style, nullptr)) ...
//   GUILayout::EndHorizontal();
//
// Main thread only, inside a GUI pass.
#include "Scripts/Engine/Core/CoreUtilities.h"
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"

namespace OrreryEngine
{
class LayoutCache : public corvid::Object
{
public:
    GUILayoutGroup* topLevel = nullptr;
    GenericStack* layoutGroups = nullptr;
    GUILayoutGroup* windows = nullptr;

    static LayoutCache* New();
    void Construct();
};

class GUILayoutUtility : public corvid::Object
{
public:
    static inline corvid::Dictionary<int32_t, LayoutCache*>* s_StoredLayouts = nullptr;
    static inline corvid::Dictionary<int32_t, LayoutCache*>* s_StoredWindows = nullptr;
    static inline LayoutCache* current = nullptr;
    static constexpr Rect kDummyRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);

    static void StaticConstructor();
    static LayoutCache* SelectIDList(int32_t instanceID, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
    static void Layout();
    static void LayoutFromEditorWindow();
    static void LayoutFreeGroup(GUILayoutGroup* toplevel);
    static void LayoutSingleGroup(GUILayoutGroup* i);
    // A group of `type` (GUILayoutGroup or a class derived from it) in the layout event.
    static GUILayoutGroup* BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options, corvid::ReflectionType* type);
    // A new instance through the type's parameterless constructor; ArgumentException
    // for a type not derived from GUILayoutGroup.
    static GUILayoutGroup* CreateGUILayoutGroupInstanceOfType(corvid::ReflectionType* type);
    static void EndLayoutGroup();
    static Rect GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static Rect DoGetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static GUIStyle* get_spaceStyle();
    // Drops the layout cache of a destroyed behaviour (its instance id never returns).
    static void ForgetLayout(int32_t instanceID);
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect rect);
    // The screen in GUI points; tests may replace it.
    using ScreenSize = Vector2 (*)();
    static inline ScreenSize s_ScreenSize = nullptr;
};

class GUILayout : public corvid::Object
{
public:
    static void Label(corvid::String* text, GUILayoutOptions* options);
    static void DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static bool Button(corvid::String* text, GUILayoutOptions* options);
    static bool DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static float HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options);
    static float DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                                    GUILayoutOptions* options);
    static void BeginHorizontal(GUILayoutOptions* options);
    static void BeginHorizontalStyled(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static void EndHorizontal() { GUILayoutUtility::EndLayoutGroup(); }
    static void BeginVertical(GUILayoutOptions* options);
    static void BeginVerticalStyled(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static void EndVertical() { GUILayoutUtility::EndLayoutGroup(); }
    static GUILayoutOption* Width(float width);
    static GUILayoutOption* Height(float height);

private:
    static void BeginGroup(GUIContent* content, GUIStyle* style, GUILayoutOptions* options, bool vertical);
};

bool RegisterLayoutClasses(corvid::Image* image);
} // namespace OrreryEngine
