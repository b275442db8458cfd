/*
 * Holds the declarations and shared static state that one GUI event passes through. Controls keep
 * nothing for their caller: rect, content, style and current value go in as arguments and the
 * outcome comes back as the return value, so it has to be stored by whoever calls. Event, GUIStyle
 * and GUIStyleState are wrappers around a native pointer, each with its own Finalize. Sliders
 * split their work in two: a SliderHandler exists for one event, while SliderState and a few GUI
 * statics hold what must last from one event to the next. Drawing depends on the current matrix,
 * colours and skin, which stay changed until somebody puts them back.
 */
#pragma once
// The immediate-mode GUI's script classes, assembly "OrreryEngine.IMGUIModule.dll":
// the event a running "OnGUI" sees, styles and style states over native style
// records, skins, contents, the GUI utility that opens and closes every GUI
// pass for the native dispatch, the clip forwarders and the controls drawn at
// explicit rectangles:
//
//   void OnGUI()
//   {
//       if (GUI::Button(Rect(10, 10, 100, 30), corvid::NewString("Cast")))
//           ...                                          // the event of the click
//       value = GUI::HorizontalSlider(Rect(10, 50, 110, 12), value, 0, 10,
//                                     GUI::get_skin()->get_horizontalSlider(),
//                                     GUI::get_skin()->get_horizontalSliderThumb());
//   }
//
// Members reach the native GUI only through IMGUIInternalCalls.def. Operations
// that draw, take control ids or touch the skin throw ArgumentException outside
// a GUI pass. Main thread only; the static state is unguarded.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
// Texture and Material appear below only as pointers, so a declaration is enough here; code that
// calls into one must include its full definition, as the fixture does with TextureClasses.h.
class Texture;
class Material;
class GUISkin;

// Event::get_type() and get_rawType() return a plain int32_t, so callers cast the enumerator to
// compare, and the explicit numbers are part of the interface. Values 17 to 19 are not assigned,
// so the range has a hole and must not be treated as a dense table index.
enum class EventType : int32_t
{
    mouseDown = 0,
    mouseUp = 1,
    mouseMove = 2,
    mouseDrag = 3,
    keyDown = 4,
    keyUp = 5,
    scrollWheel = 6,
    repaint = 7,
    layout = 8,
    dragUpdated = 9,
    dragPerform = 10,
    ignore = 11,
    used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
    DragExited = 15,
    ContextClick = 16,
    MouseEnterWindow = 20,
    MouseLeaveWindow = 21
};

// The control id calls in GUIUtility take this as an int32_t next to the int32_t hint. The
// compiler will therefore not catch the two arguments being swapped.
enum class FocusType : int32_t
{
    Native = 0,
    Keyboard = 1,
    Passive = 2
};

class Event : public corvid::Object
{
public:
    // The sole instance field: a managed Event stores no event data itself, so whatever its
    // members report has to come through this handle.
    corvid::IntPtr m_NativeEvent;

    // Starts null, and get_current() returns it without a check. Code that may run while no event
    // is being handled has to test for null before calling a member on the result.
    static inline Event* s_Current = nullptr;
    static inline Event* s_MasterEvent = nullptr;

    static Event* New(int32_t displayIndex);
    void Construct();
    void ConstructForDisplay(int32_t displayIndex);
    static void Finalize(corvid::Object* object);

    int32_t get_rawType();
    int32_t get_type();
    int32_t GetTypeForControl(int32_t controlID);
    Vector2 get_mousePosition();
    int32_t get_modifiers();
    char16_t get_character();
    corvid::String* get_commandName();
    int32_t get_keyCode();
    void set_displayIndex(int32_t value);
    bool get_isKey();
    bool get_isMouse();
    void Use();

    static Event* get_current() { return s_Current; }
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
    static bool PopEvent(Event* target);

    // GetHashCode and Equals have to change together: two events that compare equal must give the
    // same hash, or hashed collections will fail to find them.
    int32_t GetHashCode();
    bool Equals(corvid::Object* other);
    corvid::String* ToString();
};

