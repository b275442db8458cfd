/*
 * Carries script calls on shaders and materials into the engine: members convert their arguments,
 * call an internal-call slot and convert what comes back. The forms that take a property name are
 * inline in the header; they get an id from Shader::PropertyToID and then meet the id forms in the
 * Impl methods here. Shader and Material add no fields of their own, so a getter asks the engine
 * anew on each call. RegisterEngineMaterialClasses must run before scripts can see the two
 * classes.
 */
#include "Scripts/Engine/Material/MaterialClasses.h"

#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

// The managed half of every material and shader internal call: one binding
// slot per line, resolved by its request text on first use.
namespace material_icalls
{
// The .def spells its signatures with these short names, so they must be declared before it is
// included. Managed references travel as plain Object pointers, bools as single bytes and structs
// by address.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Vector4* Vector4Ref;
typedef OrreryEngine::Matrix4x4* Matrix4x4Ref;
// Turns each .def line into a slot definition. Parameters arrives with its own parentheses, so
// Return Bool with Parameters (Obj, I4) becomes InternalCall<Bool(*)(Obj, I4)>. Class and Member
// are not used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Material/MaterialInternalCalls.def"
#undef ORRERY_ICALL
} // namespace material_icalls

// Yields the bound function pointer, so a use is followed by the argument list. An instance call
// passes this first; a static one does not.
#define MATERIAL_ICALL(NativeName) material_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace material_detail
{
const char* const kMainTextureName = "_MainTex";
const char* const kDefaultTagValue = "";

// Allocates the managed object without running a constructor; the caller must follow with one of
// the Construct methods. The const_cast is needed because ClassOf gives a const class while the C
// function takes a mutable one.
template <class T> T* NewEngineObject()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}
} // namespace material_detail

using namespace material_detail;

// Every by-name property method in the header goes through this lookup. Code that touches the same
// property often can keep the id and use the Id forms.
int32_t Shader::PropertyToID(corvid::String* name)
{
    return MATERIAL_ICALL(Shader_CUSTOM_PropertyToID)(name);
}
bool Shader::get_isSupported()
{
    return MATERIAL_ICALL(Shader_Get_Custom_PropIsSupported)(this) != 0;
}
// Static: no shader is passed, so the keyword is not tied to one object. Material::EnableKeyword
// is the form that names a material.
void Shader::EnableKeyword(corvid::String* keyword)
{
    MATERIAL_ICALL(Shader_CUSTOM_EnableKeyword)(keyword);
}
void Shader::DisableKeyword(corvid::String* keyword)
{
    MATERIAL_ICALL(Shader_CUSTOM_DisableKeyword)(keyword);
}
void Shader::set_maximumLOD(int32_t value)
{
    MATERIAL_ICALL(Shader_Set_Custom_PropMaximumLOD)(this, value);
}

// Hands over the already allocated managed object for the engine to set up, which is why nothing
// is returned. Scripts reach this as a constructor, C++ code through NewWithShader.
void Material::ConstructWithShader(Shader* shader)
{
    MATERIAL_ICALL(Material_CUSTOM_Internal_CreateWithShader)(this, shader);
}
void Material::ConstructWithMaterial(Material* source)
{
    MATERIAL_ICALL(Material_CUSTOM_Internal_CreateWithMaterial)(this, source);
}
// Does in C++ what new Material(shader) does in a script: allocation first, then the constructor
// on the new object.
Material* Material::NewWithShader(Shader* shader)
{
    Material* material = NewEngineObject<Material>();
    material->ConstructWithShader(shader);
    return material;
}
Material* Material::NewWithMaterial(Material* source)
{
    Material* material = NewEngineObject<Material>();
    material->ConstructWithMaterial(source);
    return material;
}

