/*
 * Produces the built-in skin in two parts: tile images as texture source text, and a skin record
 * whose styles point at the finished tiles. One table gives each tile's fill, the other each
 * style's tiles and sizes. AddBuiltinSkin writes the script record, then the skin record, either
 * from a behaviour bound to the managed class or by appending the fields to an unbound one. Both
 * routes get their styles from MakeStyle and the same table, so a change there reaches both.
 */
#include "Tools/DataBuilder/SkinTextures.h"

#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstring>
#include <string>

namespace
{
struct SkinTexture
{
    // Compared exactly, prefix included. The style table holds the same names without "GameSkin/",
    // so a renamed tile must change in both tables.
    const char* name;
    int r, g, b, a; // the fill
    bool mark;      // a toggle that is on
};

// Shades: normal 88, hover 104, active 64; "on" tints blue. Troughs are darker
// and thumbs lighter than the button they sit beside.
const SkinTexture kSkinTextures[] = {
    {"GameSkin/box.png", 48, 48, 48, 200, false},
    {"GameSkin/button active.png", 64, 64, 64, 255, false},
    {"GameSkin/button hover.png", 104, 104, 104, 255, false},
    {"GameSkin/button on hover.png", 88, 112, 160, 255, false},
    {"GameSkin/button on.png", 72, 96, 144, 255, false},
    {"GameSkin/button.png", 88, 88, 88, 255, false},
    {"GameSkin/horizontal scrollbar thumb.png", 136, 136, 136, 255, false},
    {"GameSkin/horizontal scrollbar.png", 40, 40, 40, 255, false},
    {"GameSkin/horizontalslider.png", 40, 40, 40, 255, false},
    {"GameSkin/slider thumb active.png", 112, 112, 112, 255, false},
    {"GameSkin/slider thumb.png", 152, 152, 152, 255, false},
    {"GameSkin/slidert humb hover.png", 176, 176, 176, 255, false},
    {"GameSkin/toggle active.png", 64, 64, 64, 255, false},
    {"GameSkin/toggle hover.png", 104, 104, 104, 255, false},
    {"GameSkin/toggle on hover.png", 88, 112, 160, 255, true},
    {"GameSkin/toggle on.png", 72, 96, 144, 255, true},
    {"GameSkin/toggle on active.png", 56, 72, 112, 255, true},
    {"GameSkin/toggle.png", 88, 88, 88, 255, false},
    {"GameSkin/vertical scrollbar thumb.png", 136, 136, 136, 255, false},
    {"GameSkin/vertical scrollbar.png", 40, 40, 40, 255, false},
    {"GameSkin/verticalslider.png", 40, 40, 40, 255, false},
    {"GameSkin/window on.png", 56, 56, 64, 240, false},
    {"GameSkin/window.png", 48, 48, 48, 240, false},
    {"GameSkin/textfield.png", 24, 24, 24, 255, false},
    {"GameSkin/textfield on.png", 24, 32, 48, 255, false},
    {"GameSkin/textfield hover.png", 32, 32, 32, 255, false},
};

// The "size 12 12" text and the mark's range of 4 to 7 in GameSkinTextureSource are written for
// this value and must change with it.
constexpr int kSize = 12;
} // namespace

