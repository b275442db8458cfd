/*
 * Carries out the script calls on materials and shaders by turning their arguments into native
 * objects and values and forwarding them to the engine. The .def list is expanded twice, first to
 * declare the functions and then to register their addresses, so each listed function needs a
 * definition here with the listed signature. Calls on an instance resolve the receiver first,
 * property ids become FastPropertyName, and engine objects are handed back as script wrappers. The
 * global keywords and SetPass work on the same g_SharedPassContext.
 */
#include "Runtime/Scripting/Bindings/Material/MaterialBindings.h"

#include "Runtime/Camera/GraphicsScripting.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bindings/Core/PropertyNames.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Format.h"

namespace material_bindings
{
using namespace binding_support;
// Structs cross from script by address. Setters read through the pointer, and getters write their
// result through it instead of returning it.
typedef ColorRGBAf* ColorRef;
typedef Vector4f* Vector4Ref;
typedef Matrix4x4f* Matrix4x4Ref;

// Declares each listed function. A definition below with different parameters would be a separate
// overload and leave the listed one undefined.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Material/MaterialInternalCalls.def"
#undef ORRERY_ICALL

Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Unlike Receiver, this answers null instead of raising when no native T stands behind the
// wrapper, so SetTextureImpl can pass on a null texture.
template <class T> T* Argument(Obj value)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

Tintwork::FastPropertyName Property(I4 id)
{
    return Tintwork::FastPropertyName(id);
}

// Enabling and disabling both look the keyword up through Create. A negative index means there is
// no slot for it and must stop here, since as a size_t it would become a huge bit position.
void SetGlobalKeyword(Obj keyword, bool enabled)
{
    const int index = keywords::Create(Text(keyword).c_str());
    if (index < 0)
        return;
    Tintwork::g_SharedPassContext->keywords.set(size_t(index), enabled);
}

Bool Shader_Get_Custom_PropIsSupported(Obj self)
{
    return Receiver<Shader>(self).IsSupported() ? 1 : 0;
}
Void Shader_CUSTOM_EnableKeyword(Obj keyword)
{
    SetGlobalKeyword(keyword, true);
}
Void Shader_CUSTOM_DisableKeyword(Obj keyword)
{
    SetGlobalKeyword(keyword, false);
}
Void Shader_Set_Custom_PropMaximumLOD(Obj self, I4 value)
{
    Receiver<Shader>(self).SetMaximumShaderLOD(value);
}
// The number returned is the id that the material calls take and Property() turns back into a
// name.
I4 Shader_CUSTOM_PropertyToID(Obj name)
{
    ICallString text(reinterpret_cast<ScriptingStringPtr>(name));
    return ScriptingStringToProperty(text);
}

Obj Material_Get_Custom_PropShader(Obj self)
{
    return Wrapper(Receiver<Material>(self).GetShader());
}
Void Material_CUSTOM_SetFloatImpl(Obj self, I4 id, R4 value)
{
    Receiver<Material>(self).SetFloat(Property(id), value);
}
// Integers share the float storage: 3 is kept as 3.0 and read back through GetFloatImpl. Whole
// numbers are exact up to 16777216.
Void Material_CUSTOM_SetIntImpl(Obj self, I4 id, I4 value)
{
    Receiver<Material>(self).SetFloat(Property(id), float(value));
}
Void Material_CUSTOM_INTERNAL_CALL_SetColorImpl(Obj self, I4 id, ColorRef value)
{
    Receiver<Material>(self).SetColor(Property(id), *value);
}
// Vectors and colours share one storage.
Void Material_CUSTOM_INTERNAL_CALL_SetVectorImpl(Obj self, I4 id, Vector4Ref value)
{
    Receiver<Material>(self).SetColor(Property(id), ColorRGBAf(value->x, value->y, value->z, value->w));
}
Void Material_CUSTOM_INTERNAL_CALL_SetMatrixImpl(Obj self, I4 id, Matrix4x4Ref value)
{
    Receiver<Material>(self).SetMatrix(Property(id), *value);
}
Void Material_CUSTOM_SetTextureImpl(Obj self, I4 id, Obj texture)
{
    Receiver<Material>(self).SetTexture(Property(id), Argument<Texture>(texture));
}
R4 Material_CUSTOM_GetFloatImpl(Obj self, I4 id)
{
    return Receiver<Material>(self).GetFloat(Property(id));
}
// Undoes the mapping of SetVectorImpl: r, g, b, a become x, y, z, w.
Void Material_CUSTOM_INTERNAL_CALL_GetVectorImpl(Obj self, I4 id, Vector4Ref result)
{
    const ColorRGBAf c = Receiver<Material>(self).GetColor(Property(id));
    *result = Vector4f(c.r, c.g, c.b, c.a);
}
Obj Material_CUSTOM_GetTextureImpl(Obj self, I4 id)
{
    return Wrapper(Receiver<Material>(self).GetTexture(Property(id)));
}
Bool Material_CUSTOM_HasProperty(Obj self, I4 id)
{
    return Receiver<Material>(self).HasProperty(Property(id)) ? 1 : 0;
}

Obj Material_CUSTOM_GetTag(Obj self, Obj tag, Bool searchFallbacks, Obj defaultValue)
{
    Material& material = Receiver<Material>(self);
    // GetTag's flag has the opposite sense of searchFallbacks, so 0 from script passes true.
    const ShaderTagID value = material.GetTag(shadertag::GetShaderTagID(Text(tag).c_str()), searchFallbacks == 0);
    // A tag that is not found yields a new string with the default's text, and a null default
    // comes back as "".
    if (!value.IsValid())
        return NewText(Text(defaultValue).c_str());
    return NewText(shadertag::GetShaderTagName(value).c_str());
}

I4 Material_Get_Custom_PropPassCount(Obj self)
{
    return Receiver<Material>(self).GetPassCount();
}

Bool Material_CUSTOM_SetPass(Obj self, I4 pass)
{
    Material& material = Receiver<Material>(self);
    const int count = material.GetPassCount();
    // With 2 passes, 0 and 1 are accepted while -1 and 2 are refused. Nothing has been applied or
    // recorded at this point, so the current pass stays as it was.
    if (pass < 0 || pass >= count)
    {
        ErrorStringObject(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.",
                                 pass, material.GetName(), count)
                              .c_str(),
                          material.GetInstanceID());
        return 0;
    }
    const uint32_t channels = material.SetPassSlow(pass, *Tintwork::g_SharedPassContext, 0);
    SetScriptingCurrentPass(material.GetShader(), channels);
    SetScriptingCurrentMaterialPass(&material, pass);
    // Only 0xFFFFFFFF counts as failure. A mask of 0 still answers true.
    return channels != 0xFFFFFFFFu ? 1 : 0;
}

