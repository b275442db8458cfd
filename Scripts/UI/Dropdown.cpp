/*
 * Shows a collapsed choice as a caption and, on click or submit, opens a popup list of options
 * copied from a hidden template. Show validates the template, clones it, makes one item per
 * option, sizes and places the list, and puts a transparent blocker behind it. Choosing an item
 * runs through ItemSelection and OnSelectItem to set_value, which stores the index, updates the
 * caption and invokes the event; Hide then fades the list out and a coroutine destroys it.
 * m_ListObject marks an open or closing list, so Show does nothing while that object is alive.
 * Awake must have run before Show, because it creates the fader that Show uses.
 */
#include "Scripts/UI/Dropdown.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/GenericMethods.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Raycasters.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
Dropdown::OptionData* Dropdown::s_EmptyOption = nullptr;

namespace dropdown_detail
{
// Allocates an instance of a registered class and raises OutOfMemoryException instead of handing
// back null, so callers use the result unchecked. Types with a Construct step need it called
// afterwards, as Dropdown::Construct does for m_Options.
template <class T> T* NewScriptObject()
{
    auto* object = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    if (!object)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", corvid::ClassOf<T>::Get()->name);
    return object;
}

// Reuses a live component before adding one, so a template that already carries its own Canvas or
// CanvasGroup keeps it with its settings.
template <class T> T* GetOrAddComponent(GameObject* go)
{
    T* found = OrreryEngine::GetComponent<T>(go);
    return EventSystems::Alive(found) ? found : OrreryEngine::AddComponent<T>(go);
}

// A missing option and an option without text both become an empty string, so callers can assign
// or convert the result without a null check.
corvid::String* TextOrCleared(Dropdown::OptionData* data)
{
    return data && data->m_Text ? data->m_Text : corvid::NewString("");
}

// Ties the image's enabled state to the sprite: with no live sprite the Image is switched off
// rather than left showing a blank rectangle, and a later call with a sprite switches it on again.
void ShowSprite(Image* image, Sprite* sprite)
{
    image->set_sprite(sprite);
    image->set_enabled(EventSystems::Alive(sprite));
}

// The context object is passed along with the message so the log entry can be traced to the
// dropdown or template concerned.
void TemplateError(const char* message, Object* context)
{
    Debug::LogErrorWithContext(corvid::NewString(message), context);
}
} // namespace dropdown_detail
using namespace dropdown_detail;

Dropdown::OptionData* Dropdown::OptionData::New(corvid::String* text, Sprite* image)
{
    OptionData* data = NewScriptObject<OptionData>();
    data->m_Text = text;
    data->m_Image = image;
    return data;
}

// Creates the shared option lazily, with null text and null image; RefreshShownValue relies on
// TextOrCleared and ShowSprite to turn those into a cleared caption.
Dropdown::OptionData* Dropdown::EmptyOption()
{
    if (!s_EmptyOption)
        s_EmptyOption = OptionData::New(nullptr, nullptr);
    return s_EmptyOption;
}

// The base part is constructed first, then the option list, the event and the list of shown items.
// The other methods use m_Options and m_ShownItems without null checks, so both must exist from
// here on.
void Dropdown::Construct()
{
    Selectable::Construct();
    m_Options = NewScriptObject<OptionDataList>();
    m_Options->Construct();
    // Called for its side effect: the getter creates the event if there is none yet.
    get_onValueChanged();
    m_ShownItems = corvid::List<DropdownItem*>::New();
}

// Creates the event on demand, so set_value can invoke the result without checking it.
Dropdown::DropdownEvent* Dropdown::get_onValueChanged()
{
    if (!m_OnValueChanged)
    {
        m_OnValueChanged = NewScriptObject<DropdownEvent>();
        m_OnValueChanged->Construct();
    }
    return m_OnValueChanged;
}

// Like the setters below, this stores the reference and then redraws the caption, so what is shown
// follows the new assignment without a separate call.
void Dropdown::set_template(RectTransform* value)
{
    m_Template = value;
    RefreshShownValue();
}
void Dropdown::set_captionText(Text* value)
{
    m_CaptionText = value;
    RefreshShownValue();
}
void Dropdown::set_captionImage(Image* value)
{
    m_CaptionImage = value;
    RefreshShownValue();
}
void Dropdown::set_itemText(Text* value)
{
    m_ItemText = value;
    RefreshShownValue();
}
void Dropdown::set_itemImage(Image* value)
{
    m_ItemImage = value;
    RefreshShownValue();
}
// The caller's list is kept, not copied. Later edits made directly through that list do not redraw
// the caption, so they need a RefreshShownValue call; AddOptions and ClearOptions make that call
// themselves.
void Dropdown::set_options(corvid::List<OptionData*>* value)
{
    m_Options->m_Options = value;
    RefreshShownValue();
}

