/*
 * Builds ready-made UI controls in code: each Create method makes a root object with a rect, adds
 * its children and components, wires them together and returns the root without a parent. Small
 * helpers create the objects, attach them and give them the parent's layer. Sprites come from the
 * caller's Resources, while sizes and colours come from the statics below. The dropdown and the
 * scroll view call CreateScrollbar and then rename, attach and reshape its result. Most of the
 * numbers are margins that depend on each other, so change them together.
 */
#include "Scripts/UI/DefaultControls.h"

#include "Scripts/Engine/Core/GenericMethods.h"
#include "Scripts/UI/Dropdown.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Masking.h"
#include "Scripts/UI/ScrollRect.h"
#include "Scripts/UI/Scrollbar.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/Toggle.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
// Root sizes in canvas units. The margins in the Create methods are chosen against them, for
// instance the 20-unit toggle box that fills the height of the flat size.
Vector2 DefaultControls::s_TallControlSize = Vector2(160.0f, 30.0f);
Vector2 DefaultControls::s_FlatControlSize = Vector2(160.0f, 20.0f);
Vector2 DefaultControls::s_PictureSize = Vector2(100.0f, 100.0f);
Color DefaultControls::s_SelectableTint = Color(1.0f, 1.0f, 1.0f, 1.0f);
// White at about 39 percent opacity, so what lies behind a panel or a scroll view shows through.
Color DefaultControls::s_PanelTint = Color(1.0f, 1.0f, 1.0f, 0.392f);
// Dark grey: 50 / 255 ≈ 0.196 in each channel, fully opaque.
Color DefaultControls::s_LabelColor = Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f);

namespace default_controls_detail
{
// The factory's object names and sample texts.
const char* const kPanelName = "Panel";
// Also the caption that is shown, because CreateButton copies the root's name into its label;
// CreateToggle does the same with kToggleName.
const char* const kButtonName = "Button";
const char* const kTextName = "Text";
const char* const kImageName = "Image";
const char* const kRawImageName = "RawImage";
const char* const kSliderName = "Slider";
const char* const kScrollbarName = "Scrollbar";
const char* const kToggleName = "Toggle";
const char* const kInputFieldName = "InputField";
const char* const kDropdownName = "Dropdown";
const char* const kScrollViewName = "Scroll View";
const char* const kBackgroundName = "Background";
const char* const kHandleName = "Handle";
const char* const kLabelName = "Label";
const char* const kViewportName = "Viewport";
const char* const kContentName = "Content";
const char* const kSampleText = "New Text";
const char* const kPlaceholderText = "Enter text...";
// CreateDropdown adds one entry for each string here and uses the first as the sample text of its
// item.
const char* const kOptions[] = {"Option A", "Option B", "Option C"};

corvid::String* Name(const char* text)
{
    return corvid::NewString(text);
}
// The cast is not checked. It holds for objects made by NewObjectWithRect, which adds a
// RectTransform straight away.
RectTransform* RectOf(GameObject* go)
{
    return static_cast<RectTransform*>(go->get_transform());
}
// Moves only the anchors, to the parent's corners. From then on sizeDelta is the difference from
// the parent's size: 0 means equally large, -20 means 20 units smaller. Callers set it, or the
// offsets, themselves.
void Stretch(RectTransform* rect)
{
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
}
// Adds a sliced image and returns it, so the caller can use it as a control's target graphic.
Image* SlicedImage(GameObject* go, Sprite* sprite, Color tint)
{
    Image* image = AddComponent<Image>(go);
    image->set_sprite(sprite);
    image->set_type(int32_t(Image::Sliced));
    image->set_color(tint);
    return image;
}
// The new object has no parent yet. The rect is added before anything else can ask for it, which
// is what RectOf relies on.
GameObject* NewObjectWithRect(corvid::String* name)
{
    auto* go =
        static_cast<GameObject*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<GameObject>::Get())));
    if (!go)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "GameObject");
    go->ConstructWithName(name);
    AddComponent<RectTransform>(go);
    return go;
}
} // namespace default_controls_detail
using namespace default_controls_detail;

GameObject* DefaultControls::CreateUIElementRoot(corvid::String* name, Vector2 size)
{
    GameObject* root = NewObjectWithRect(name);
    RectOf(root)->set_sizeDelta(size);
    return root;
}