// Looks the name up in the table and spells the tile out as a palette followed by twelve rows of
// palette letters. A null name matches nothing and gives the empty string, as an unknown one does.
core::string GameSkinTextureSource(const char* resourceName)
{
    const SkinTexture* found = nullptr;
    for (const SkinTexture& t : kSkinTextures)
        if (resourceName != nullptr && std::strcmp(t.name, resourceName) == 0)
            found = &t;
    if (found == nullptr)
        return core::string();
    // Palette letters: '.' is transparent, 'O' the outline, 'F' the fill and 'M' the mark. Only
    // the fill differs between tiles.
    std::string text = "size 12 12\nformat RGBA32\nmips no\ncolour . 0 0 0 0\ncolour O 16 16 16 255\n";
    // For "GameSkin/button.png" this adds "colour F 88 88 88 255".
    text += "colour F " + std::to_string(found->r) + " " + std::to_string(found->g) + " " + std::to_string(found->b) +
            " " + std::to_string(found->a) + "\ncolour M 232 232 232 255\n";
    // The first and last rows come out as ".OOOOOOOOOO." and the inner ones as "OFFFFFFFFFFO"; in
    // a marked tile rows 4 to 7 read "OFFFMMMMFFFO".
    for (int y = 0; y < kSize; ++y)
    {
        std::string row(kSize, 'F');
        for (int x = 0; x < kSize; ++x)
        {
            // Both flags hold at a corner, so the corner test has to come before the outline test.
            const bool edgeX = x == 0 || x == kSize - 1, edgeY = y == 0 || y == kSize - 1;
            if (edgeX && edgeY)
                row[x] = '.';
            else if (edgeX || edgeY)
                row[x] = 'O';
            else if (found->mark && x >= 4 && x < 8 && y >= 4 && y < 8)
                row[x] = 'M';
        }
        text += "row " + row + "\n";
    }
    return core::string(text.c_str());
}