class GUIContent : public corvid::Object
{
public:
    // Text, image and tooltip all start null, and the inline accessors pass null through in both
    // directions. Anything that reads a content has to cope with each part being absent.
    corvid::String* m_Text = nullptr;
    Texture* m_Image = nullptr;
    corvid::String* m_Tooltip = nullptr;

    static inline GUIContent* s_Text = nullptr;
    static inline GUIContent* s_Image = nullptr;
    static inline GUIContent* s_TextImage = nullptr;
    static inline GUIContent* s_None = nullptr;

    static GUIContent* New();
    static GUIContent* NewWithText(corvid::String* text);
    void Construct();
    void ConstructWithText(corvid::String* text);
    void ConstructFull(corvid::String* text, Texture* image, corvid::String* tooltip);
    void ConstructCopy(GUIContent* source);

    corvid::String* get_text() { return m_Text; }
    void set_text(corvid::String* value) { m_Text = value; }
    Texture* get_image() { return m_Image; }
    void set_image(Texture* value) { m_Image = value; }
    corvid::String* get_tooltip() { return m_Tooltip; }
    void set_tooltip(corvid::String* value) { m_Tooltip = value; }

    // Returns the one shared object, not a copy, and its setters are public. Setting a text or
    // image on it would change it for all other users of the empty content, so take a fresh
    // GUIContent from New() when a part has to be filled in.
    static GUIContent* get_none() { return s_None; }
    static GUIContent* Temp(corvid::String* text);
    static void ClearStaticCache();
    static void StaticConstructor();
};

class GUIStyleState : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    corvid::Object* m_SourceStyle = nullptr;

    void Construct();
    static void Finalize(corvid::Object* object);
};

class GUIStyle : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    GUIStyleState* m_Normal = nullptr;
    GUIStyleState* m_Hover = nullptr;
    GUIStyleState* m_Active = nullptr;
    GUIStyleState* m_Focused = nullptr;
    GUIStyleState* m_OnNormal = nullptr;
    GUIStyleState* m_OnHover = nullptr;
    GUIStyleState* m_OnActive = nullptr;
    GUIStyleState* m_OnFocused = nullptr;
    RectOffset* m_Border = nullptr;
    RectOffset* m_Padding = nullptr;
    RectOffset* m_Margin = nullptr;
    RectOffset* m_Overflow = nullptr;

    static inline GUIStyle* s_None = nullptr;

    static GUIStyle* New();
    void Construct();
    static void Finalize(corvid::Object* object);
    static GUIStyle* get_none();

    // Each getter passes its own cache field by reference together with the number of the native
    // offset it stands for. The numbers run border 0, margin 1, padding 2, overflow 3, whereas the
    // fields are declared border, padding, margin, overflow; numbering by field order would swap
    // margin and padding.
    RectOffset* get_border() { return OffsetWrapper(m_Border, 0); }
    RectOffset* get_margin() { return OffsetWrapper(m_Margin, 1); }
    RectOffset* get_padding() { return OffsetWrapper(m_Padding, 2); }
    RectOffset* get_overflow() { return OffsetWrapper(m_Overflow, 3); }

    corvid::String* get_name();
    int32_t get_imagePosition();
    bool get_wordWrap();
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    bool get_isHeightDependantOnWidth();

    void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
    // Shorthand for a control without an on state: the same call as Draw with `on` fixed to false.
    void DrawOff(Rect position, GUIContent* content, int32_t controlID) { Draw(position, content, controlID, false); }
    Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
    float CalcHeight(GUIContent* content, float width);
    // Both widths come back through the reference parameters, so the caller has to supply two
    // float variables.
    void CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth);
    static void SetDefaultFont(Object* font);
    corvid::String* ToString();