// Siblings are attached in the order of these calls, so the order of creation in a control is also
// the order of its children.
GameObject* DefaultControls::CreateUIObject(corvid::String* name, GameObject* parent)
{
    GameObject* go = NewObjectWithRect(name);
    SetParentAndAlign(go, parent);
    return go;
}

// With a null or dead parent the child keeps its place and layer. Passing false keeps the local
// rect values instead of the world position, so anchors and offsets apply relative to the new
// parent.
void DefaultControls::SetParentAndAlign(GameObject* child, GameObject* parent)
{
    if (!EventSystems::Alive(parent))
        return;
    child->get_transform()->SetParentKeepingWorld(parent->get_transform(), false);
    // Covers the whole subtree, which matters when a finished scrollbar with children of its own
    // is attached to a dropdown or scroll view.
    SetLayerRecursively(child, parent->get_layer());
}

void DefaultControls::SetLayerRecursively(GameObject* gameObject, int32_t layer)
{
    gameObject->set_layer(layer);
    Transform* t = gameObject->get_transform();
    for (int32_t i = 0; i < t->get_childCount(); ++i)
        SetLayerRecursively(t->GetChild(i)->get_gameObject(), layer);
}

// Sets the colour as well as the font, so a caller that wants another colour must set it
// afterwards.
void DefaultControls::SetDefaultTextValues(Text* text)
{
    text->set_color(s_LabelColor);
    text->AssignDefaultFont();
}

void DefaultControls::SetDefaultColorTransitionValues(Selectable* selectable)
{
    // The greys a pressed, highlighted or disabled look could take are not stored:
    // the colour block keeps its defaults.
    (void)selectable;
}

GameObject* DefaultControls::CreatePanel(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kPanelName), s_TallControlSize);
    RectTransform* rect = RectOf(root);
    // Replaces the fixed root size with one that follows the parent. The zero sizeDelta below is
    // needed: under an 800 x 600 parent the panel becomes 800 x 600, but with the initial 160 x 30
    // left in place it would be 960 x 630.
    Stretch(rect);
    rect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    SlicedImage(root, resources.backdrop, s_PanelTint);
    return root;
}

GameObject* DefaultControls::CreateButton(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kButtonName), s_TallControlSize);
    GameObject* label = NewObjectWithRect(Name(kTextName));
    SetParentAndAlign(label, root);
    SlicedImage(root, resources.standard, s_SelectableTint);
    Button* button = AddComponent<Button>(root);
    SetDefaultColorTransitionValues(button);
    Text* text = AddComponent<Text>(label);
    // The root's name doubles as the caption, so the new button reads "Button".
    text->set_text(root->get_name());
    text->set_alignment(int32_t(TextAnchor::Centre));
    SetDefaultTextValues(text);
    RectTransform* rect = RectOf(label);
    Stretch(rect);
    // Together with the stretched anchors this makes the label exactly as large as the button, so
    // the centred text is centred on the button.
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    return root;
}

// Needs no sprites; the parameter only gives it the same signature as the other Create methods, as
// in CreateImage and CreateRawImage.
GameObject* DefaultControls::CreateText(Resources resources)
{
    (void)resources;
    GameObject* root = CreateUIElementRoot(Name(kTextName), s_TallControlSize);
    Text* text = AddComponent<Text>(root);
    text->set_text(Name(kSampleText));
    SetDefaultTextValues(text);
    return root;
}

GameObject* DefaultControls::CreateImage(Resources resources)
{
    (void)resources;
    GameObject* root = CreateUIElementRoot(Name(kImageName), s_PictureSize);
    AddComponent<Image>(root);
    return root;
}

GameObject* DefaultControls::CreateRawImage(Resources resources)
{
    (void)resources;
    GameObject* root = CreateUIElementRoot(Name(kRawImageName), s_PictureSize);
    AddComponent<RawImage>(root);
    return root;
}

