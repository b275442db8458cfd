#pragma once
// A selectable showing its selected option in a caption; a click or submit
// opens a list cloned from a template, one toggle item per option, drawn by
// its own sorting canvas above the rest of the UI and backed by a full-canvas
// blocker that closes it when clicked outside. Choosing an item sets the value
// and closes the list with a short fade.
//
//   dropdown->AddOptions(names);   // strings, sprites or option records
//   dropdown->Show();              // the list opens over everything
//
// Main thread only.
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Text.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/Tweens.h"

namespace OrreryEngine::UI
{
class Dropdown;

class DropdownItem : public MonoBehaviour
{
public:
    Text* m_Text = nullptr;
    Image* m_Image = nullptr;
    RectTransform* m_RectTransform = nullptr;
    Toggle* m_Toggle = nullptr;

    Text* get_text() { return m_Text; }
    void set_text(Text* value) { m_Text = value; }
    Image* get_image() { return m_Image; }
    void set_image(Image* value) { m_Image = value; }
    RectTransform* get_rectTransform() { return m_RectTransform; }
    void set_rectTransform(RectTransform* value) { m_RectTransform = value; }
    Toggle* get_toggle() { return m_Toggle; }
    void set_toggle(Toggle* value) { m_Toggle = value; }

    virtual void OnPointerEnter(EventSystems::PointerEventData* eventData);
    virtual void OnCancel(EventSystems::BaseEventData* eventData);
};

class Dropdown : public Selectable
{
public:
    class OptionData : public corvid::Object
    {
    public:
        corvid::String* m_Text = nullptr;
        Sprite* m_Image = nullptr;

        static OptionData* New(corvid::String* text, Sprite* image);
        corvid::String* get_text() { return m_Text; }
        void set_text(corvid::String* value) { m_Text = value; }
        Sprite* get_image() { return m_Image; }
        void set_image(Sprite* value) { m_Image = value; }
    };
    class OptionDataList : public corvid::Object
    {
    public:
        corvid::List<OptionData*>* m_Options = nullptr;

        void Construct() { m_Options = corvid::List<OptionData*>::New(); }
        corvid::List<OptionData*>* get_options() { return m_Options; }
        void set_options(corvid::List<OptionData*>* value) { m_Options = value; }
    };
    class DropdownEvent : public Events::IntEvent
    {
    };
    // The listener each shown item's toggle gets: it picks that item whatever the toggle reports.
    class ItemSelection : public corvid::Object
    {
    public:
        Dropdown* m_Dropdown = nullptr;
        DropdownItem* m_Item = nullptr;
        void Changed(bool isOn);
    };

    RectTransform* m_Template = nullptr;
    Text* m_CaptionText = nullptr;
    Image* m_CaptionImage = nullptr;
    Text* m_ItemText = nullptr;
    Image* m_ItemImage = nullptr;
    int32_t m_Value = 0;
    OptionDataList* m_Options = nullptr;
    DropdownEvent* m_OnValueChanged = nullptr;
    GameObject* m_ListObject = nullptr;
    GameObject* m_BlockerObject = nullptr;
    corvid::List<DropdownItem*>* m_ShownItems = nullptr;
    CoroutineTween::TweenRunner<CoroutineTween::FloatTween>* m_AlphaFader = nullptr;
    bool m_TemplateValid = false;

    static OptionData* s_EmptyOption;
    static OptionData* EmptyOption();

    void Construct();
    DropdownEvent* get_onValueChanged();
    void set_onValueChanged(DropdownEvent* value) { m_OnValueChanged = value; }

    RectTransform* get_template() { return m_Template; }
    void set_template(RectTransform* value);
    Text* get_captionText() { return m_CaptionText; }
    void set_captionText(Text* value);
    Image* get_captionImage() { return m_CaptionImage; }
    void set_captionImage(Image* value);
    Text* get_itemText() { return m_ItemText; }
    void set_itemText(Text* value);
    Image* get_itemImage() { return m_ItemImage; }
    void set_itemImage(Image* value);
    corvid::List<OptionData*>* get_options() { return m_Options->m_Options; }
    void set_options(corvid::List<OptionData*>* value);
    int32_t get_value() { return m_Value; }
    void set_value(int32_t value);

    void AddOptions(corvid::List<OptionData*>* options);
    void AddOptionTexts(corvid::List<corvid::String*>* options);
    void AddOptionSprites(corvid::List<Sprite*>* options);
    void ClearOptions();
    void RefreshShownValue();

    void Awake() override;
    virtual void OnPointerClick(EventSystems::PointerEventData* eventData);
    virtual void OnSubmit(EventSystems::BaseEventData* eventData);
    virtual void OnCancel(EventSystems::BaseEventData* eventData);
    void Show();
    void Hide();

    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blocker);
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* list);
    virtual DropdownItem* CreateItem(DropdownItem* itemTemplate);
    virtual void DestroyItem(DropdownItem* item);

    void SetupTemplate();
    DropdownItem* AddItem(OptionData* data, DropdownItem* itemTemplate, corvid::List<DropdownItem*>* items);
    void OnSelectItem(Toggle* toggle);
    void AlphaFadeList(float duration, float alpha);
    void AlphaFadeListFrom(float duration, float start, float end);
    void SetAlpha(float alpha);
    corvid::IEnumerator* DelayedDestroyDropdownList(float delay);
};

bool RegisterDropdowns(corvid::Image* image);
} // namespace OrreryEngine::UI