// Stores the index clamped to the options, redraws the caption and then invokes the event, so
// listeners already see the new state. With three options, a value of 7 is stored as 2 and the
// event receives 2.
void Dropdown::set_value(int32_t value)
{
    const int32_t count = get_options()->Count();
    // While playing, an unchanged value or an empty option list ends the call with no event.
    // Outside play mode this early return does not apply, so even an unchanged value redraws and
    // invokes.
    if (Application::get_isPlaying() && (value == m_Value || count == 0))
        return;
    m_Value = Mathf::Clamp(value, 0, count - 1);
    RefreshShownValue();
    UISystemProfilerApi::AddMarker(corvid::NewString("Dropdown.value"), this);
    get_onValueChanged()->Invoke(m_Value);
}

// Appends the caller's OptionData objects themselves, not copies, so a later change to one of them
// also changes this dropdown's option. The caption is redrawn once after the loop.
void Dropdown::AddOptions(corvid::List<OptionData*>* options)
{
    for (int32_t i = 0; i < options->Count(); ++i)
        get_options()->Add((*options)[i]);
    RefreshShownValue();
}

// Wraps each string in a new OptionData without an image; AddOptionSprites does the reverse and
// leaves the text null.
void Dropdown::AddOptionTexts(corvid::List<corvid::String*>* options)
{
    for (int32_t i = 0; i < options->Count(); ++i)
        get_options()->Add(OptionData::New((*options)[i], nullptr));
    RefreshShownValue();
}

void Dropdown::AddOptionSprites(corvid::List<Sprite*>* options)
{
    for (int32_t i = 0; i < options->Count(); ++i)
        get_options()->Add(OptionData::New(nullptr, (*options)[i]));
    RefreshShownValue();
}

// Empties the list but leaves m_Value as it is. The caption goes blank through EmptyOption, and
// options added later are shown at the old index, clamped to the new count.
void Dropdown::ClearOptions()
{
    get_options()->Clear();
    RefreshShownValue();
}

// Picks the option to show and writes it to whichever caption parts are assigned. It does not
// invoke the event, so setup code can call it freely without notifying listeners.
void Dropdown::RefreshShownValue()
{
    OptionData* data = EmptyOption();
    corvid::List<OptionData*>* options = get_options();
    // The index is clamped for display only and m_Value is not changed. With m_Value 5 and two
    // options, the caption shows option 1 while m_Value stays 5.
    if (options->Count() > 0)
        data = (*options)[Mathf::Clamp(m_Value, 0, options->Count() - 1)];
    if (EventSystems::Alive(m_CaptionText))
        m_CaptionText->set_text(TextOrCleared(data));
    if (EventSystems::Alive(m_CaptionImage))
        ShowSprite(m_CaptionImage, data ? data->m_Image : nullptr);
}

// Creates the fader with this component as its owner, hides a caption image that has no sprite,
// and hides the template so that only its copies appear on screen.
void Dropdown::Awake()
{
    m_AlphaFader = CoroutineTween::TweenRunner<CoroutineTween::FloatTween>::New();
    m_AlphaFader->Init(this);
    if (EventSystems::Alive(m_CaptionImage))
        m_CaptionImage->set_enabled(EventSystems::Alive(m_CaptionImage->get_sprite()));
    if (EventSystems::Alive(m_Template))
        m_Template->get_gameObject()->SetActive(false);
}

void Dropdown::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    (void)eventData;
    Show();
}

void Dropdown::OnSubmit(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    Show();
}

void Dropdown::OnCancel(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    Hide();
}

