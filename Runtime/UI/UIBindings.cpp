/*
 * Connects the scripts' UI and text classes to native objects through plain functions that the
 * runtime calls by name. The two .def lists are expanded twice, first to declare the functions and
 * at the end to register them, so both uses follow one table. A typical call resolves its managed
 * receiver, converts the arguments and forwards to the native object. Bulk data such as vertices,
 * characters and lines passes through managed lists, which are sized and written directly in their
 * backing arrays. Two hooks go the other way and invoke static script methods, for a rebuilt font
 * texture and for the canvas will-render event.
 */
#include "Runtime/UI/UIBindings.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/PackedVertex.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextGenerator.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/UIDefaultMaterials.h"

#include <cstring>

namespace ui_bindings
{
using namespace binding_support;
// Structs cross the boundary by address, so these parameters are read and written in the caller's
// own storage.
typedef ColorRGBAf* ColorRef;
typedef Rectf* RectRef;
typedef Vector2f* Vector2Ref;

typedef uint16_t Char;
typedef uint32_t* U4Ref;
// Declares each listed function with the list's own return type and parameters. A definition below
// whose parameters differ becomes an overload instead, and taking its address in
// RegisterUIBindings then no longer compiles. A listed function without a body fails at link time.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/TextRendering/TextRenderingInternalCalls.def"
#include "Scripts/Engine/UI/UIInternalCalls.def"
#undef ORRERY_ICALL

// Resolves an object argument, which unlike the receiver may be absent. An object of another
// native type yields null too, because Is<T> is tested before the cast. Callers hand that null on
// without a test of their own.
template <class T> T* Argument(Obj value)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
// Null stays null on the way out, so getters can pass an optional native result straight through.
Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A managed List`1 of values as the runtime lays it out: backing array at 16,
// size at 24, version at 28.
struct ValueList
{
    // Each member points into the list object itself, so a write through it changes the list. This
    // one is the address of the field holding the array, not of the array, which lets Resize put a
    // new array there.
    ScriptingArrayPtr* items = nullptr;
    int32_t* size = nullptr;
    int32_t* version = nullptr;
};
// These must match the runtime's list layout, and they imply 8-byte references: 16 + 8 = 24 for
// the size, then 24 + 4 = 28 for the version.
constexpr size_t kListItemsOffset = 16, kListSizeOffset = 24, kListVersionOffset = 28;

// Only computes addresses; no field of the list is read yet. The list helpers below all start
// here, so a null list raises the same message from each of them.
ValueList OpenList(Obj list)
{
    // The raise has to leave the function: with a null list the lines below would form field
    // addresses from address 0.
    if (!list)
        Scripting::RaiseArgumentException("The results list cannot be null");
    char* base = reinterpret_cast<char*>(list);
    ValueList view;
    view.items = reinterpret_cast<ScriptingArrayPtr*>(base + kListItemsOffset);
    view.size = reinterpret_cast<int32_t*>(base + kListSizeOffset);
    view.version = reinterpret_cast<int32_t*>(base + kListVersionOffset);
    return view;
}

// The list's elements as T; an element size that is not T's raises.
template <class T> T* Elements(const ValueList& view)
{
    // A list that has had nothing added may have no array yet. Callers index the result only below
    // the list's count, which is 0 in that case, so the null is not dereferenced.
    if (!*view.items)
        return nullptr;
    // Only the size is compared, not the type. It guarantees that data[i] steps from element to
    // element: a 12-byte T over 16-byte elements would put data[1] inside element 0.
    if (scripting_array_element_size(*view.items) != int(sizeof(T)))
        Scripting::RaiseArgumentException("The list's elements are %d bytes, %d expected.",
                                          scripting_array_element_size(*view.items), int(sizeof(T)));
    return static_cast<T*>(scripting_array_element_ptr(*view.items, 0, sizeof(T)));
}

// Storage of at least count elements (exactly count when it had to grow), the
// size set to count and the version counted up; the earlier contents go.
template <class T> T* Resize(Obj list, int count)
{
    // An array that is long enough is kept, so a list reused with similar counts does not allocate
    // again. With capacity 8, a count of 6 changes only the size and version, while a count of 9
    // replaces the array with one of exactly 9.
    ValueList view = OpenList(list);
    if (scripting_array_length_safe(*view.items) < uintptr_t(count))
    {
        // The list's own element class, also while it has no storage yet.
        ScriptingFieldPtr itemsField = Scripting::BackingArrayFieldForListOfT(scripting_object_get_class(list));
        ScriptingClassPtr element =
            itemsField ? scripting_type_get_class_or_element_class(scripting_field_get_type(itemsField)) : nullptr;
        if (!element)
            Scripting::RaiseArgumentException("The list has no element type to grow with");
        *view.items = scripting_array_new(element, sizeof(T), uintptr_t(count));
        if (!*view.items)
            Scripting::RaiseArgumentException("The list could not be grown to %d elements", count);
    }
    // Fetched before the size is written: elements of the wrong size raise here while the list's
    // size and version still hold their old values.
    T* data = Elements<T>(view);
    *view.size = count;
    // Managed enumerators compare this number, so a script that is looping over the list notices
    // that it changed underneath.
    ++*view.version;
    return data;
}
// T takes no part in the body: the count comes from the size field whatever the elements are. A
// wrong element size shows up only when Read or Resize fetches the data.
template <class T> int CountOf(Obj list)
{
    return *OpenList(list).size;
}
// Hands out the list's own storage, not a copy. The pointer goes stale once Resize gives the same
// list a new array.
template <class T> T* Read(Obj list)
{
    return Elements<T>(OpenList(list));
}
// How many elements the list's backing array holds, its spare capacity included.
uintptr_t CapacityOf(Obj list)
{
    return scripting_array_length_safe(*OpenList(list).items);
}

// Canvas.
I4 Canvas_Get_Custom_PropRenderMode(Obj self)
{
    return Receiver<UI::Canvas>(self).GetRenderMode();
}
// A root canvas reports itself as its root, so comparing addresses is enough; a nested canvas gets
// another address and answers 0.
Bool Canvas_Get_Custom_PropIsRootCanvas(Obj self)
{
    UI::Canvas& canvas = Receiver<UI::Canvas>(self);
    return &canvas.GetRootCanvas() == &canvas ? 1 : 0;
}
Obj Canvas_Get_Custom_PropWorldCamera(Obj self)
{
    return Wrapper(Receiver<UI::Canvas>(self).GetCamera());
}
R4 Canvas_Get_Custom_PropScaleFactor(Obj self)
{
    return Receiver<UI::Canvas>(self).GetScaleFactor();
}
Void Canvas_Set_Custom_PropScaleFactor(Obj self, R4 value)
{
    Receiver<UI::Canvas>(self).SetScaleFactor(value);
}
R4 Canvas_Get_Custom_PropReferencePixelsPerUnit(Obj self)
{
    return Receiver<UI::Canvas>(self).GetReferencePixelsPerUnit();
}
Void Canvas_Set_Custom_PropReferencePixelsPerUnit(Obj self, R4 value)
{
    Receiver<UI::Canvas>(self).SetReferencePixelsPerUnit(value);
}
// Flags leave as exactly 1 or 0 and come in through a test against 0, here and in the other
// boolean properties, so any nonzero value from a script counts as true.
Bool Canvas_Get_Custom_PropPixelPerfect(Obj self)
{
    return Receiver<UI::Canvas>(self).GetPixelPerfect() ? 1 : 0;
}
// The order is the manager's answer for this canvas, not a value read from the canvas. Without a
// manager the result is 0 rather than an error, but the receiver is still resolved first.
I4 Canvas_Get_Custom_PropRenderOrder(Obj self)
{
    UI::Canvas& canvas = Receiver<UI::Canvas>(self);
    UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
    return manager ? manager->GetRenderOrder(&canvas) : 0;
}
Bool Canvas_Get_Custom_PropOverrideSorting(Obj self)
{
    return Receiver<UI::Canvas>(self).GetOverrideSorting() ? 1 : 0;
}
Void Canvas_Set_Custom_PropOverrideSorting(Obj self, Bool value)
{
    Receiver<UI::Canvas>(self).SetOverrideSorting(value != 0);
}
I4 Canvas_Get_Custom_PropSortingOrder(Obj self)
{
    return Receiver<UI::Canvas>(self).GetSortingOrder();
}
Void Canvas_Set_Custom_PropSortingOrder(Obj self, I4 value)
{
    // The stored order is 16 bits wide: larger orders saturate.
    const I4 clamped = value < INT16_MIN ? INT16_MIN : (value > INT16_MAX ? INT16_MAX : value);
    // The cast needs the clamp before it: 40000 is stored as 32767, where a bare cast to 16 bits
    // would give -25536 and sort the canvas behind instead of in front.
    Receiver<UI::Canvas>(self).SetSortingOrder(int16_t(clamped));
}
I4 Canvas_Get_Custom_PropTargetDisplay(Obj self)
{
    return Receiver<UI::Canvas>(self).GetTargetDisplay();
}
I4 Canvas_Get_Custom_PropSortingLayerID(Obj self)
{
    return Receiver<UI::Canvas>(self).GetSortingLayerID();
}
Void Canvas_Set_Custom_PropSortingLayerID(Obj self, I4 value)
{
    Receiver<UI::Canvas>(self).SetSortingLayerID(value);
}
Obj Canvas_Get_Custom_PropRootCanvas(Obj self)
{
    return Wrapper(&Receiver<UI::Canvas>(self).GetRootCanvas());
}
// A static property, so there is no receiver to check. The material is made by the first call that
// needs it and shared by later ones.
Obj Canvas_CUSTOM_GetDefaultCanvasMaterial()
{
    return Wrapper(UI::GetDefaultUIMaterial());
}
Obj Canvas_CUSTOM_GetETC1SupportedCanvasMaterial()
{
    return Wrapper(UI::GetETC1SupportedCanvasMaterial());
}

// CanvasGroup.
R4 CanvasGroup_Get_Custom_PropAlpha(Obj self)
{
    return Receiver<UI::CanvasGroup>(self).GetAlpha();
}
Void CanvasGroup_Set_Custom_PropAlpha(Obj self, R4 value)
{
    Receiver<UI::CanvasGroup>(self).SetAlpha(value);
}
Bool CanvasGroup_Get_Custom_PropInteractable(Obj self)
{
    return Receiver<UI::CanvasGroup>(self).GetInteractable() ? 1 : 0;
}
Bool CanvasGroup_Get_Custom_PropBlocksRaycasts(Obj self)
{
    return Receiver<UI::CanvasGroup>(self).GetBlocksRaycasts() ? 1 : 0;
}
Bool CanvasGroup_Get_Custom_PropIgnoreParentGroups(Obj self)
{
    return Receiver<UI::CanvasGroup>(self).GetIgnoreParentGroups() ? 1 : 0;
}

// CanvasRenderer.
Void CanvasRenderer_CUSTOM_INTERNAL_CALL_SetColor(Obj self, ColorRef color)
{
    Receiver<UI::CanvasRenderer>(self).SetColor(*color);
}
// The result goes into the struct whose address the script passed; nothing is returned.
Void CanvasRenderer_CUSTOM_INTERNAL_CALL_GetColor(Obj self, ColorRef color)
{
    *color = Receiver<UI::CanvasRenderer>(self).GetColor();
}
Void CanvasRenderer_CUSTOM_INTERNAL_CALL_EnableRectClipping(Obj self, RectRef rect)
{
    // The clip rectangle is a type of its own, so the values are copied field by field. The size
    // stays a width and height and is not turned into a far corner.
    UI::UIClipRect clip;
    clip.x = rect->x;
    clip.y = rect->y;
    clip.width = rect->width;
    clip.height = rect->height;
    Receiver<UI::CanvasRenderer>(self).EnableRectClipping(clip);
}
Void CanvasRenderer_CUSTOM_DisableRectClipping(Obj self)
{
    Receiver<UI::CanvasRenderer>(self).DisableRectClipping();
}
Void CanvasRenderer_Set_Custom_PropHasPopInstruction(Obj self, Bool value)
{
    Receiver<UI::CanvasRenderer>(self).SetHasPopInstruction(value != 0);
}
I4 CanvasRenderer_Get_Custom_PropMaterialCount(Obj self)
{
    return Receiver<UI::CanvasRenderer>(self).GetMaterialCount();
}
Void CanvasRenderer_Set_Custom_PropMaterialCount(Obj self, I4 value)
{
    Receiver<UI::CanvasRenderer>(self).SetMaterialCount(value);
}
// A managed object that is not a native Material reaches the renderer as null, and the index is
// passed on as given.
Void CanvasRenderer_CUSTOM_SetMaterial(Obj self, Obj material, I4 index)
{
    Receiver<UI::CanvasRenderer>(self).SetMaterial(Argument<Material>(material), index);
}
Void CanvasRenderer_Set_Custom_PropPopMaterialCount(Obj self, I4 value)
{
    Receiver<UI::CanvasRenderer>(self).SetPopMaterialCount(value);
}
Void CanvasRenderer_CUSTOM_SetPopMaterial(Obj self, Obj material, I4 index)
{
    Receiver<UI::CanvasRenderer>(self).SetPopMaterial(Argument<Material>(material), index);
}
Void CanvasRenderer_CUSTOM_SetTexture(Obj self, Obj texture)
{
    Receiver<UI::CanvasRenderer>(self).SetTexture(Argument<Texture>(texture));
}
Void CanvasRenderer_CUSTOM_SetAlphaTexture(Obj self, Obj texture)
{
    Receiver<UI::CanvasRenderer>(self).SetAlphaTexture(Argument<Texture>(texture));
}
Void CanvasRenderer_CUSTOM_SetMesh(Obj self, Obj mesh)
{
    Receiver<UI::CanvasRenderer>(self).SetMesh(Argument<Mesh>(mesh));
}
Void CanvasRenderer_CUSTOM_Clear(Obj self)
{
    Receiver<UI::CanvasRenderer>(self).Clear();
}
Bool CanvasRenderer_Get_Custom_PropCull(Obj self)
{
    return Receiver<UI::CanvasRenderer>(self).GetShouldCull() ? 1 : 0;
}
Void CanvasRenderer_Set_Custom_PropCull(Obj self, Bool value)
{
    Receiver<UI::CanvasRenderer>(self).SetShouldCull(value != 0);
}
I4 CanvasRenderer_Get_Custom_PropAbsoluteDepth(Obj self)
{
    return Receiver<UI::CanvasRenderer>(self).GetAbsoluteDepth();
}
Bool CanvasRenderer_Get_Custom_PropHasMoved(Obj self)
{
    return Receiver<UI::CanvasRenderer>(self).GetHasMoved() ? 1 : 0;
}

// The stream conversions move records whole, in the packed vertex layout.
static_assert(sizeof(UI::UIVertex) == packed_vertex::kStride &&
                  offsetof(UI::UIVertex, normal) == packed_vertex::kNormalOffset &&
                  offsetof(UI::UIVertex, color) == packed_vertex::kColorOffset &&
                  offsetof(UI::UIVertex, uv0) == packed_vertex::kUv0Offset &&
                  offsetof(UI::UIVertex, uv2) == packed_vertex::kUv2Offset &&
                  offsetof(UI::UIVertex, tangent) == packed_vertex::kTangentOffset,
              "a UI vertex is a packed vertex");

// Turns one list of whole vertices into eight lists of one field each, all the same length,
// replacing what they held. CreateUIVertexStreamInternal is the counterpart that gathers them
// again by index. An empty input sets all eight sizes to 0 and enters neither loop.
Void CanvasRenderer_CUSTOM_SplitUIVertexStreamsInternal(Obj vertices, Obj positions, Obj colors, Obj uv0, Obj uv1,
                                                        Obj uv2, Obj uv3, Obj normals, Obj tangents)
{
    const int count = CountOf<UI::UIVertex>(vertices);
    // Also checks that the list's elements have the size of a UIVertex, before any output list is
    // resized.
    const UI::UIVertex* records = Read<UI::UIVertex>(vertices);
    // Every list is sized first, then the records are read once: a pass per field
    // would read all of them eight times.
    Vector3f* position = Resize<Vector3f>(positions, count);
    Vector3f* normal = Resize<Vector3f>(normals, count);
    ColorRGBA32* color = Resize<ColorRGBA32>(colors, count);
    Vector2f* uv[4] = {Resize<Vector2f>(uv0, count), Resize<Vector2f>(uv1, count), Resize<Vector2f>(uv2, count),
                       Resize<Vector2f>(uv3, count)};
    Vector4f* tangent = Resize<Vector4f>(tangents, count);
    // Shared by both loops: the pair loop leaves it at the first record it did not take, and the
    // plain loop goes on from there.
    int i = 0;
#if defined(__SSE2__)
    // Two records at a time, so the colours and each uv set leave in one store per pair.
    // A position or normal goes out as 16 bytes whose last 4 land on the next element's
    // first field, which a later store overwrites: the pairs stop two short of the end.
    const uint8_t* in = reinterpret_cast<const uint8_t*>(records);
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // With 5 records the pairs start at 0 and 2, leaving record 4. With 4 records the test fails
    // at i = 2, leaving records 2 and 3. Element i + 2 therefore exists whenever the second store
    // of a pair spills into it.
    for (; i + 2 < count; i += 2, in += 2 * sizeof(UI::UIVertex))
    {
        const uint8_t* next = in + sizeof(UI::UIVertex);
        // The colour sits directly behind the normal, so one 16-byte load brings both: the normal
        // in the lower three lanes, the colour in the top one.
        const __m128i normalColor0 = load(in + packed_vertex::kNormalOffset);
        const __m128i normalColor1 = load(next + packed_vertex::kNormalOffset);
        // uv0 and uv1 are neighbours in the record, as are uv2 and uv3, so each load holds two uv
        // sets of one vertex.
        const __m128i uv01First = load(in + packed_vertex::kUv0Offset),
                      uv01Second = load(next + packed_vertex::kUv0Offset);
        const __m128i uv23First = load(in + packed_vertex::kUv2Offset),
                      uv23Second = load(next + packed_vertex::kUv2Offset);
        // The order of these two matters: the store for i spills into the x of element i + 1, and
        // the next store then puts the right value there. The normals follow the same rule.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&position[i]), load(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&position[i + 1]), load(next));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&normal[i]), normalColor0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&normal[i + 1]), normalColor1);
        // Unpacking the high lanes gives z0, z1, colour0, colour1. Shifting right by 8 bytes
        // brings both colours to the bottom, and the 8-byte store writes just color[i] and color[i
        // + 1].
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&color[i]),
                         _mm_srli_si128(_mm_unpackhi_epi32(normalColor0, normalColor1), 8));
        // The low halves are the two uv0 values and the high halves the two uv1 values, so each
        // store fills elements i and i + 1 of a single set. The uv2 and uv3 pair works alike.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&uv[0][i]), _mm_unpacklo_epi64(uv01First, uv01Second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&uv[1][i]), _mm_unpackhi_epi64(uv01First, uv01Second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&uv[2][i]), _mm_unpacklo_epi64(uv23First, uv23Second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&uv[3][i]), _mm_unpackhi_epi64(uv23First, uv23Second));
        // A tangent fills all 16 bytes, so these stores spill nothing into the next element.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tangent[i]), load(in + packed_vertex::kTangentOffset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&tangent[i + 1]), load(next + packed_vertex::kTangentOffset));
    }
#endif
    // Finishes the one or two records the pairs left, or does all of them when SSE2 is not
    // available. Each copy has the exact field size, so the last element of a list is written
    // without touching memory behind it.
    for (; i < count; ++i)
    {
        const UI::UIVertex& record = records[i];
        std::memcpy(&position[i], &record.position, sizeof(Vector3f));
        std::memcpy(&normal[i], &record.normal, sizeof(Vector3f));
        std::memcpy(&color[i], &record.color, sizeof(ColorRGBA32));
        std::memcpy(&uv[0][i], &record.uv0, sizeof(Vector2f));
        std::memcpy(&uv[1][i], &record.uv1, sizeof(Vector2f));
        std::memcpy(&uv[2][i], &record.uv2, sizeof(Vector2f));
        std::memcpy(&uv[3][i], &record.uv3, sizeof(Vector2f));
        std::memcpy(&tangent[i], &record.tangent, sizeof(Vector4f));
    }
}

// The split keeps one vertex per record and merges none, so the matching indices simply count up:
// 6 records give 0 to 5.
Void CanvasRenderer_CUSTOM_SplitIndicesStreamsInternal(Obj vertices, Obj indices)
{
    const int count = CountOf<UI::UIVertex>(vertices);
    int32_t* data = Resize<int32_t>(indices, count);
    for (int i = 0; i < count; ++i)
        data[i] = i;
}

// The stream's element at index, or ArgumentException past its length.
template <class T> const T& StreamAt(const T* stream, int length, int index)
{
    // The length itself is already outside: with 4 vertices, indices 0 to 3 pass and 4 raises.
    if (index < 0 || index >= length)
        Scripting::RaiseArgumentException("The index %d is outside the vertex streams of %d vertices.", index, length);
    return stream[index];
}

// Builds one whole vertex per index, in index order, from the separate field lists. All checks
// come before the output list is resized, so a raise from one of them leaves that list unchanged.
Void CanvasRenderer_CUSTOM_CreateUIVertexStreamInternal(Obj vertices, Obj positions, Obj colors, Obj uv0, Obj uv1,
                                                        Obj uv2, Obj uv3, Obj normals, Obj tangents, Obj indices)
{
    const int indexCount = CountOf<int32_t>(indices);
    const int32_t* order = Read<int32_t>(indices);
    // Every stream must hold as many vertices as the positions do.
    const int vertexCount = CountOf<Vector3f>(positions);
    Obj streams[8] = {positions, normals, colors, uv0, uv1, uv2, uv3, tangents};
    // Only a shorter stream raises. A longer one passes and its surplus is not used as vertices,
    // since the indices are held below vertexCount. CountOf<char> works for every stream because
    // the count does not depend on the element type.
    for (Obj stream : streams)
        if (CountOf<char>(stream) < vertexCount)
            Scripting::RaiseArgumentException("The vertex streams differ in length.");
    // These reads also reject a stream whose elements have the wrong size, still ahead of any
    // change to the output.
    const Vector3f* position = Read<Vector3f>(positions);
    const Vector3f* normal = Read<Vector3f>(normals);
    const ColorRGBA32* color = Read<ColorRGBA32>(colors);
    const Vector2f* uvs[4] = {Read<Vector2f>(uv0), Read<Vector2f>(uv1), Read<Vector2f>(uv2), Read<Vector2f>(uv3)};
    const Vector4f* tangent = Read<Vector4f>(tangents);
    // Checked before the output changes, so a bad index leaves it as it was. An
    // unsigned comparison (a negative index turns huge) finds any bad one in a pass
    // that vectorizes; only then is the first bad one sought for the message.
    uint32_t outside = 0;
    // With 4 vertices an index of -1 becomes 4294967295, which is at least 4, so one comparison
    // covers both ends. The loop has no early exit and only gathers a flag.
    for (int j = 0; j < indexCount; ++j)
        outside |= uint32_t(uint32_t(order[j]) >= uint32_t(vertexCount));
    // StreamAt is called for its raise alone and its result is dropped. Walking in order makes the
    // message name the first bad index.
    if (outside != 0)
        for (int j = 0; j < indexCount; ++j)
            StreamAt(position, vertexCount, order[j]);
    // A vertex used by several indices is written once for each: indices 0, 1, 2, 2, 3, 0 over 4
    // vertices give 6 records.
    uint8_t* out = reinterpret_cast<uint8_t*>(Resize<UI::UIVertex>(vertices, indexCount));
    const Vector2f *uv0s = uvs[0], *uv1s = uvs[1], *uv2s = uvs[2], *uv3s = uvs[3];
    // Shared by both loops below. If the wide loop runs it takes every index and the plain one
    // finds nothing left; otherwise the plain loop does all the work. Five vertices in arrays of 8
    // qualify for the wide loop, while 4 in an array of exactly 4 do not, as happens after Resize
    // has grown a list.
    int j = 0;
#if defined(__SSE2__)
    // With a spare slot behind the last vertex in both arrays, a position or normal is
    // read as 16 bytes, the next element's first 4 included, and leaves in one store
    // whose tail the following store overwrites; the colour then lands on the normal's.
    // Fewer and plainer loads than gathering each 12-byte field in two.
    if (CapacityOf(positions) > uintptr_t(vertexCount) && CapacityOf(normals) > uintptr_t(vertexCount))
    {
        auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
        // Joins two uvs from separate lists into one 16-byte value, the first in the low half,
        // which is how the two sets lie side by side in a vertex.
        auto pair = [](const Vector2f& low, const Vector2f& high)
        {
            return _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(&low)),
                                                 reinterpret_cast<const double*>(&high)));
        };
        for (; j < indexCount; ++j, out += sizeof(UI::UIVertex))
        {
            // Needs no check here, because the pass above has already raised for any index outside
            // the streams.
            const int i = order[j];
            const __m128i uv01 = pair(uv0s[i], uv1s[i]), uv23 = pair(uv2s[i], uv3s[i]);
            // Position, normal and colour must be stored in this order, as each store repairs the
            // 4 bytes that the one before wrote too far.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), load(&position[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + packed_vertex::kNormalOffset), load(&normal[i]));
            std::memcpy(out + packed_vertex::kColorOffset, &color[i], sizeof(ColorRGBA32));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + packed_vertex::kUv0Offset), uv01);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + packed_vertex::kUv2Offset), uv23);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + packed_vertex::kTangentOffset), load(&tangent[i]));
        }
    }
#endif
    // Used when either array has no spare slot or SSE2 is not available; reading 16 bytes at the
    // last position could then run past the array.
    for (; j < indexCount; ++j, out += sizeof(UI::UIVertex))
    {
        const int i = order[j];
        packed_vertex::Store(out, position[i], normal[i], color[i], uv0s[i], uv1s[i], uv2s[i], uv3s[i], tangent[i]);
    }
}

// RectTransformUtility.
Bool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(Obj rect, Vector2Ref screenPoint,
                                                                            Obj camera)
{
    return UI::PointInRectangle(*screenPoint, Argument<UI::RectTransform>(rect), Argument<Camera>(camera)) ? 1 : 0;
}
// The adjusted point is written to the caller's struct. The transform and canvas may resolve to
// null, and that null goes on to the helper.
Void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(Vector2Ref point, Obj elementTransform, Obj canvas,
                                                                Vector2Ref result)
{
    *result = UI::PixelAdjustPoint(*point, Argument<Transform>(elementTransform), Argument<UI::Canvas>(canvas));
}
Void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustRect(Obj rectTransform, Obj canvas, RectRef result)
{
    *result = UI::PixelAdjustRect(Argument<UI::RectTransform>(rectTransform), Argument<UI::Canvas>(canvas));
}

// The player has no UI profiler.
Void UISystemProfilerApi_CUSTOM_BeginSample(I4) {}
Void UISystemProfilerApi_CUSTOM_EndSample(I4) {}
Void UISystemProfilerApi_CUSTOM_AddMarker(Obj, Obj) {}

// Font.
Obj Font_Get_Custom_PropMaterial(Obj self)
{
    return Wrapper(static_cast<Material*>(Receiver<TextRendering::Font>(self).GetMaterial()));
}
// A Char is one 16-bit unit, so a character above 65535 cannot be asked for in a single call.
Bool Font_CUSTOM_HasCharacter(Obj self, Char c)
{
    return Receiver<TextRendering::Font>(self).GetImpl().HasCharacter(unsigned(c), 0, 0) ? 1 : 0;
}
Bool Font_Get_Custom_PropDynamic(Obj self)
{
    return Receiver<TextRendering::Font>(self).GetImpl().IsDynamic() ? 1 : 0;
}
I4 Font_Get_Custom_PropFontSize(Obj self)
{
    return Receiver<TextRendering::Font>(self).GetFontSize();
}

// TextGenerator: the native record's address is the managed object's first field.
constexpr size_t kGeneratorHandleOffset = 16;
// Returns a reference to the pointer inside the managed object, not a copy of it, so Init and
// Dispose can change what the object holds. The slot may be null; Generator is the variant that
// refuses that.
TextRenderingPrivate::ScriptingTextGenerator*& GeneratorSlot(Obj self)
{
    if (!self)
        Scripting::RaiseNullException("%s", "");
    return *reinterpret_cast<TextRenderingPrivate::ScriptingTextGenerator**>(reinterpret_cast<char*>(self) +
                                                                             kGeneratorHandleOffset);
}
// Used by each call that needs a live record. A null slot raises here, whether the generator was
// disposed or never initialised.
TextRenderingPrivate::ScriptingTextGenerator& Generator(Obj self)
{
    TextRenderingPrivate::ScriptingTextGenerator* generator = GeneratorSlot(self);
    if (!generator)
        Scripting::RaiseNullException("The TextGenerator has been disposed.");
    return *generator;
}
Void TextGenerator_CUSTOM_Init(Obj self)
{
    TextRenderingPrivate::ScriptingTextGenerator*& slot = GeneratorSlot(self);
    // A second Init keeps the record already there, so its generated text survives and nothing
    // leaks.
    if (!slot)
        slot = new TextRenderingPrivate::ScriptingTextGenerator();
}
// The managed object owns the record through its slot, and this call frees it. Clearing the slot
// makes a second Dispose harmless, as deleting null does nothing, and makes later calls raise
// instead of using freed memory.
Void TextGenerator_CUSTOM_Dispose_cpp(Obj self)
{
    TextRenderingPrivate::ScriptingTextGenerator*& slot = GeneratorSlot(self);
    delete slot;
    slot = nullptr;
}
Bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    Obj self, Obj str, Obj font, ColorRef color, I4 fontSize, R4 scaleFactor, R4 lineSpacing, I4 style, Bool richText,
    Bool resizeTextForBestFit, I4 resizeTextMinSize, I4 resizeTextMaxSize, I4 verticalOverflow, I4 horizontalOverflow,
    Bool updateBounds, I4 anchor, R4 extentsX, R4 extentsY, R4 pivotX, R4 pivotY, Bool generateOutOfBounds,
    Bool alignByGeometry, U4Ref error)
{
    // Resolved first, so a disposed generator raises before any argument is read.
    TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    TextRenderingPrivate::ScriptingTextGenerator::Settings settings;
    // The script's float colour is reduced to the 32-bit form here, once for the whole text.
    settings.color = ColorRGBA32(*color);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.style = style;
    settings.richText = richText != 0;
    settings.bestFit = resizeTextForBestFit != 0;
    settings.minSize = resizeTextMinSize;
    settings.maxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds != 0;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds != 0;
    settings.alignByGeometry = alignByGeometry != 0;
    // A null string is treated as empty text. The local copy must live until the call below
    // returns, since only a pointer to its characters is passed on.
    const core::string text = str ? Text(str) : core::string();
    uint32_t errors = 0;
    generator.GetStringRenderInfo(text.c_str(), Argument<TextRendering::Font>(font), settings, errors);
    // The error output is optional, while the return value tells whether the generator now holds a
    // result. The count and list calls below test the same populated flag.
    if (error)
        *error = errors;
    return generator.populated ? 1 : 0;
}
Void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(Obj self, RectRef value)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    *value = Rectf(0.0f, 0.0f, generator.extentsWidth, generator.extentsHeight);
}
I4 TextGenerator_Get_Custom_PropCharacterCount(Obj self)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    // A generator that is not populated reports 0, so scripts do not see entries from an
    // unfinished run. The line count and the list getters follow the same rule.
    return generator.populated ? I4(generator.characters.size()) : 0;
}
I4 TextGenerator_Get_Custom_PropLineCount(Obj self)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    return generator.populated ? I4(generator.lines.size()) : 0;
}
// Copies raw bytes, so T has to be the source's own element type and count must not exceed the
// source's length. Resize checks the size of the managed elements.
template <class T, class Source> void ReplaceList(Obj list, const Source& source, int count)
{
    T* data = Resize<T>(list, count);
    // With a count of 0 either pointer may be null, which memcpy does not allow even for zero
    // bytes.
    if (count > 0)
        std::memcpy(data, source.data(), sizeof(T) * size_t(count));
}
Void TextGenerator_CUSTOM_GetVerticesInternal(Obj self, Obj vertices)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    // The generator keeps its own vertex count beside the array, and the smaller number wins: a
    // count of 40 with 36 stored vertices copies 36. An unpopulated generator empties the list.
    const int count = generator.populated ? std::min(generator.vertexCount, int(generator.vertices.size())) : 0;
    ReplaceList<UI::UIVertex>(vertices, generator.vertices, count);
}
Void TextGenerator_CUSTOM_GetCharactersInternal(Obj self, Obj characters)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    ReplaceList<TextRenderingPrivate::CharInfo>(characters, generator.characters,
                                                generator.populated ? int(generator.characters.size()) : 0);
}
Void TextGenerator_CUSTOM_GetLinesInternal(Obj self, Obj lines)
{
    const TextRenderingPrivate::ScriptingTextGenerator& generator = Generator(self);
    ReplaceList<TextRenderingPrivate::LineInfo>(lines, generator.lines,
                                                generator.populated ? int(generator.lines.size()) : 0);
}

// TextMesh.
Void TextMesh_Set_Custom_PropText(Obj self, Obj value)
{
    // A null string from a script becomes empty text.
    Receiver<TextRenderingPrivate::TextMesh>(self).SetText(value ? Text(value) : core::string());
}
Void TextMesh_CUSTOM_INTERNAL_set_color(Obj self, ColorRef value)
{
    Receiver<TextRenderingPrivate::TextMesh>(self).SetColor(ColorRGBA32(*value));
}

// A managed static method, looked up again only when the runtime restarted
// (its class is then another); null while the assembly is not loaded.
struct ManagedMethod
{
    const char* assembly;
    const char* className;
    const char* method;
    int parameters;
    ScriptingClassPtr klass = nullptr;
    ScriptingMethodPtr found = nullptr;

    // Looks up the class on each call but the method only when the class differs from the
    // remembered one. A method that was not found is remembered as null as well, so callers must
    // test the result.
    ScriptingMethodPtr Get()
    {
        ScriptingClassPtr current = scripting_class_from_fullname(assembly, "OrreryEngine", className);
        if (current == nullptr)
            return nullptr;
        if (current != klass)
        {
            // Class and method are replaced together, so a method of the earlier class is not
            // returned for the new one.
            klass = current;
            found = scripting_class_get_method_from_name(current, method, parameters);
        }
        return found;
    }
};

// The managed texture-rebuilt relay.
void SendFontTextureRebuilt(TextRendering::Font& font)
{
    // Static, so the lookup is kept from one call to the next. The last number is the parameter
    // count the method is searched by, and it has to match the single AddObject below.
    static ManagedMethod s_Relay{"OrreryEngine.TextRenderingModule.dll", "Font", "InvokeTextureRebuilt_Internal", 1};
    ScriptingMethodPtr method = s_Relay.Get();
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(Scripting::ScriptingWrapperFor(&font));
    invocation.Invoke();
}

// The managed will-render event.
void SendWillRenderCanvases()
{
    static ManagedMethod s_Event{"OrreryEngine.UIModule.dll", "Canvas", "SendWillRenderCanvases", 0};
    ScriptingMethodPtr method = s_Event.Get();
    // Without the scripting assembly or the method there is nobody to tell, so the event is
    // dropped quietly.
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
} // namespace ui_bindings

// Expands the same lists a second time, now pairing each request name with the address of its
// function. It also installs the font hook, so rebuilt textures are reported to scripts only after
// this has run.
void RegisterUIBindings()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&ui_bindings::NativeName));
#include "Scripts/Engine/TextRendering/TextRenderingInternalCalls.def"
#include "Scripts/Engine/UI/UIInternalCalls.def"
#undef ORRERY_ICALL
    TextRenderingPrivate::SetFontTextureRebuiltHook(&ui_bindings::SendFontTextureRebuilt);
}

// Passing false sets a null callback, which detaches the script event again.
void InstallUIWillRenderCallback(bool install)
{
    UI::SetWillRenderCanvasesCallback(install ? &ui_bindings::SendWillRenderCanvases : nullptr);
}