namespace
{
// One style of the skin: its name, the tiles of its states (normal, hover,
// active, focused, on normal, on hover, on active; null for none) and its sizes.
struct SkinStyle
{
    // Serves both routes: the managed field to look up, and the name given to the native transfer.
    const char* field;
    const char* name;
    // File names without the "GameSkin/" prefix. Entries left out of an initializer are null, so
    // {"box.png"} gives a tile to the normal state alone.
    const char* states[7];
    // Each is one value applied to all four sides.
    int border, margin, padding;
    int alignment; // 0 upper left, 1 upper centre, 4 middle centre
    bool wordWrap;
    // A fixedWidth of 0 also makes the style stretch in width.
    float fixedWidth, fixedHeight;
};

// The skin's fields in their serialized order.
// clang-format off
const SkinStyle kSkinStyles[] = {
    {"m_box", "box", {"box.png"}, 4, 4, 4, 1, false, 0, 0},
    {"m_button",
     "button",
     {"button.png", "button hover.png", "button active.png", nullptr, "button on.png", "button on hover.png",
      "button on.png"},
     4, 4, 3, 4, false, 0, 0},
    {"m_toggle",
     "toggle",
     {"toggle.png", "toggle hover.png", "toggle active.png", nullptr, "toggle on.png", "toggle on hover.png",
      "toggle on active.png"},
     4, 4, 3, 0, false, 0, 0},
    {"m_label", "label", {}, 0, 4, 3, 0, true, 0, 0},
    {"m_textField", "textfield", {"textfield.png", "textfield hover.png", nullptr, "textfield on.png"}, 4, 4, 3, 0,
     false, 0, 0},
    {"m_textArea", "textarea", {"textfield.png", "textfield hover.png", nullptr, "textfield on.png"}, 4, 4, 3, 0,
     true, 0, 0},
    {"m_window", "window", {"window.png", nullptr, nullptr, nullptr, "window on.png"}, 4, 0, 10, 1, false, 0, 0},
    {"m_horizontalSlider", "horizontalslider", {"horizontalslider.png"}, 4, 4, 0, 0, false, 0, 12},
    {"m_horizontalSliderThumb",
     "horizontalsliderthumb",
     {"slider thumb.png", "slidert humb hover.png", "slider thumb active.png"},
     4, 0, 0, 0, false, 10, 12},
    {"m_verticalSlider", "verticalslider", {"verticalslider.png"}, 4, 4, 0, 0, false, 12, 0},
    {"m_verticalSliderThumb",
     "verticalsliderthumb",
     {"slider thumb.png", "slidert humb hover.png", "slider thumb active.png"},
     4, 0, 0, 0, false, 12, 10},
    {"m_horizontalScrollbar", "horizontalscrollbar", {"horizontal scrollbar.png"}, 4, 4, 0, 0, false, 0, 15},
    {"m_horizontalScrollbarThumb", "horizontalscrollbarthumb", {"horizontal scrollbar thumb.png"}, 4, 0, 0, 0, false,
     0, 13},
    {"m_horizontalScrollbarLeftButton", "horizontalscrollbarleftbutton", {}, 0, 0, 0, 0, false, 0, 0},
    {"m_horizontalScrollbarRightButton", "horizontalscrollbarrightbutton", {}, 0, 0, 0, 0, false, 0, 0},
    {"m_verticalScrollbar", "verticalscrollbar", {"vertical scrollbar.png"}, 4, 4, 0, 0, false, 15, 0},
    {"m_verticalScrollbarThumb", "verticalscrollbarthumb", {"vertical scrollbar thumb.png"}, 4, 0, 0, 0, false, 13,
     0},
    {"m_verticalScrollbarUpButton", "verticalscrollbarupbutton", {}, 0, 0, 0, 0, false, 0, 0},
    {"m_verticalScrollbarDownButton", "verticalscrollbardownbutton", {}, 0, 0, 0, 0, false, 0, 0},
    {"m_ScrollView", "scrollview", {}, 0, 0, 0, 0, false, 0, 0},
};
// clang-format on

RectOffset Even(int value)
{
    RectOffset offset;
    offset.left = offset.right = offset.top = offset.bottom = value;
    return offset;
}

// Returns the first tile of that name, or null, in which case MakeStyle leaves the background
// unset and the skin is still built.
Texture* FindTile(const SkinTiles& tiles, const core::string& name)
{
    for (const std::pair<core::string, Texture*>& tile : tiles)
        if (tile.first == name)
            return tile.second;
    return nullptr;
}

// Turns one table row into a style. It depends on nothing but the row and the tiles, so the bound
// and the native route get equal styles.
GUIStyle MakeStyle(const SkinStyle& description, const SkinTiles& tiles)
{
    GUIStyle style;
    style.m_Name = description.name;
    // Must keep the order of SkinStyle::states, since the loop pairs the two arrays by index.
    GUIStyleState* states[7] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,  &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive};
    for (int i = 0; i < 7; ++i)
    {
        // Light text on the dark tiles.
        states[i]->m_TextColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
        // The text colour is set before this skip, so states without a tile, such as all of the
        // label's, still get light text.
        if (description.states[i] == nullptr)
            continue;
        // "button.png" is looked up as "GameSkin/button.png". The style keeps just the texture's
        // instance id.
        if (Texture* texture = FindTile(tiles, core::string("GameSkin/") + description.states[i]))
            states[i]->m_Background.SetInstanceID(texture->GetInstanceID());
    }
    // The table has no column for this state. The copy comes after the loop so that it picks up
    // the background and text colour set there.
    style.m_OnFocused = style.m_OnNormal;
    style.m_Border = Even(description.border);
    style.m_Margin = Even(description.margin);
    style.m_Padding = Even(description.padding);
    style.m_Alignment = description.alignment;
    style.m_WordWrap = description.wordWrap;
    style.m_FixedWidth = description.fixedWidth;
    style.m_FixedHeight = description.fixedHeight;
    // The box, with width 0, stretches; the vertical slider, fixed at 12, does not.
    style.m_StretchWidth = description.fixedWidth == 0.0f;
    return style;
}