private:
    // `cached` refers to the style's pointer field itself, not to a copy of it, so a wrapper
    // created for a null field can be stored there and found again by the next getter call.
    RectOffset* OffsetWrapper(RectOffset*& cached, int32_t index);
};

class GUISettings : public corvid::Object
{
public:
    bool m_DoubleClickSelectsWord = true;
    bool m_TripleClickSelectsLine = true;
    Color m_CursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    float m_CursorFlashSpeed = -1.0f;
    Color m_SelectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);

    // Empty because the field initializers above already supply the default settings.
    void Construct() {}
};

// The twenty standard styles in their serialized order.
class GUISkin : public ScriptableObject
{
public:
    Object* m_Font = nullptr;
    // The order of these fields matters, so a style should not be inserted or moved among them;
    // m_CustomStyles is the place for additional ones. The getters return the pointers as stored,
    // which means null for a style that has not been filled in.
    GUIStyle* m_box = nullptr;
    GUIStyle* m_button = nullptr;
    GUIStyle* m_toggle = nullptr;
    GUIStyle* m_label = nullptr;
    GUIStyle* m_textField = nullptr;
    GUIStyle* m_textArea = nullptr;
    GUIStyle* m_window = nullptr;
    GUIStyle* m_horizontalSlider = nullptr;
    GUIStyle* m_horizontalSliderThumb = nullptr;
    GUIStyle* m_verticalSlider = nullptr;
    GUIStyle* m_verticalSliderThumb = nullptr;
    GUIStyle* m_horizontalScrollbar = nullptr;
    GUIStyle* m_horizontalScrollbarThumb = nullptr;
    GUIStyle* m_horizontalScrollbarLeftButton = nullptr;
    GUIStyle* m_horizontalScrollbarRightButton = nullptr;
    GUIStyle* m_verticalScrollbar = nullptr;
    GUIStyle* m_verticalScrollbarThumb = nullptr;
    GUIStyle* m_verticalScrollbarUpButton = nullptr;
    GUIStyle* m_verticalScrollbarDownButton = nullptr;
    GUIStyle* m_ScrollView = nullptr;
    corvid::ArrayOf<GUIStyle*>* m_CustomStyles = nullptr;
    GUISettings* m_Settings = nullptr;
    corvid::Object* m_Styles = nullptr;

    static inline corvid::MulticastDelegate* m_SkinChanged = nullptr;
    // Separate from GUI::s_Skin: the two static pointers can name different skins, so a change to
    // how skins are switched has to consider both.
    static inline GUISkin* current = nullptr;

    void Construct();
    Object* get_font() { return m_Font; }
    GUIStyle* get_box() { return m_box; }
    GUIStyle* get_button() { return m_button; }
    GUIStyle* get_label() { return m_label; }
    GUIStyle* get_horizontalSlider() { return m_horizontalSlider; }
    GUIStyle* get_horizontalSliderThumb() { return m_horizontalSliderThumb; }
    void MakeCurrent();
};

class ExitGUIException : public corvid::Exception
{
public:
    void Construct() {}
};

class GUITargetAttribute : public corvid::Attribute
{
public:
    int32_t displayMask = 0;
    // Sets all 32 bits, so a constructed attribute selects every display its mask can express
    // until a narrower value is stored. For example, mask 5 is binary 101 and selects displays 0
    // and 2. Before this runs the field is 0, which selects none.
    void Construct() { displayMask = -1; }
    // The display mask the attribute on the class's instance method of that name
    // gives (bit d: display d); -1 without such a method or attribute.
    static int32_t GetGUITargetAttrValue(corvid::ReflectionType* klass, corvid::String* methodName);
};

class SliderState : public corvid::Object
{
public:
    // A SliderHandler is gone once its event is handled, so the mouse position and value at the
    // start of a drag are remembered here for the drag events that follow. They mean something
    // only while isDragging is true.
    float dragStartPos = 0.0f;
    float dragStartValue = 0.0f;
    bool isDragging = false;
    void Construct() {}
};