// Checks the template and prepares it for copying. Show calls this only while m_TemplateValid is
// false, and each failure leaves before AddComponent, so the DropdownItem is added by the one run
// that succeeds. Every path that activates the template also deactivates it again.
void Dropdown::SetupTemplate()
{
    m_TemplateValid = false;
    if (!EventSystems::Alive(m_Template))
    {
        TemplateError("The dropdown template is not assigned. The template needs to be assigned and must have a "
                      "child GameObject with a Toggle component serving as the item.",
                      this);
        return;
    }
    GameObject* templateObject = m_Template->get_gameObject();
    // The template is normally inactive, and a search through children passes over inactive
    // objects by default, so it is activated before the Toggle is looked up.
    templateObject->SetActive(true);
    Toggle* itemToggle = OrreryEngine::GetComponentInChildren<Toggle>(templateObject);
    m_TemplateValid = true;
    const char* error = nullptr;
    // The checks run in order, and each later one relies on the earlier: the item must be a live
    // Toggle below the template root, its parent must have a RectTransform because Show uses that
    // parent as the content, and the item text and image must sit on or under the item so that
    // they are part of what gets copied.
    if (!EventSystems::Alive(itemToggle) || itemToggle->get_transform() == m_Template)
        error = "The dropdown template is not valid. The template must have a child GameObject with a Toggle "
                "component serving as the item.";
    else if (!EventSystems::Alive(itemToggle->get_transform()->get_parent()) ||
             !OrreryEngine::GetComponent<RectTransform>(itemToggle->get_transform()->get_parent()))
        error = "The dropdown template is not valid. The child GameObject with a Toggle component (the item) must "
                "have a RectTransform on its parent.";
    else if (EventSystems::Alive(m_ItemText) && !m_ItemText->get_transform()->IsChildOf(itemToggle->get_transform()))
        error = "The dropdown template is not valid. The Item Text must be on the item GameObject or children of it.";
    else if (EventSystems::Alive(m_ItemImage) && !m_ItemImage->get_transform()->IsChildOf(itemToggle->get_transform()))
        error = "The dropdown template is not valid. The Item Image must be on the item GameObject or children of it.";
    if (error)
    {
        TemplateError(error, m_Template);
        m_TemplateValid = false;
        templateObject->SetActive(false);
        return;
    }
    // The helper component records the item's parts on the template. Each copy then carries its
    // own DropdownItem, which is how Show and AddItem reach the toggle, text, image and rect
    // without searching for them.
    DropdownItem* item = OrreryEngine::AddComponent<DropdownItem>(itemToggle->get_gameObject());
    item->m_Text = m_ItemText;
    item->m_Image = m_ItemImage;
    item->m_Toggle = itemToggle;
    item->m_RectTransform = static_cast<RectTransform*>(itemToggle->get_transform());

    // The popup gets its own overriding canvas with a high sorting order so it draws above the
    // surrounding UI. It also needs a raycaster to receive pointer input and a CanvasGroup, which
    // AlphaFadeList and SetAlpha fetch without a null check.
    Canvas* popupCanvas = GetOrAddComponent<Canvas>(templateObject);
    popupCanvas->set_overrideSorting(true);
    popupCanvas->set_sortingOrder(30000);
    GetOrAddComponent<EventSystems::GraphicRaycaster>(templateObject);
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    m_TemplateValid = true;
}

// Bridges a toggle's event to the dropdown: one ItemSelection per item holds both the dropdown and
// the item, which the bool argument alone could not identify. The bool is ignored, so switching a
// toggle off also counts as choosing it.
void Dropdown::ItemSelection::Changed(bool isOn)
{
    (void)isOn;
    m_Dropdown->OnSelectItem(m_Item->m_Toggle);
}