// The children are the background, a fill area holding the fill, and a slide area holding the
// handle. The two areas are inset so that fill and handle, which are larger than their anchors,
// stay within the root at both ends.
GameObject* DefaultControls::CreateSlider(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kSliderName), s_FlatControlSize);
    GameObject* background = CreateUIObject(Name(kBackgroundName), root);
    GameObject* fillArea = CreateUIObject(Name("Fill Area"), root);
    GameObject* fill = CreateUIObject(Name("Fill"), fillArea);
    GameObject* handleArea = CreateUIObject(Name("Handle Slide Area"), root);
    GameObject* handle = CreateUIObject(Name(kHandleName), handleArea);

    SlicedImage(background, resources.backdrop, s_SelectableTint);
    RectTransform* backgroundRect = RectOf(background);
    // The bar takes the middle half of the height: 10 of the root's 20 units.
    backgroundRect->set_anchorMin(Vector2(0.0f, 0.25f));
    backgroundRect->set_anchorMax(Vector2(1.0f, 0.75f));
    backgroundRect->set_sizeDelta(Vector2(0.0f, 0.0f));

    RectTransform* fillAreaRect = RectOf(fillArea);
    fillAreaRect->set_anchorMin(Vector2(0.0f, 0.25f));
    fillAreaRect->set_anchorMax(Vector2(1.0f, 0.75f));
    // With a centred pivot the area is 160 - 20 = 140 wide and runs from x = 5 to 145. The fill is
    // 10 wider than its anchors, so a full slider is filled from 0 to 150, which is the handle's
    // centre at that end.
    fillAreaRect->set_anchoredPosition(Vector2(-5.0f, 0.0f));
    fillAreaRect->set_sizeDelta(Vector2(-20.0f, 0.0f));

    SlicedImage(fill, resources.standard, s_SelectableTint);
    RectOf(fill)->set_sizeDelta(Vector2(10.0f, 0.0f));

    RectTransform* handleAreaRect = RectOf(handleArea);
    // The area runs from 10 to 150 and the handle is 20 wide, so its centre can reach both ends of
    // the area while its edges stop at 0 and 160. Setting the size before Stretch is fine, as
    // Stretch leaves sizeDelta alone.
    handleAreaRect->set_sizeDelta(Vector2(-20.0f, 0.0f));
    Stretch(handleAreaRect);

    // Kept in a variable because the slider needs it below as its target graphic.
    Image* handleImage = AddComponent<Image>(handle);
    handleImage->set_sprite(resources.sliderHandle);
    handleImage->set_color(s_SelectableTint);
    RectOf(handle)->set_sizeDelta(Vector2(20.0f, 0.0f));

    Slider* slider = AddComponent<Slider>(root);
    slider->set_fillRect(RectOf(fill));
    slider->set_handleRect(RectOf(handle));
    slider->set_targetGraphic(handleImage);
    slider->SetDirection(Slider::Direction::GrowsRight, true);
    SetDefaultColorTransitionValues(slider);
    return root;
}

// Also the source of the bars in CreateDropdown and CreateScrollView, so a change here shows up in
// all three controls.
GameObject* DefaultControls::CreateScrollbar(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kScrollbarName), s_FlatControlSize);
    GameObject* area = CreateUIObject(Name("Sliding Area"), root);
    GameObject* handle = CreateUIObject(Name(kHandleName), area);
    SlicedImage(root, resources.backdrop, s_SelectableTint);
    Image* handleImage = SlicedImage(handle, resources.standard, s_SelectableTint);
    RectTransform* areaRect = RectOf(area);
    // The area is 20 smaller than the root on both axes and the handle 20 larger than its anchors.
    // On a 160 x 20 root, a handle whose anchors span the whole area is 140 + 20 = 160 wide and 0
    // + 20 = 20 high; one whose anchors have shrunk to a point is still 20 x 20.
    areaRect->set_sizeDelta(Vector2(-20.0f, -20.0f));
    Stretch(areaRect);
    RectOf(handle)->set_sizeDelta(Vector2(20.0f, 20.0f));
    Scrollbar* scrollbar = AddComponent<Scrollbar>(root);
    scrollbar->set_handleRect(RectOf(handle));
    scrollbar->set_targetGraphic(handleImage);
    SetDefaultColorTransitionValues(scrollbar);
    return root;
}