// The slot returns a plain object and the static_cast checks nothing, so the native half must
// return a Shader or null. GetTextureImpl relies on the same rule for textures.
Shader* Material::get_shader()
{
    return static_cast<Shader*>(MATERIAL_ICALL(Material_Get_Custom_PropShader)(this));
}
// Shorthand for GetTexture with "_MainTex". Each call makes a new managed string and looks the id
// up again, so a caller in a tight loop does better with GetTextureId and a kept id.
Texture* Material::get_mainTexture()
{
    return GetTextureImpl(Shader::PropertyToID(corvid::NewString(kMainTextureName)));
}
bool Material::HasPropertyId(int32_t id)
{
    return MATERIAL_ICALL(Material_CUSTOM_HasProperty)(this, id) != 0;
}
void Material::SetFloatImpl(int32_t id, float value)
{
    MATERIAL_ICALL(Material_CUSTOM_SetFloatImpl)(this, id, value);
}
void Material::SetIntImpl(int32_t id, int32_t value)
{
    MATERIAL_ICALL(Material_CUSTOM_SetIntImpl)(this, id, value);
}
// The struct goes by the address of this method's own parameter copy. That address is good only
// until the method returns, so the native half must not keep it. The vector and matrix setters
// work the same way.
void Material::SetColorImpl(int32_t id, Color value)
{
    MATERIAL_ICALL(Material_CUSTOM_INTERNAL_CALL_SetColorImpl)(this, id, &value);
}
void Material::SetVectorImpl(int32_t id, Vector4 value)
{
    MATERIAL_ICALL(Material_CUSTOM_INTERNAL_CALL_SetVectorImpl)(this, id, &value);
}
void Material::SetMatrixImpl(int32_t id, Matrix4x4 value)
{
    MATERIAL_ICALL(Material_CUSTOM_INTERNAL_CALL_SetMatrixImpl)(this, id, &value);
}
void Material::SetTextureImpl(int32_t id, Texture* value)
{
    MATERIAL_ICALL(Material_CUSTOM_SetTextureImpl)(this, id, value);
}
float Material::GetFloatImpl(int32_t id)
{
    return MATERIAL_ICALL(Material_CUSTOM_GetFloatImpl)(this, id);
}
// The engine writes the vector through the pointer to the local, which is then returned by value.
Vector4 Material::GetVectorImpl(int32_t id)
{
    Vector4 result;
    MATERIAL_ICALL(Material_CUSTOM_INTERNAL_CALL_GetVectorImpl)(this, id, &result);
    return result;
}
Texture* Material::GetTextureImpl(int32_t id)
{
    return static_cast<Texture*>(MATERIAL_ICALL(Material_CUSTOM_GetTextureImpl)(this, id));
}
// The bool is widened by hand to the one-byte 1 or 0 that the slot expects.
corvid::String* Material::GetTag(corvid::String* tag, bool searchFallbacks, corvid::String* defaultValue)
{
    return static_cast<corvid::String*>(
        MATERIAL_ICALL(Material_CUSTOM_GetTag)(this, tag, searchFallbacks ? 1 : 0, defaultValue));
}
// The shorter script overload of GetTag; it builds a managed string from kDefaultTagValue so that
// the slot still gets all its arguments.
corvid::String* Material::GetTagDefault(corvid::String* tag, bool searchFallbacks)
{
    return GetTag(tag, searchFallbacks, corvid::NewString(kDefaultTagValue));
}
int32_t Material::get_passCount()
{
    return MATERIAL_ICALL(Material_Get_Custom_PropPassCount)(this);
}
bool Material::SetPass(int32_t pass)
{
    return MATERIAL_ICALL(Material_CUSTOM_SetPass)(this, pass) != 0;
}
void Material::EnableKeyword(corvid::String* keyword)
{
    MATERIAL_ICALL(Material_CUSTOM_EnableKeyword)(this, keyword);
}
void Material::DisableKeyword(corvid::String* keyword)
{
    MATERIAL_ICALL(Material_CUSTOM_DisableKeyword)(this, keyword);
}

// Shader is registered first, and a refusal there skips Material because of the short-circuit
// below. The Impl and NewWith methods are left out, so scripts see only the public forms.
bool RegisterEngineMaterialClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // Object means the base class the header uses: lookup finds the one in OrreryEngine before
    // names brought in from corvid by the using-directive.
    bool ok = CORVID_CLASS(image, Shader, ns, "Shader")
                  .Parent<Object>()
                  .Sealed()
                  .Method<&Shader::PropertyToID>("PropertyToID")
                  .Method<&Shader::get_isSupported>("get_isSupported")
                  .Method<&Shader::EnableKeyword>("EnableKeyword")
                  .Method<&Shader::DisableKeyword>("DisableKeyword")
                  .Method<&Shader::set_maximumLOD>("set_maximumLOD")
                  .Register() != nullptr;
    // Pairs such as SetFloat and SetFloatId share one managed name and differ only in their first
    // parameter, string or int, so scripts see ordinary overloads. The two constructors are told
    // apart in the same way.
    ok = ok && CORVID_CLASS(image, Material, ns, "Material")
                       .Parent<Object>()
                       .Method<&Material::ConstructWithShader>(".ctor", kMethodConstructor)
                       .Method<&Material::ConstructWithMaterial>(".ctor", kMethodConstructor)
                       .Method<&Material::get_shader>("get_shader")
                       .Method<&Material::get_mainTexture>("get_mainTexture")
                       .Method<&Material::SetFloat>("SetFloat")
                       .Method<&Material::SetFloatId>("SetFloat")
                       .Method<&Material::SetInt>("SetInt")
                       .Method<&Material::SetIntId>("SetInt")
                       .Method<&Material::SetColor>("SetColor")
                       .Method<&Material::SetColorId>("SetColor")
                       .Method<&Material::SetVector>("SetVector")
                       .Method<&Material::SetVectorId>("SetVector")
                       .Method<&Material::SetMatrix>("SetMatrix")
                       .Method<&Material::SetMatrixId>("SetMatrix")
                       .Method<&Material::SetTexture>("SetTexture")
                       .Method<&Material::SetTextureId>("SetTexture")
                       .Method<&Material::GetFloat>("GetFloat")
                       .Method<&Material::GetFloatId>("GetFloat")
                       .Method<&Material::GetVector>("GetVector")
                       .Method<&Material::GetVectorId>("GetVector")
                       .Method<&Material::GetTexture>("GetTexture")
                       .Method<&Material::GetTextureId>("GetTexture")
                       .Method<&Material::HasProperty>("HasProperty")
                       .Method<&Material::HasPropertyId>("HasProperty")
                       .Method<&Material::GetTag>("GetTag")
                       .Method<&Material::GetTagDefault>("GetTag")
                       .Method<&Material::get_passCount>("get_passCount")
                       .Method<&Material::SetPass>("SetPass")
                       .Method<&Material::EnableKeyword>("EnableKeyword")
                       .Method<&Material::DisableKeyword>("DisableKeyword")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

#undef MATERIAL_ICALL