// Builds and opens the list. It does nothing if the dropdown is inactive, not interactable or
// still has a live list, which includes one that is fading out. The steps depend on each other:
// copy the template, measure the item, create the items, size the content, flip the list if
// needed, place the items, and create the blocker last.
void Dropdown::Show()
{
    if (!IsActive() || !IsInteractable() || EventSystems::Alive(m_ListObject))
        return;
    if (!m_TemplateValid)
    {
        SetupTemplate();
        if (!m_TemplateValid)
            return;
    }
    corvid::List<Canvas*>* canvases = ListPool<Canvas*>::Get();
    // The list for the search is borrowed from a pool, so both exits return it. The canvas pointer
    // is taken out before the release, because the list may be reused by others afterwards.
    OrreryEngine::GetComponentsInParent<Canvas>(get_gameObject(), false, canvases);
    if (canvases->Count() == 0)
    {
        ListPool<Canvas*>::Release(canvases);
        return;
    }
    Canvas* rootCanvas = (*canvases)[0];
    ListPool<Canvas*>::Release(canvases);

    GameObject* templateObject = m_Template->get_gameObject();
    // The template is active only while it is being copied and is hidden again at the end. The
    // copy becomes m_ListObject at once, since the fade, the blocker and Hide all work on that
    // field.
    templateObject->SetActive(true);
    m_ListObject = CreateDropdownList(templateObject);
    m_ListObject->set_name(corvid::NewString("Dropdown List"));
    m_ListObject->SetActive(true);
    auto* listRect = static_cast<RectTransform*>(m_ListObject->get_transform());
    // The list becomes a sibling of the template and keeps its local layout values, so it opens
    // where the template was designed to sit.
    listRect->SetParentKeepingWorld(m_Template->get_parent(), false);

    // Looked up in the copy, not in the original template, so the items are created inside the new
    // list.
    DropdownItem* itemTemplate = OrreryEngine::GetComponentInChildren<DropdownItem>(m_ListObject);
    if (!EventSystems::Alive(itemTemplate) || !EventSystems::Alive(itemTemplate->m_RectTransform))
    {
        // A list whose copy lost its item cannot be laid out; close it rather than open it empty.
        TemplateError("The dropdown list has no item to copy.", this);
        DestroyDropdownList(m_ListObject);
        m_ListObject = nullptr;
        templateObject->SetActive(false);
        return;
    }
    auto* content = static_cast<RectTransform*>(itemTemplate->get_rectTransform()->get_parent());
    itemTemplate->get_rectTransform()->get_gameObject()->SetActive(true);

    // Measures the padding between the item and the content edges while the content still has its
    // designed size. Take a content rect with y from -28 to 0, an item rect with y from -10 to 10
    // and a local y of -14: offsetMin.y is -10 + 28 - 14 = 4 and offsetMax.y is 10 - 0 - 14 = -4,
    // which is 4 units of padding below and above.
    const Rect contentRect = content->get_rect();
    const Rect itemRect = itemTemplate->get_rectTransform()->get_rect();
    const Vector3 itemLocal = itemTemplate->get_rectTransform()->get_localPosition();
    const Vector2 offsetMin(itemRect.x - contentRect.x + itemLocal.x, itemRect.y - contentRect.y + itemLocal.y);
    const Vector2 offsetMax(itemRect.get_xMax() - contentRect.get_xMax() + itemLocal.x,
                            itemRect.get_yMax() - contentRect.get_yMax() + itemLocal.y);
    const Vector2 itemSize = itemRect.get_size();

    m_ShownItems->Clear();
    Toggle* prev = nullptr;
    corvid::List<OptionData*>* options = get_options();
    for (int32_t i = 0; i < options->Count(); ++i)
    {
        DropdownItem* item = AddItem((*options)[i], itemTemplate, m_ShownItems);
        if (!EventSystems::Alive(item) || !EventSystems::Alive(item->m_Toggle))
            continue;
        Toggle* toggle = item->m_Toggle;
        // Set before the listener is attached below, so marking the current option while building
        // the list does not count as a choice and close it again.
        toggle->set_isOn(i == m_Value);
        auto* selection = NewScriptObject<ItemSelection>();
        selection->m_Dropdown = this;
        selection->m_Item = item;
        // The handler is found by its registered name and argument count, so renaming Changed or
        // altering its parameters must be matched here and in RegisterDropdowns.
        const corvid::Method* changed = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<ItemSelection>::Get()), "Changed", 1);
        toggle->OnValueChanged()->AddListener(
            corvid::Delegate::Create<Events::OrreryAction1<bool>>(selection, changed));
        // The current option takes the selection, so keyboard or gamepad navigation starts from
        // it.
        if (toggle->get_isOn())
            toggle->Select();
        if (EventSystems::Alive(prev))
        {
            // Links neighbours in both directions for explicit navigation: down and right lead to
            // the next item, up and left to the previous one. The Navigation values are local
            // copies, so they take effect only when set back. Reading prev's value afresh keeps
            // the up and left links it received in the previous round.
            Navigation prevNav = prev->get_navigation();
            Navigation toggleNav = toggle->get_navigation();
            prevNav.m_Mode = Navigation::Mode::Assigned;
            toggleNav.m_Mode = Navigation::Mode::Assigned;
            prevNav.m_SelectOnDown = toggle;
            prevNav.m_SelectOnRight = toggle;
            toggleNav.m_SelectOnLeft = prev;
            toggleNav.m_SelectOnUp = prev;
            prev->set_navigation(prevNav);
            toggle->set_navigation(toggleNav);
        }
        prev = toggle;
    }

    const int32_t shown = m_ShownItems->Count();
    // Height is the items plus both paddings. With offsets 4 and -4, item height 20 and three
    // items, it is 4 + 60 + 4 = 68.
    content->set_sizeDelta(Vector2(content->get_sizeDelta().x, offsetMin.y + itemSize.y * float(shown) - offsetMax.y));
    // A list taller than its content is shrunk to fit: at 150 against 68, extraSpace is 82 and the
    // list loses that much. When the content is taller, the list keeps its designed height.
    const float extraSpace = listRect->get_rect().height - content->get_rect().height;
    if (extraSpace > 0)
        listRect->set_sizeDelta(Vector2(listRect->get_sizeDelta().x, listRect->get_sizeDelta().y - extraSpace));

    // Tests the list's four corners in the canvas's local space. One corner outside the canvas on
    // an axis is enough to mirror the list on that axis, for example from below the dropdown to
    // above it. The break keeps it to one flip per axis, since a second would undo the first. This
    // follows the shrinking, so the final size is what gets tested.
    corvid::ArrayOf<Vector3>* corners = corvid::NewArray<Vector3>(4);
    listRect->GetWorldCorners(reinterpret_cast<corvid::Array*>(corners));
    auto* rootRect = static_cast<RectTransform*>(rootCanvas->get_transform());
    const Rect root = rootRect->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            const Vector3 corner = rootRect->InverseTransformPoint(corners->Data()[i]);
            const float along = axis == 0 ? corner.x : corner.y;
            const float min = axis == 0 ? root.get_xMin() : root.get_yMin();
            const float max = axis == 0 ? root.get_xMax() : root.get_yMax();
            if (along < min || along > max)
            {
                RectTransformUtility::FlipLayoutOnAxis(listRect, axis, false, false);
                break;
            }
        }
    }

    // Anchors each item to the bottom of the content and counts positions from there, so the first
    // option ends up on top. With padding 4, height 20, pivot 0.5 and three items, the y positions
    // are 4 + 40 + 10 = 54, then 34, then 14.
    for (int32_t i = 0; i < shown; ++i)
    {
        RectTransform* rect = (*m_ShownItems)[i]->m_RectTransform;
        rect->set_anchorMin(Vector2(rect->get_anchorMin().x, 0));
        rect->set_anchorMax(Vector2(rect->get_anchorMax().x, 0));
        rect->set_anchoredPosition(
            Vector2(rect->get_anchoredPosition().x,
                    offsetMin.y + itemSize.y * float(shown - 1 - i) + itemSize.y * rect->get_pivot().y));
        rect->set_sizeDelta(Vector2(rect->get_sizeDelta().x, itemSize.y));
    }

    AlphaFadeListFrom(0.15f, 0.0f, 1.0f);
    templateObject->SetActive(false);
    // The item that served as the model is hidden, not destroyed: it stays the first child of the
    // content, and OnSelectItem counts on it being there.
    itemTemplate->get_gameObject()->SetActive(false);
    // Comes last because CreateBlocker reads the sorting values from the canvas of m_ListObject.
    m_BlockerObject = CreateBlocker(rootCanvas);
}

