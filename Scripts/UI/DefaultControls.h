#pragma once
// The factory of the standard controls: each as a complete, unparented object
// hierarchy with default sizes, anchors, colours and the caller's sprites.
//
//   DefaultControls::Resources sprites;  sprites.standard = raised;
//   GameObject* slider = DefaultControls::CreateSlider(sprites);
//   slider->get_transform()->SetParentKeepingWorld(canvas, false);
//
// Main thread only.
#include "Scripts/UI/Selectable.h"

namespace OrreryEngine::UI
{
class Text;

class DefaultControls : public corvid::Object
{
public:
    struct Resources
    {
        Sprite* standard = nullptr;     // raised surfaces
        Sprite* backdrop = nullptr;     // sunken backgrounds
        Sprite* fieldFrame = nullptr;   // the input field's background
        Sprite* sliderHandle = nullptr; // the slider's handle
        Sprite* tickMark = nullptr;     // check marks
        Sprite* arrowIcon = nullptr;    // the dropdown's arrow
        Sprite* viewportMask = nullptr; // the mask of viewports
    };

    static Vector2 s_TallControlSize;
    static Vector2 s_FlatControlSize;
    static Vector2 s_PictureSize;
    static Color s_SelectableTint;
    static Color s_PanelTint;
    static Color s_LabelColor;

    static GameObject* CreatePanel(Resources resources);
    static GameObject* CreateButton(Resources resources);
    static GameObject* CreateText(Resources resources);
    static GameObject* CreateImage(Resources resources);
    static GameObject* CreateRawImage(Resources resources);
    static GameObject* CreateSlider(Resources resources);
    static GameObject* CreateScrollbar(Resources resources);
    static GameObject* CreateToggle(Resources resources);
    static GameObject* CreateInputField(Resources resources);
    static GameObject* CreateDropdown(Resources resources);
    static GameObject* CreateScrollView(Resources resources);

    static GameObject* CreateUIElementRoot(corvid::String* name, Vector2 size);
    static GameObject* CreateUIObject(corvid::String* name, GameObject* parent);
    static void SetParentAndAlign(GameObject* child, GameObject* parent);
    static void SetLayerRecursively(GameObject* gameObject, int32_t layer);
    static void SetDefaultTextValues(Text* text);
    static void SetDefaultColorTransitionValues(Selectable* selectable);
};

bool RegisterDefaultControls(corvid::Image* image);
} // namespace OrreryEngine::UI