class GUIClip : public corvid::Object
{
public:
    static Matrix4x4 GetMatrix();
    static void SetMatrix(Matrix4x4 m);
    static Vector2 Unclip(Vector2 pos);
};

class GUIUtility : public corvid::Object
{
public:
    static inline int32_t s_SkinMode = 0;
    static inline int32_t s_OriginalID = 0;
    static inline bool guiIsExiting = false;

    // Entry points of the native dispatch.
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    static void EndGUI(int32_t layoutType);
    static bool EndGUIFromException(corvid::Exception* exception);
    static bool EndContainerGUIFromException(corvid::Exception* exception);
    static bool ProcessEvent(int32_t instanceID, corvid::IntPtr nativeEventPtr);
    // Both capture calls have empty bodies, so they change no state, however often or in whatever
    // order they are called.
    static void TakeCapture() {}
    static void RemoveCapture() {}

    static void CheckOnGUI();
    static void ResetGlobalState();
    static GUISkin* GetDefaultSkin();
    static int32_t GetControlID(int32_t hint, int32_t focusType);
    static int32_t GetControlIDInRect(int32_t hint, int32_t focusType, Rect rect);
    static int32_t get_hotControl();
    static void set_hotControl(int32_t value);
    // Comes back as the base class, so the caller has to cast it to the type it asked for.
    static corvid::Object* GetStateObject(corvid::ReflectionType* type, int32_t controlID);
    static float get_pixelsPerPoint();
    static corvid::String* get_systemCopyBuffer();
    static void set_systemCopyBuffer(corvid::String* value);
    static void set_guiIsExiting(bool value) { guiIsExiting = value; }
    // The angle is in degrees. This and ScaleAroundPivot act on the GUI matrix, so a caller that
    // wants the effect for one drawing saves GUI::get_matrix() first and sets it back afterwards.
    static void RotateAroundPivot(float angle, Vector2 pivotPoint);
    static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint);
    static bool IsExitGUIException(corvid::Exception* exception);
    // Gives the same answer as the exit test: a request to leave the GUI is passed on, and an
    // exception of any other kind is not.
    static bool ShouldRethrowException(corvid::Exception* exception) { return IsExitGUIException(exception); }
};

// The logic of one slider for one event, a value on the stack.
struct SliderHandler
{
    Rect position;
    float currentValue = 0.0f;
    float size = 0.0f;
    // Both ends default to 0, so a handler whose range was never filled in counts as an empty
    // slider.
    float start = 0.0f;
    float end = 0.0f;
    GUIStyle* slider = nullptr;
    GUIStyle* thumb = nullptr;
    bool horizontal = true;
    int32_t id = 0;

    float Handle();
    float OnMouseDown();
    float OnMouseDrag();
    float OnMouseUp();
    float OnRepaint();
    int32_t CurrentEventType() const;
    float MousePosition() const;
    float ValuesPerPixel() const;
    float ThumbSize() const;
    Rect ThumbRect() const;
    Rect ThumbSelectionRect() const;
    float MinValue() const;
    float MaxValue() const;
    float Clamp(float value) const;
    float ValueForCurrentMousePosition() const;
    float PageUpMovementBound() const;
    float PageMovementValue() const;
    int32_t CurrentScrollTroughSide() const;
    bool SupportsPageMovements() const;
    // Compares the floats exactly: 0 and 10 give false, 5 and 5 give true. Ask this before
    // dividing by the length of the range, which is zero for an empty slider.
    bool IsEmptySlider() const { return start == end; }
    // Can be const although a drag start has to be recorded, because State() hands out a non-const
    // pointer and the record lies outside the handler.
    void StartDraggingWithValue(float dragStartValue) const;
    SliderState* State() const;
};

// A window's contents: takes the window id.
class WindowFunction : public corvid::MulticastDelegate
{
};