// Makes an invisible, canvas-sized button behind the list, so a click anywhere outside the list
// reaches it and calls Hide. Stretched anchors with a zero sizeDelta make it fill the canvas.
// m_ListObject must already exist.
GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas)
{
    GameObject* blocker = NewScriptObject<GameObject>();
    blocker->ConstructWithName(corvid::NewString("Blocker"));
    RectTransform* rect = OrreryEngine::AddComponent<RectTransform>(blocker);
    rect->SetParentKeepingWorld(rootCanvas->get_transform(), false);
    rect->set_anchorMin(Vector2(0, 0));
    rect->set_anchorMax(Vector2(1, 1));
    rect->set_sizeDelta(Vector2(0, 0));

    Canvas* canvas = OrreryEngine::AddComponent<Canvas>(blocker);
    canvas->set_overrideSorting(true);
    Canvas* listCanvas = OrreryEngine::GetComponent<Canvas>(m_ListObject);
    canvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    // One below the list, so the blocker covers the rest of the UI but not the items: with the
    // list at 30000 it sits at 29999.
    canvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    OrreryEngine::AddComponent<EventSystems::GraphicRaycaster>(blocker);
    Image* image = OrreryEngine::AddComponent<Image>(blocker);
    // Fully transparent, yet the Image is still needed as the graphic that the raycaster can hit.
    image->set_color(Color(0, 0, 0, 0));
    Button* button = OrreryEngine::AddComponent<Button>(blocker);
    const corvid::Method* hide =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Dropdown>::Get()), "Hide", 0);
    button->get_onClick()->AddListener(corvid::Delegate::Create<Events::OrreryAction>(this, hide));
    return blocker;
}

void Dropdown::DestroyBlocker(GameObject* blocker)
{
    Object::Destroy(blocker, 0.0f);
}

// This and the other create and destroy methods are registered as virtual hooks. An override that
// changes how a list, item or blocker is made, for example by pooling, should change the matching
// destroy method too.
GameObject* Dropdown::CreateDropdownList(GameObject* templateObject)
{
    return OrreryEngine::Instantiate<GameObject>(templateObject);
}

void Dropdown::DestroyDropdownList(GameObject* list)
{
    Object::Destroy(list, 0.0f);
}

DropdownItem* Dropdown::CreateItem(DropdownItem* itemTemplate)
{
    return OrreryEngine::Instantiate<DropdownItem>(itemTemplate);
}

void Dropdown::DestroyItem(DropdownItem* item)
{
    (void)item; // the items go with the list, whose children they are
}