// The skin behaviour bound to the managed class, its styles filled; null
// without the GUI module's classes.
MonoBehaviour* MakeSkinBehaviour(MonoScript& script, const SkinTiles& tiles)
{
    IIMGUI* gui = GetIIMGUI();
    ScriptingClassPtr styleClass = gui ? gui->GetGUIStyleScriptingClass() : nullptr;
    ScriptingClassPtr skinClass = scripting_domain_get() ? scripting_class_from_fullname(script.GetAssemblyName().c_str(),
                                                                                          script.GetNameSpace().c_str(),
                                                                                          script.GetScriptClassName().c_str())
                                                         : nullptr;
    // Checked before anything is created, so there is nothing to destroy on this return.
    if (styleClass == nullptr || skinClass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetName("GameSkin");
    // The class has to be set before GetInstance is asked for the managed object whose fields are
    // filled below.
    behaviour->SetClass(skinClass);
    behaviour->SetScriptReferenceForBuild(PPtr<MonoScript>(&script));
    ScriptingObjectPtr skin = behaviour->GetInstance();
    if (skin == nullptr)
    {
        // The caller learns of the behaviour only through the return value, so on failure it must
        // be destroyed here.
        DestroySingleObject(behaviour);
        return nullptr;
    }
    for (const SkinStyle& description : kSkinStyles)
    {
        ScriptingFieldPtr field = scripting_class_get_field_from_name(skinClass, description.field);
        // A field the class lacks is passed over and the remaining styles are still stored.
        if (field == nullptr)
            continue;
        // The field's offset is added to the managed object's own address, giving the slot where
        // the reference to the converted style is stored.
        uint8_t* address = reinterpret_cast<uint8_t*>(skin) + scripting_field_get_offset(field);
        script_fields::StoreReference(address, script_fields::NativeToScripting(MakeStyle(description, tiles), nullptr, styleClass));
    }
    return behaviour;
}

// The script fields of the skin behaviour as the managed class lays them out
// (m_Font, the twenty styles, m_CustomStyles), for builds without the runtime.
void WriteSkinFields(StreamedBinaryWrite& transfer, const SkinTiles& tiles)
{
    // Left empty, but still transferred, because the font's place in the stream comes before the
    // styles.
    PPtr<Object> font;
    transfer.Transfer(font, "m_Font");
    for (const SkinStyle& description : kSkinStyles)
    {
        GUIStyle style = MakeStyle(description, tiles);
        transfer.Transfer(style, description.field);
    }
    // The class makes room for one custom style, which stays empty.
    std::vector<GUIStyle> customStyles(1);
    // Writes an array of one default style; an empty array would not match the layout of the bound
    // class.
    transfer.Transfer(customStyles, "m_CustomStyles");
}

// Returns the script even when the writer refuses its record, and reports the refusal through ok.
// The script joins made before the write, so the caller can destroy it either way.
MonoScript* AddSkinScript(SerializedFileWriter& writer, std::vector<Object*>& made, bool& ok)
{
    MonoScript* script = Object::Produce<MonoScript>();
    script->Init("GUISkin", "OrreryEngine", "OrreryEngine.IMGUIModule.dll", 0);
    script->SetName("GUISkin");
    made.push_back(script);
    ok = writer.AddObject(kBuiltinSkinScriptFileID, *script);
    return script;
}

// An unbound behaviour writes only its engine data; the fields follow it.
bool AddNativeSkinRecord(SerializedFileWriter& writer, MonoScript& script, const SkinTiles& tiles,
                         std::vector<Object*>& made)
{
    MonoBehaviour* skin = Object::Produce<MonoBehaviour>();
    skin->SetName("GameSkin");
    skin->SetScriptReferenceForBuild(PPtr<MonoScript>(&script));
    made.push_back(skin);
    // The callback holds its own copy of the list, but the textures are shared and must stay alive
    // until it has run.
    return writer.AddObject(kBuiltinSkinFileID, *skin,
                            [tiles](StreamedBinaryWrite& transfer) { WriteSkinFields(transfer, tiles); });
}
} // namespace

bool AddBuiltinSkin(SerializedFileWriter& writer, const SkinTiles& tiles, std::vector<Object*>& made,
                    bool withoutRuntime)
{
    // Carries the script record's result, which both returns test first: after a refusal no skin
    // record is written.
    bool ok = false;
    MonoScript* script = AddSkinScript(writer, made, ok);
    MonoBehaviour* skin = withoutRuntime ? nullptr : MakeSkinBehaviour(*script, tiles);
    // Null covers both a caller that asked for no runtime and a runtime that could not supply the
    // classes or the instance.
    if (skin == nullptr)
        return ok && AddNativeSkinRecord(writer, *script, tiles, made);
    // Handed over before the write, so a refused record still leaves the behaviour with the caller
    // for destruction.
    made.push_back(skin);
    return ok && writer.AddObject(kBuiltinSkinFileID, *skin);
}