// The tick is a child of the box, so it moves with it, while the label is a sibling beside the
// box.
GameObject* DefaultControls::CreateToggle(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kToggleName), s_FlatControlSize);
    GameObject* background = CreateUIObject(Name(kBackgroundName), root);
    GameObject* checkmark = CreateUIObject(Name("Checkmark"), background);
    GameObject* label = CreateUIObject(Name(kLabelName), root);

    Toggle* toggle = AddComponent<Toggle>(root);
    // The setter runs before the tick image has been created; the image is assigned to
    // m_CheckGraphic further down.
    toggle->set_isOn(true);
    Image* backgroundImage = SlicedImage(background, resources.standard, s_SelectableTint);
    Image* checkImage = AddComponent<Image>(checkmark);
    checkImage->set_sprite(resources.tickMark);
    Text* text = AddComponent<Text>(label);
    text->set_text(root->get_name());
    SetDefaultTextValues(text);
    toggle->m_CheckGraphic = checkImage;
    toggle->set_targetGraphic(backgroundImage);
    SetDefaultColorTransitionValues(toggle);

    RectTransform* backgroundRect = RectOf(background);
    // Both anchors sit in the top left corner. With a centred pivot, position (10, -10) and size
    // 20 x 20 put the box flush with that corner.
    backgroundRect->set_anchorMin(Vector2(0.0f, 1.0f));
    backgroundRect->set_anchorMax(Vector2(0.0f, 1.0f));
    backgroundRect->set_anchoredPosition(Vector2(10.0f, -10.0f));
    backgroundRect->set_sizeDelta(Vector2(20.0f, 20.0f));
    RectTransform* checkRect = RectOf(checkmark);
    checkRect->set_anchorMin(Vector2(0.5f, 0.5f));
    checkRect->set_anchorMax(Vector2(0.5f, 0.5f));
    checkRect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    checkRect->set_sizeDelta(Vector2(20.0f, 20.0f));
    RectTransform* labelRect = RectOf(label);
    Stretch(labelRect);
    // The text starts 3 units to the right of the 20-unit box. On the 160 x 20 root the label
    // covers x 23 to 155 and y 1 to 18, which is 132 x 17.
    labelRect->set_offsetMin(Vector2(23.0f, 1.0f));
    labelRect->set_offsetMax(Vector2(-5.0f, -2.0f));
    return root;
}

GameObject* DefaultControls::CreateInputField(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kInputFieldName), s_TallControlSize);
    GameObject* placeholder = CreateUIObject(Name("Placeholder"), root);
    GameObject* textObject = CreateUIObject(Name(kTextName), root);

    SlicedImage(root, resources.fieldFrame, s_SelectableTint);
    InputField* field = AddComponent<InputField>(root);
    SetDefaultColorTransitionValues(field);

    Text* text = AddComponent<Text>(textObject);
    text->set_text(corvid::NewString(""));
    // Typed markup is shown as plain characters instead of being applied as formatting.
    text->set_supportRichText(false);
    SetDefaultTextValues(text);

    Text* hint = AddComponent<Text>(placeholder);
    hint->set_text(Name(kPlaceholderText));
    hint->set_fontStyle(2);
    // Has to follow SetDefaultTextValues, which gives the text its colour. The hint takes the same
    // grey, with its alpha halved from 1 to 0.5.
    Color faded = text->get_color();
    faded.a *= 0.5f;
    hint->set_color(faded);

    // Both texts get the same rect, so the hint stands exactly where typed text will appear. On
    // the 160 x 30 root it covers x 10 to 150 and y 6 to 23. The two offsets fix the size as well,
    // so they replace the sizeDelta set just before.
    for (GameObject* go : {textObject, placeholder})
    {
        RectTransform* rect = RectOf(go);
        Stretch(rect);
        rect->set_sizeDelta(Vector2(0.0f, 0.0f));
        rect->set_offsetMin(Vector2(10.0f, 6.0f));
        rect->set_offsetMax(Vector2(-10.0f, -7.0f));
    }
    field->set_textComponent(text);
    field->set_placeholder(hint);
    return root;
}