// Copies the model item, places it in the same parent, fills it from the option and appends it to
// items. Returns null, and adds nothing, if the copy or its rect is not alive, so callers must
// check the result.
DropdownItem* Dropdown::AddItem(OptionData* data, DropdownItem* itemTemplate, corvid::List<DropdownItem*>* items)
{
    DropdownItem* item = CreateItem(itemTemplate);
    if (!EventSystems::Alive(item) || !EventSystems::Alive(item->m_RectTransform))
        return nullptr;
    item->m_RectTransform->SetParentKeepingWorld(itemTemplate->m_RectTransform->get_parent(), false);
    GameObject* go = item->get_gameObject();
    go->SetActive(true);
    char number[16];
    // The count before the append is the item's index, so the first option with the text Small is
    // named "Item 0: Small".
    snprintf(number, sizeof(number), "%d", int(items->Count()));
    std::string name = std::string("Item ") + number + ": ";
    name += corvid::ToUTF8(TextOrCleared(data)).c_str();
    go->set_name(corvid::NewString(name.c_str()));
    // Clears any state copied from the model; Show then turns on only the toggle of the current
    // option.
    if (EventSystems::Alive(item->m_Toggle))
        item->m_Toggle->set_isOn(false);
    if (EventSystems::Alive(item->m_Text))
        item->m_Text->set_text(data->m_Text);
    if (EventSystems::Alive(item->m_Image))
        ShowSprite(item->m_Image, data->m_Image);
    items->Add(item);
    return item;
}

// Turns the chosen toggle back into an option index by its position among its siblings, then
// stores the value and closes the list.
void Dropdown::OnSelectItem(Toggle* toggle)
{
    // Clicking the option that is already chosen switches its toggle off, so it is switched on
    // again to stay marked. The value is then unchanged, and while playing set_value returns
    // without an event, but the list still closes.
    if (!toggle->get_isOn())
        toggle->set_isOn(true);
    Transform* own = toggle->get_transform();
    Transform* parent = own->get_parent();
    int32_t selected = -1;
    for (int32_t i = 0; i < parent->get_childCount(); ++i)
    {
        if (parent->GetChild(i) == own)
        {
            // For example, option 2 is child 3 of the content, giving 3 - 1 = 2. The model itself
            // would give -1, which the check below rejects.
            selected = i - 1; // the content's first child is the hidden item template
            break;
        }
    }
    if (selected < 0)
        return;
    set_value(selected);
    Hide();
}

// Starts the fade-out and leaves the destruction to a coroutine of the same length. The blocker
// goes at once, so the rest of the UI can be used during the fade, and the selection returns to
// the dropdown. Without an open list, only the blocker cleanup and the selection take place.
void Dropdown::Hide()
{
    if (EventSystems::Alive(m_ListObject))
    {
        AlphaFadeList(0.15f, 0.0f);
        if (IsActive())
            StartCoroutine(DelayedDestroyDropdownList(0.15f));
    }
    if (EventSystems::Alive(m_BlockerObject))
        DestroyBlocker(m_BlockerObject);
    m_BlockerObject = nullptr;
    Select();
}

// Starts from the current alpha, so closing a list that has only reached 0.4 fades from 0.4 and
// does not jump to full first. The caller makes sure m_ListObject is alive.
void Dropdown::AlphaFadeList(float duration, float alpha)
{
    CanvasGroup* group = OrreryEngine::GetComponent<CanvasGroup>(m_ListObject);
    AlphaFadeListFrom(duration, group->get_alpha(), alpha);
}

// Runs the fade through SetAlpha, which is looked up by its registered name with one argument.
// Equal start and end values need no tween. Time scale is ignored so that the list also opens and
// closes while the game is paused.
void Dropdown::AlphaFadeListFrom(float duration, float start, float end)
{
    if (end == start)
        return;
    CoroutineTween::FloatTween tween;
    tween.m_Duration = duration;
    tween.m_StartValue = start;
    tween.m_TargetValue = end;
    tween.m_IgnoreTimeScale = true;
    const corvid::Method* setAlpha =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Dropdown>::Get()), "SetAlpha", 1);
    tween.AddOnChangedCallback(corvid::Delegate::Create<Events::OrreryAction1<float>>(this, setAlpha));
    m_AlphaFader->StartTween(tween);
}

// Called for each step of the tween, which may outlast the list, hence the check before the
// CanvasGroup is used.
void Dropdown::SetAlpha(float alpha)
{
    if (!EventSystems::Alive(m_ListObject))
        return;
    OrreryEngine::GetComponent<CanvasGroup>(m_ListObject)->set_alpha(alpha);
}