class GUI : public corvid::Object
{
public:
    static inline int32_t s_BoxHash = 0;
    static inline int32_t s_ButonHash = 0;
    static inline int32_t s_RepeatButtonHash = 0;
    static inline int32_t s_SliderHash = 0;
    static inline int32_t s_ToggleHash = 0;
    static inline int32_t s_ScrollviewHash = 0;
    static inline GUISkin* s_Skin = nullptr;
    // Static because a handler does not survive its event. One value serves all sliders, which
    // fits a single mouse press being handled at a time.
    static inline int32_t scrollTroughSide = 0;
    // Ticks of the clock; the next time a held trough press may page again.
    static inline int64_t nextScrollStepTime = 0;

    static void StaticConstructor();
    static GUISkin* get_skin();
    static void set_skin(GUISkin* value);
    static void DoSetSkin(GUISkin* skin);
    static Color get_color();
    static void set_color(Color value);
    static Color get_contentColor();
    static void set_changed(bool value);
    // The matrix is passed by value, so what a caller saved stays unaffected by later changes and
    // can be handed to set_matrix() to undo them.
    static Matrix4x4 get_matrix() { return GUIClip::GetMatrix(); }
    static void set_matrix(Matrix4x4 value) { GUIClip::SetMatrix(value); }

    static void Label(Rect position, GUIContent* content, GUIStyle* style);
    static void Box(Rect position, GUIContent* content, GUIStyle* style);
    static bool ButtonText(Rect position, corvid::String* text);
    static bool Button(Rect position, GUIContent* content, GUIStyle* style);
    // Gives two results: where to draw on the screen and which part of the image to take. For a
    // 200 by 100 position and an image aspect of 1, fitting has to narrow the screen rect to 100
    // by 100, while cropping keeps all of the position and takes only half of the image's height.
    static bool CalculateScaledTextureRects(Rect position, int32_t scaleMode, float imageAspect, Rect& outScreenRect,
                                            Rect& outSourceRect);
    // The seven forms of DrawTexture, each filling in the next one's argument;
    // only repaint events draw. Scale mode 0 stretches, 1 crops, 2 fits.
    static void DrawTexture(Rect position, Texture* image);
    static void DrawTextureScaled(Rect position, Texture* image, int32_t scaleMode);
    static void DrawTextureBlended(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend);
    static void DrawTextureAspect(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect);
    static void DrawTextureBorder(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                                  Color color, float borderWidth, float borderRadius);
    static void DrawTextureBorders(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                                   Color color, Vector4 borderWidths, float borderRadius);
    // The last form in the chain, with four widths and four radii; a single border width of 2
    // arrives as (2, 2, 2, 2).
    static void DrawTextureRounded(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                                   Color color, Vector4 borderWidths, Vector4 borderRadiuses);
    // The new value is only returned. A caller that drops it passes the old one again at the next
    // event, and the thumb does not move.
    static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
                                  GUIStyle* thumb);
    static float Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
                        GUIStyle* thumb, bool horiz, int32_t id);
    static Material* get_blendMaterial();
    static Material* get_blitMaterial();
    static Material* get_roundedRectMaterial();
    static bool get_usePageScrollbars();
    static void InternalRepaintEditorWindow();
    // Runs a window's function inside the window's own layout cache and skin (the native window code calls it).
    static void CallWindowDelegate(WindowFunction* func, int32_t id, int32_t instanceID, GUISkin* skin,
                                   int32_t forceRect, float width, float height, GUIStyle* style);
};

// The clock the slider's paging waits on, in ticks; tests may replace it.
using GUIClock = int64_t (*)();
// GUIClock is a plain function pointer, so a replacement cannot capture anything and has to read
// its time from static storage. It must count in the same ticks as GUI::nextScrollStepTime; a
// clock that starts below the time left there holds paging back until it catches up.
void SetGUIClock(GUIClock clock);
} // namespace OrreryEngine

// Registers "OrreryEngine.IMGUIModule.dll" with the runtime, before it starts.
bool RegisterIMGUIModuleScriptAssembly();
