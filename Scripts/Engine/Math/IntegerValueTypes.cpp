/*
 * Describes the integer vector, rectangle and bounds types to the scripting runtime, giving each a
 * constructor, private fields and property accessors. It holds no arithmetic of its own: the
 * member pointers lead to the functions declared in the matching header.
 */
#include "Scripts/Engine/Math/IntegerValueTypes.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine
{
// Attempts all four registrations even after a failure, since &= evaluates its right side
// regardless, and returns false if any class came back null. The shared annotations must already
// be filled in, because usedByNativeCode is read as each class is built.
bool RegisterIntegerValueTypes(corvid::Image* image)
{
    using math_support::g_Annotations;
    const char* ns = "OrreryEngine";
    // Construct is exposed as ".ctor", so a script's constructor call runs it on the value. The
    // fields are private to scripts, which go through the get_ and set_ methods.
    bool ok = CORVID_CLASS(image, Vector2Int, ns, "Vector2Int")
                  .Attribute(g_Annotations.usedByNativeCode)
                  .Field("m_X", &Vector2Int::m_X, corvid::kFieldPrivate)
                  .Field("m_Y", &Vector2Int::m_Y, corvid::kFieldPrivate)
                  .Method<&Vector2Int::Construct>(".ctor", corvid::kMethodConstructor)
                  .Method<&Vector2Int::get_x>("get_x")
                  .Method<&Vector2Int::set_x>("set_x")
                  .Method<&Vector2Int::get_y>("get_y")
                  .Method<&Vector2Int::set_y>("set_y")
                  .Register() != nullptr;
    ok &= CORVID_CLASS(image, Vector3Int, ns, "Vector3Int")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_X", &Vector3Int::m_X, corvid::kFieldPrivate)
              .Field("m_Y", &Vector3Int::m_Y, corvid::kFieldPrivate)
              .Field("m_Z", &Vector3Int::m_Z, corvid::kFieldPrivate)
              .Method<&Vector3Int::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Vector3Int::get_x>("get_x")
              .Method<&Vector3Int::set_x>("set_x")
              .Method<&Vector3Int::get_y>("get_y")
              .Method<&Vector3Int::set_y>("set_y")
              .Method<&Vector3Int::get_z>("get_z")
              .Method<&Vector3Int::set_z>("set_z")
              .Register() != nullptr;
    // Field names and property names differ here: the fields keep m_XMin and m_YMin while scripts
    // use x and y. Renaming a C++ member does not change the script name, which comes from the
    // string.
    ok &= CORVID_CLASS(image, RectInt, ns, "RectInt")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_XMin", &RectInt::m_XMin, corvid::kFieldPrivate)
              .Field("m_YMin", &RectInt::m_YMin, corvid::kFieldPrivate)
              .Field("m_Width", &RectInt::m_Width, corvid::kFieldPrivate)
              .Field("m_Height", &RectInt::m_Height, corvid::kFieldPrivate)
              .Method<&RectInt::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&RectInt::get_x>("get_x")
              .Method<&RectInt::set_x>("set_x")
              .Method<&RectInt::get_y>("get_y")
              .Method<&RectInt::set_y>("set_y")
              .Method<&RectInt::get_width>("get_width")
              .Method<&RectInt::set_width>("set_width")
              .Method<&RectInt::get_height>("get_height")
              .Method<&RectInt::set_height>("set_height")
              .Register() != nullptr;
    // Exposes position and size as whole values, with no accessors for single components.
    ok &= CORVID_CLASS(image, BoundsInt, ns, "BoundsInt")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_Position", &BoundsInt::m_Position, corvid::kFieldPrivate)
              .Field("m_Size", &BoundsInt::m_Size, corvid::kFieldPrivate)
              .Method<&BoundsInt::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&BoundsInt::get_position>("get_position")
              .Method<&BoundsInt::set_position>("set_position")
              .Method<&BoundsInt::get_size>("get_size")
              .Method<&BoundsInt::set_size>("set_size")
              .Register() != nullptr;
    // True only when every class above registered; the result does not tell which one failed.
    return ok;
}
} // namespace OrreryEngine