// Waits in real time, matching a fade that ignores time scale, then passes the items to
// DestroyItem before the list itself goes. Clearing m_ListObject at the end is what lets Show open
// a new list.
corvid::IEnumerator* Dropdown::DelayedDestroyDropdownList(float delay)
{
    co_yield NewWaitForSecondsRealtime(delay);
    for (int32_t i = 0; i < m_ShownItems->Count(); ++i)
        if (EventSystems::Alive((*m_ShownItems)[i]))
            DestroyItem((*m_ShownItems)[i]);
    m_ShownItems->Clear();
    if (EventSystems::Alive(m_ListObject))
        DestroyDropdownList(m_ListObject);
    m_ListObject = nullptr;
}

// Hovering moves the event system's selection to this item, so pointer and keyboard share one
// highlighted entry and a following submit acts on the item under the pointer.
void DropdownItem::OnPointerEnter(EventSystems::PointerEventData* eventData)
{
    (void)eventData;
    EventSystems::EventSystem* current = EventSystems::EventSystem::get_current();
    if (EventSystems::Alive(current))
        current->SetSelectedGameObjectDefault(get_gameObject());
}

// While the list is open the selection is on an item, so cancel arrives here and not at the
// dropdown. The owner is found by walking up the parents, which works when the template, and so
// the list beside it, lies under the Dropdown.
void DropdownItem::OnCancel(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    Dropdown* dropdown = OrreryEngine::GetComponentInParent<Dropdown>(static_cast<Component*>(this));
    if (EventSystems::Alive(dropdown))
        dropdown->Hide();
}