// Binds a script object under construction to its new native material. The wrapper is connected to
// what ApplyMaterialPropertyDrawers returns, and a null material leaves it unconnected.
void Tie(Obj self, Material* material)
{
    if (material == nullptr)
        return;
    Scripting::ConnectScriptingWrapperToObject(self, material->ApplyMaterialPropertyDrawers());
}

// Receiver runs before CreateMaterial, so a null shader raises without leaving a half-made
// material behind.
Void Material_CUSTOM_Internal_CreateWithShader(Obj self, Obj shader)
{
    Tie(self, Material::CreateMaterial(&Receiver<Shader>(shader), Object::kHideFlagsNone));
}
Void Material_CUSTOM_Internal_CreateWithMaterial(Obj self, Obj source)
{
    Tie(self, Material::CreateMaterial(Receiver<Material>(source), Object::kHideFlagsNone));
}
// Changes this material only, whereas Shader_CUSTOM_EnableKeyword sets the keyword in the shared
// pass context.
Void Material_CUSTOM_EnableKeyword(Obj self, Obj keyword)
{
    Receiver<Material>(self).EnableKeyword(Text(keyword).c_str());
}
Void Material_CUSTOM_DisableKeyword(Obj self, Obj keyword)
{
    Receiver<Material>(self).DisableKeyword(Text(keyword).c_str());
}
} // namespace material_bindings

void RegisterMaterialBindings()
{
// Second expansion of the same list, now taking addresses. A line added to the .def is registered
// without a change here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&material_bindings::NativeName));
#include "Scripts/Engine/Material/MaterialInternalCalls.def"
#undef ORRERY_ICALL
}
