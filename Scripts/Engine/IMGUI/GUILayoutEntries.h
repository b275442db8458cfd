#pragma once
#include <string>
// The automatic layout's tree: size options, leaf entries and groups that
// arrange their children in a row or a column. Widths are settled for the
// whole tree before heights, each as a measuring pass bottom-up and a placing
// pass top-down:
//
//   GUILayoutGroup* row = GUILayoutGroup::New();
//   row->isVertical = false;
//   row->Add(GUILayoutEntry::New(10, 10, 5, 5, style));
//   row->CalcWidth();  row->SetHorizontal(0, 200);
//   row->CalcHeight(); row->SetVertical(0, 40);
//   Rect placed = row->GetNext()->rect;
//
// Main thread only, inside a GUI pass.
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "corvid/Toolkit/Collections.h"

namespace OrreryEngine
{
class GUILayoutOption : public corvid::Object
{
public:
    enum Type : int32_t
    {
        fixedWidth = 0,
        fixedHeight = 1,
        minWidth = 2,
        maxWidth = 3,
        minHeight = 4,
        maxHeight = 5,
        stretchWidth = 6,
        stretchHeight = 7,
        spacing = 13
    };
    int32_t type = 0;
    corvid::Object* value = nullptr;

    static GUILayoutOption* New(int32_t type, corvid::Object* value);
    void Construct(int32_t inType, corvid::Object* inValue)
    {
        type = inType;
        value = inValue;
    }
    // The value as the kind's type; InvalidCastException for another boxed type.
    float FloatValue() const;
    int32_t IntValue() const;
};
using GUILayoutOptions = corvid::ArrayOf<GUILayoutOption*>;

class GUILayoutEntry : public corvid::Object
{
public:
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    Rect rect;
    int32_t stretchWidth = 0;
    int32_t stretchHeight = 0;
    GUIStyle* m_Style = nullptr;

    static inline int32_t indent = 0;

    static GUILayoutEntry* New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    static GUILayoutEntry* NewWithOptions(float minWidth, float maxWidth, float minHeight, float maxHeight,
                                          GUIStyle* style, GUILayoutOptions* options);
    void Construct(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight, GUIStyle* style);
    void ConstructWithOptions(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight, GUIStyle* style,
                              GUILayoutOptions* options);

    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value)
    {
        m_Style = value;
        ApplyStyleSettings(value);
    }
    // A space entry: its style is the layout's shared space style.
    bool IsSpace() const;

    virtual RectOffset* get_margin();
    virtual void CalcWidth() {}
    virtual void CalcHeight() {}
    virtual void SetHorizontal(float x, float width);
    virtual void SetVertical(float y, float height);
    virtual void ApplyStyleSettings(GUIStyle* style);
    virtual void ApplyOptions(GUILayoutOptions* options);
    // Debugging text: indentation, style and type, the rectangle's edges and
    // the size ranges ("+": stretches on that axis); a group adds its children.
    virtual corvid::String* ToString();

protected:
    std::string EntryText() const;
};

class GUILayoutGroup : public GUILayoutEntry
{
public:
    corvid::List<GUILayoutEntry*>* entries = nullptr;
    bool isVertical = true;
    bool resetCoords = false;
    float spacing = 0.0f;
    bool isWindow = false;
    int32_t windowID = -1;
    int32_t m_Cursor = 0;
    int32_t m_StretchableCountX = 100;
    int32_t m_StretchableCountY = 100;
    // Set by height options and read by CalcWidth; set by width options and read by CalcHeight.
    bool m_WidthPadding = false;
    bool m_HeightPadding = false;
    float m_ChildMinWidth = 100.0f;
    float m_ChildMaxWidth = 100.0f;
    float m_ChildMinHeight = 100.0f;
    float m_ChildMaxHeight = 100.0f;
    RectOffset* m_Margin = nullptr;

    static GUILayoutGroup* New();
    void Construct();

    void Add(GUILayoutEntry* entry) { entries->Add(entry); }
    GUILayoutEntry* GetNext();
    void ResetCursor() { m_Cursor = 0; }

    RectOffset* get_margin() override { return m_Margin; }
    void CalcWidth() override;
    void CalcHeight() override;
    void SetHorizontal(float x, float width) override;
    void SetVertical(float y, float height) override;
    void ApplyStyleSettings(GUIStyle* style) override;
    void ApplyOptions(GUILayoutOptions* options) override;
    corvid::String* ToString() override;

private:
    // One axis of measuring or placing; the column and row forms of both axes.
    void CalcAxis(bool horizontal);
    void PlaceAcross(float position, float extent, bool horizontal);
    void PlaceAlong(float position, float extent, bool horizontal);
};

// A leaf whose height follows the width it was given (word-wrapped text).
// A group that may be smaller than its content: an axis that scrolls measures
// as shrinkable (a minimum of 32 at most) and places its content at full size,
// taking room for the scroll bar it then needs.
class GUIScrollGroup : public GUILayoutGroup
{
public:
    float calcMinWidth = 0.0f;
    float calcMaxWidth = 0.0f;
    float calcMinHeight = 0.0f;
    float calcMaxHeight = 0.0f;
    float clientWidth = 0.0f;
    float clientHeight = 0.0f;
    bool allowHorizontalScroll = true;
    bool allowVerticalScroll = true;
    bool needsHorizontalScrollbar = false;
    bool needsVerticalScrollbar = false;
    GUIStyle* horizontalScrollbar = nullptr;
    GUIStyle* verticalScrollbar = nullptr;

    static GUIScrollGroup* New();

    void CalcWidth() override;
    void CalcHeight() override;
    void SetHorizontal(float x, float width) override;
    void SetVertical(float y, float height) override;

private:
    float VerticalBarRoom();
    float HorizontalBarRoom();
};

class GUIWordWrapSizer : public GUILayoutEntry
{
public:
    GUIContent* m_Content = nullptr;
    float m_ForcedMinHeight = 0.0f;
    float m_ForcedMaxHeight = 0.0f;

    static GUIWordWrapSizer* New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);
    void ConstructSizer(GUIStyle* style, GUIContent* content, GUILayoutOptions* options);
    void CalcWidth() override;
    void CalcHeight() override;
};

// The layout's shared styles; the space style marks space entries (none until
// the layout front end makes one).
struct GUILayoutStyles
{
    static inline GUIStyle* s_SpaceStyle = nullptr;
};

bool RegisterLayoutEntryClasses(corvid::Image* image);
} // namespace OrreryEngine