// Registers the classes with the runtime and returns false if one fails; the && chain skips the
// classes after a failure. The names given to Hide, SetAlpha and Changed are the ones used by the
// lookups above, so both places must change together. Fields without SerializeField, such as
// m_ListObject and m_ShownItems, hold state of the running list only.
bool RegisterDropdowns(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    bool ok = CORVID_CLASS(image, DropdownItem, ns, "DropdownItem")
                  .Parent<MonoBehaviour>()
                  .Implements(ClassOf<EventSystems::IPointerEnterHandler>::Get())
                  .Implements(ClassOf<EventSystems::ICancelHandler>::Get())
                  .Field("m_Text", &DropdownItem::m_Text, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Image", &DropdownItem::m_Image, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_RectTransform", &DropdownItem::m_RectTransform, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Field("m_Toggle", &DropdownItem::m_Toggle, kFieldPrivate)
                  .FieldAttribute(ClassOf<SerializeField>::Get())
                  .Method<&DropdownItem::get_text>("get_text")
                  .Method<&DropdownItem::set_text>("set_text")
                  .Method<&DropdownItem::get_image>("get_image")
                  .Method<&DropdownItem::set_image>("set_image")
                  .Method<&DropdownItem::get_rectTransform>("get_rectTransform")
                  .Method<&DropdownItem::set_rectTransform>("set_rectTransform")
                  .Method<&DropdownItem::get_toggle>("get_toggle")
                  .Method<&DropdownItem::set_toggle>("set_toggle")
                  .Method<&DropdownItem::OnPointerEnter>("OnPointerEnter", kMethodVirtual)
                  .Method<&DropdownItem::OnCancel>("OnCancel", kMethodVirtual)
                  .Register() != nullptr;
    using T = Dropdown;
    // Registered before its nested types, which refer to it through NestedIn. The three AddOptions
    // overloads share one name and one argument count, so a lookup by those two alone cannot tell
    // them apart.
    ok = ok && CORVID_CLASS(image, Dropdown, ns, "Dropdown")
                       .Parent<Selectable>()
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Implements(ClassOf<EventSystems::IPointerClickHandler>::Get())
                       .Implements(ClassOf<EventSystems::ISubmitHandler>::Get())
                       .Implements(ClassOf<EventSystems::ICancelHandler>::Get())
                       .Field("m_Template", &T::m_Template, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_CaptionText", &T::m_CaptionText, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_CaptionImage", &T::m_CaptionImage, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_ItemText", &T::m_ItemText, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_ItemImage", &T::m_ItemImage, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_Value", &T::m_Value, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_Options", &T::m_Options, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_OnValueChanged", &T::m_OnValueChanged, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_ListObject", &T::m_ListObject, kFieldPrivate)
                       .Field("m_BlockerObject", &T::m_BlockerObject, kFieldPrivate)
                       .Field("m_ShownItems", &T::m_ShownItems, kFieldPrivate)
                       .Field("m_AlphaFader", &T::m_AlphaFader, kFieldPrivate)
                       .Field("m_TemplateValid", &T::m_TemplateValid, kFieldPrivate)
                       .StaticField("s_EmptyOption", &T::s_EmptyOption, kFieldPrivate)
                       .Constructor<&T::Construct>()
                       .Method<&T::get_template>("get_template")
                       .Method<&T::set_template>("set_template")
                       .Method<&T::get_captionText>("get_captionText")
                       .Method<&T::set_captionText>("set_captionText")
                       .Method<&T::get_captionImage>("get_captionImage")
                       .Method<&T::set_captionImage>("set_captionImage")
                       .Method<&T::get_itemText>("get_itemText")
                       .Method<&T::set_itemText>("set_itemText")
                       .Method<&T::get_itemImage>("get_itemImage")
                       .Method<&T::set_itemImage>("set_itemImage")
                       .Method<&T::get_options>("get_options")
                       .Method<&T::set_options>("set_options")
                       .Method<&T::get_onValueChanged>("get_onValueChanged")
                       .Method<&T::set_onValueChanged>("set_onValueChanged")
                       .Method<&T::get_value>("get_value")
                       .Method<&T::set_value>("set_value")
                       .Method<&T::AddOptions>("AddOptions")
                       .Method<&T::AddOptionTexts>("AddOptions")
                       .Method<&T::AddOptionSprites>("AddOptions")
                       .Method<&T::ClearOptions>("ClearOptions")
                       .Method<&T::RefreshShownValue>("RefreshShownValue")
                       .Method<&T::Show>("Show")
                       .Method<&T::Hide>("Hide")
                       .Method<&T::SetAlpha>("SetAlpha")
                       .Method<&T::OnSelectItem>("OnSelectItem")
                       .Method<&T::DelayedDestroyDropdownList>("DelayedDestroyDropdownList")
                       .Method<&T::OnPointerClick>("OnPointerClick", kMethodVirtual)
                       .Method<&T::OnSubmit>("OnSubmit", kMethodVirtual)
                       .Method<&T::OnCancel>("OnCancel", kMethodVirtual)
                       .Method<&T::CreateBlocker>("CreateBlocker", kMethodVirtual)
                       .Method<&T::DestroyBlocker>("DestroyBlocker", kMethodVirtual)
                       .Method<&T::CreateDropdownList>("CreateDropdownList", kMethodVirtual)
                       .Method<&T::DestroyDropdownList>("DestroyDropdownList", kMethodVirtual)
                       .Method<&T::CreateItem>("CreateItem", kMethodVirtual)
                       .Method<&T::DestroyItem>("DestroyItem", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Dropdown::OptionData, "", "OptionData")
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Dropdown>::Get())
                       .Field("m_Text", &Dropdown::OptionData::m_Text, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_Image", &Dropdown::OptionData::m_Image, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Method<&Dropdown::OptionData::get_text>("get_text")
                       .Method<&Dropdown::OptionData::set_text>("set_text")
                       .Method<&Dropdown::OptionData::get_image>("get_image")
                       .Method<&Dropdown::OptionData::set_image>("set_image")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Dropdown::OptionDataList, "", "OptionDataList")
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Dropdown>::Get())
                       .Field("m_Options", &Dropdown::OptionDataList::m_Options, kFieldPrivate)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Constructor<&Dropdown::OptionDataList::Construct>()
                       .Method<&Dropdown::OptionDataList::get_options>("get_options")
                       .Method<&Dropdown::OptionDataList::set_options>("set_options")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Dropdown::DropdownEvent, "", "DropdownEvent")
                       .Parent<Events::IntEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Dropdown>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Dropdown::ItemSelection, "", "ItemSelection")
                       .NestedIn(ClassOf<Dropdown>::Get())
                       .Field("m_Dropdown", &Dropdown::ItemSelection::m_Dropdown, kFieldPrivate)
                       .Field("m_Item", &Dropdown::ItemSelection::m_Item, kFieldPrivate)
                       .Method<&Dropdown::ItemSelection::Changed>("Changed")
                       .Register() != nullptr;
    // Event handlers are published only once every class has registered, so the event system is
    // not given handlers for a half-registered set.
    if (ok)
    {
        EventSystems::PublishEventHandler<EventSystems::IPointerEnterHandler, DropdownItem>();
        EventSystems::PublishEventHandler<EventSystems::ICancelHandler, DropdownItem>();
        EventSystems::PublishEventHandler<EventSystems::IPointerClickHandler, Dropdown>();
        EventSystems::PublishEventHandler<EventSystems::ISubmitHandler, Dropdown>();
        EventSystems::PublishEventHandler<EventSystems::ICancelHandler, Dropdown>();
    }
    return ok;
}
} // namespace OrreryEngine::UI