// The root carries the button face, a caption and an arrow. The template below it is a small
// scroll view, template to viewport to content, with one sample item in it. Everything is built
// and wired first, then the rects are set from the outside in, and at the end the template is
// switched off.
GameObject* DefaultControls::CreateDropdown(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kDropdownName), s_TallControlSize);
    GameObject* label = CreateUIObject(Name(kLabelName), root);
    GameObject* arrow = CreateUIObject(Name("Arrow"), root);
    GameObject* templateObject = CreateUIObject(Name("Template"), root);
    GameObject* viewport = CreateUIObject(Name(kViewportName), templateObject);
    GameObject* content = CreateUIObject(Name(kContentName), viewport);
    GameObject* item = CreateUIObject(Name("Item"), content);
    GameObject* itemBackground = CreateUIObject(Name("Item Background"), item);
    GameObject* itemCheckmark = CreateUIObject(Name("Item Checkmark"), item);
    GameObject* itemLabel = CreateUIObject(Name("Item Label"), item);

    // This bar arrives as a finished root without a parent, so it has to be attached, and its
    // layer set, by hand.
    GameObject* scrollbarObject = CreateScrollbar(resources);
    scrollbarObject->set_name(Name(kScrollbarName));
    SetParentAndAlign(scrollbarObject, templateObject);
    Scrollbar* scrollbar = scrollbarObject->GetComponentOfType<Scrollbar>();
    scrollbar->SetDirection(Scrollbar::Direction::GrowsUp, true);
    RectTransform* scrollbarRect = RectOf(scrollbarObject);
    // Pins the bar to the template's right edge over its full height.
    scrollbarRect->set_anchorMin(Vector2(1.0f, 0.0f));
    scrollbarRect->set_anchorMax(Vector2(1.0f, 1.0f));
    scrollbarRect->set_pivot(Vector2(1.0f, 1.0f));
    // Keeps the width the bar has after SetDirection. With stretched vertical anchors, a height of
    // 0 means exactly as high as the template.
    scrollbarRect->set_sizeDelta(Vector2(scrollbarRect->get_sizeDelta().x, 0.0f));

    Text* itemText = AddComponent<Text>(itemLabel);
    SetDefaultTextValues(itemText);
    itemText->set_alignment(int32_t(TextAnchor::CentreLeft));
    Image* itemBackgroundImage = AddComponent<Image>(itemBackground);
    // A very light grey: 245 / 255 ≈ 0.96 in each channel.
    itemBackgroundImage->set_color(Color(245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f));
    Image* itemCheckImage = AddComponent<Image>(itemCheckmark);
    itemCheckImage->set_sprite(resources.tickMark);
    Toggle* itemToggle = AddComponent<Toggle>(item);
    // Target graphic and tick are both assigned before set_isOn, so the setter already finds them
    // in place.
    itemToggle->set_targetGraphic(itemBackgroundImage);
    itemToggle->m_CheckGraphic = itemCheckImage;
    itemToggle->set_isOn(true);

    SlicedImage(templateObject, resources.standard, s_SelectableTint);
    ScrollRect* scroll = AddComponent<ScrollRect>(templateObject);
    scroll->set_content(RectOf(content));
    scroll->set_viewport(RectOf(viewport));
    scroll->set_horizontal(false);
    scroll->set_movementType(ScrollRect::MovementType::Bounded);
    scroll->set_verticalScrollbar(scrollbar);
    scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::WhenScrollableResizeView);
    // The negative spacing lets the viewport and the bar overlap by 3 units instead of leaving a
    // gap.
    scroll->set_verticalScrollbarSpacing(-3.0f);

    // The viewport's image only supplies the shape for clipping; the image itself is not drawn.
    Mask* mask = AddComponent<Mask>(viewport);
    mask->set_showMaskGraphic(false);
    SlicedImage(viewport, resources.viewportMask, s_SelectableTint);

    Text* caption = AddComponent<Text>(label);
    SetDefaultTextValues(caption);
    caption->set_alignment(int32_t(TextAnchor::CentreLeft));
    Image* arrowImage = AddComponent<Image>(arrow);
    arrowImage->set_sprite(resources.arrowIcon);

    Image* face = SlicedImage(root, resources.standard, s_SelectableTint);
    Dropdown* dropdown = AddComponent<Dropdown>(root);
    dropdown->set_targetGraphic(face);
    SetDefaultColorTransitionValues(dropdown);
    dropdown->set_template(RectOf(templateObject));
    dropdown->set_captionText(caption);
    dropdown->set_itemText(itemText);

    // Gives the sample item a visible text; the real entries are the ones added to the options
    // below.
    itemText->set_text(Name(kOptions[0]));
    for (const char* option : kOptions)
        dropdown->get_options()->Add(Dropdown::OptionData::New(Name(option), nullptr));
    // Comes after the caption and the options have been set, because the text it shows is taken
    // from them.
    dropdown->RefreshShownValue();

    // One variable is reused for every rect from here on, so each group of lines belongs to the
    // RectOf call just above it.
    RectTransform* rect = RectOf(label);
    Stretch(rect);
    rect->set_offsetMin(Vector2(10.0f, 6.0f));
    // The right margin of 25 makes room for the arrow. On a 160-unit root the caption ends at 135,
    // and the arrow, 20 wide and centred at 160 - 15 = 145, covers 135 to 155.
    rect->set_offsetMax(Vector2(-25.0f, -7.0f));
    rect = RectOf(arrow);
    rect->set_anchorMin(Vector2(1.0f, 0.5f));
    rect->set_anchorMax(Vector2(1.0f, 0.5f));
    rect->set_sizeDelta(Vector2(20.0f, 20.0f));
    rect->set_anchoredPosition(Vector2(-15.0f, 0.0f));
    rect = RectOf(templateObject);
    // Anchored along the root's bottom edge with the pivot at its own top, so the list hangs below
    // the control. It is as wide as the root and 150 high, and position y = 2 lets it overlap the
    // root by 2 units.
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 0.0f));
    rect->set_pivot(Vector2(0.5f, 1.0f));
    rect->set_anchoredPosition(Vector2(0.0f, 2.0f));
    rect->set_sizeDelta(Vector2(0.0f, 150.0f));
    rect = RectOf(viewport);
    Stretch(rect);
    // With the pivot at the top left, the 18 units are taken off on the right, where the scrollbar
    // is: 142 of 160 units remain.
    rect->set_sizeDelta(Vector2(-18.0f, 0.0f));
    rect->set_pivot(Vector2(0.0f, 1.0f));
    rect = RectOf(content);
    // Fixed to the viewport's top edge with the pivot at the top, so extra height extends the
    // content downwards.
    rect->set_anchorMin(Vector2(0.0f, 1.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    rect->set_pivot(Vector2(0.5f, 1.0f));
    rect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    rect->set_sizeDelta(Vector2(0.0f, 28.0f));
    rect = RectOf(item);
    // The item is as wide as the content and 20 high, centred in the content's 28, which leaves 4
    // units above and below.
    rect->set_anchorMin(Vector2(0.0f, 0.5f));
    rect->set_anchorMax(Vector2(1.0f, 0.5f));
    rect->set_sizeDelta(Vector2(0.0f, 20.0f));
    rect = RectOf(itemBackground);
    Stretch(rect);
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    rect = RectOf(itemCheckmark);
    // Centred 10 units from the left edge and 20 wide, the tick covers 0 to 20; the item label
    // below starts at 20.
    rect->set_anchorMin(Vector2(0.0f, 0.5f));
    rect->set_anchorMax(Vector2(0.0f, 0.5f));
    rect->set_sizeDelta(Vector2(20.0f, 20.0f));
    rect->set_anchoredPosition(Vector2(10.0f, 0.0f));
    rect = RectOf(itemLabel);
    Stretch(rect);
    rect->set_offsetMin(Vector2(20.0f, 1.0f));
    rect->set_offsetMax(Vector2(-10.0f, -2.0f));

    // Only the template is switched off, which hides the sample list; the root and its caption
    // stay active.
    templateObject->SetActive(false);
    return root;
}

// Builds the viewport, its content and two scrollbars under one root, then adds the ScrollRect
// that ties them together once all of them exist.
GameObject* DefaultControls::CreateScrollView(Resources resources)
{
    GameObject* root = CreateUIElementRoot(Name(kScrollViewName), Vector2(200.0f, 200.0f));
    GameObject* viewport = CreateUIObject(Name(kViewportName), root);
    GameObject* content = CreateUIObject(Name(kContentName), viewport);

    GameObject* horizontal = CreateScrollbar(resources);
    horizontal->set_name(Name("Scrollbar Horizontal"));
    SetParentAndAlign(horizontal, root);
    RectTransform* rect = RectOf(horizontal);
    // Pins the bar to the bottom edge across the full width. The height read back is the 20 units
    // CreateScrollbar gave it.
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 0.0f));
    rect->set_pivot(Vector2(0.0f, 0.0f));
    rect->set_sizeDelta(Vector2(0.0f, rect->get_sizeDelta().y));

    GameObject* vertical = CreateScrollbar(resources);
    vertical->set_name(Name("Scrollbar Vertical"));
    SetParentAndAlign(vertical, root);
    // Must come before the width is read back below, so that the bar keeps the width it has in its
    // vertical direction.
    vertical->GetComponentOfType<Scrollbar>()->SetDirection(Scrollbar::Direction::GrowsUp, true);
    rect = RectOf(vertical);
    rect->set_anchorMin(Vector2(1.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    rect->set_pivot(Vector2(1.0f, 1.0f));
    rect->set_sizeDelta(Vector2(rect->get_sizeDelta().x, 0.0f));

    rect = RectOf(viewport);
    Stretch(rect);
    // The viewport starts as large as the root and makes no room for the bars here; the visibility
    // modes set below deal with that.
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    rect->set_pivot(Vector2(0.0f, 1.0f));
    rect = RectOf(content);
    rect->set_anchorMin(Vector2(0.0f, 1.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    // As wide as the viewport and 300 high against a 200-unit view, so a new scroll view has 100
    // units to scroll vertically and none horizontally.
    rect->set_sizeDelta(Vector2(0.0f, 300.0f));
    rect->set_pivot(Vector2(0.0f, 1.0f));

    ScrollRect* scroll = AddComponent<ScrollRect>(root);
    scroll->set_content(RectOf(content));
    scroll->set_viewport(RectOf(viewport));
    // CreateScrollbar returns the object, so the component has to be fetched from it again.
    scroll->set_horizontalScrollbar(horizontal->GetComponentOfType<Scrollbar>());
    scroll->set_verticalScrollbar(vertical->GetComponentOfType<Scrollbar>());
    scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::WhenScrollableResizeView);
    scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::WhenScrollableResizeView);
    scroll->set_horizontalScrollbarSpacing(-3.0f);
    scroll->set_verticalScrollbarSpacing(-3.0f);
    SlicedImage(root, resources.backdrop, s_PanelTint);

    Mask* mask = AddComponent<Mask>(viewport);
    mask->set_showMaskGraphic(false);
    SlicedImage(viewport, resources.viewportMask, s_SelectableTint);
    return root;
}

// Publishes the size and colour statics and the Create methods; the helpers for roots, parents and
// layers can be called from C++ only.
bool RegisterDefaultControls(corvid::Image* image)
{
    using namespace corvid;
    using T = DefaultControls;
    bool ok = CORVID_CLASS(image, DefaultControls, "OrreryEngine.UI", "DefaultControls")
                  .StaticField("s_TallControlSize", &T::s_TallControlSize, kFieldPrivate)
                  .StaticField("s_FlatControlSize", &T::s_FlatControlSize, kFieldPrivate)
                  .StaticField("s_PictureSize", &T::s_PictureSize, kFieldPrivate)
                  .StaticField("s_SelectableTint", &T::s_SelectableTint, kFieldPrivate)
                  .StaticField("s_PanelTint", &T::s_PanelTint, kFieldPrivate)
                  .StaticField("s_LabelColor", &T::s_LabelColor, kFieldPrivate)
                  .Method<&T::CreatePanel>("CreatePanel")
                  .Method<&T::CreateButton>("CreateButton")
                  .Method<&T::CreateText>("CreateText")
                  .Method<&T::CreateImage>("CreateImage")
                  .Method<&T::CreateRawImage>("CreateRawImage")
                  .Method<&T::CreateSlider>("CreateSlider")
                  .Method<&T::CreateScrollbar>("CreateScrollbar")
                  .Method<&T::CreateToggle>("CreateToggle")
                  .Method<&T::CreateInputField>("CreateInputField")
                  .Method<&T::CreateDropdown>("CreateDropdown")
                  .Method<&T::CreateScrollView>("CreateScrollView")
                  .Register() != nullptr;
    // Comes second because NestedIn needs the DefaultControls class, and it is skipped if
    // registering that class failed.
    ok = ok && CORVID_CLASS(image, DefaultControls::Resources, "", "Resources")
                       .NestedIn(ClassOf<DefaultControls>::Get())
                       .Field("standard", &T::Resources::standard)
                       .Field("backdrop", &T::Resources::backdrop)
                       .Field("fieldFrame", &T::Resources::fieldFrame)
                       .Field("sliderHandle", &T::Resources::sliderHandle)
                       .Field("tickMark", &T::Resources::tickMark)
                       .Field("arrowIcon", &T::Resources::arrowIcon)
                       .Field("viewportMask", &T::Resources::viewportMask)
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::UI
