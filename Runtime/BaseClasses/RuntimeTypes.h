#pragma once
// The closed list of engine types (RuntimeTypes.def) expanded into an enum, a
// table of what each line declares, and the static storage of the type records:
//
//   RuntimeTypeDeclaration decl = kRuntimeTypeDecl_Transform;
//   const RuntimeTypeDeclarationInfo& info = kRuntimeTypeDeclarations[decl];   // "Transform", id 4, ...
//   const Orrery::Type* transform = GetRuntimeTypeStorage(decl);             // filled at start-up
//
//   const Orrery::Type* intType = GetBuiltinType(kBuiltinType_int);          // non-object types
//
// Classes reach their record through DECLARE_RUNTIME_CLASS (BaseObject.h); the
// registration of every line runs from RegisterAllClasses (TypeManager.h).
#include "Runtime/BaseClasses/Type.h"

#include <cstdint>

enum RuntimeTypeFlags : uint32_t
{
    kTypeFlagNone = 0,
    kTypeFlagAbstract = 1 << 0,
    kTypeFlagSealed = 1 << 1
};

enum RuntimeTypeDeclaration : int32_t
{
    kRuntimeTypeDecl_None = -1,
#define ORRERY_RUNTIME_TYPE(Name, Namespace, Base, Module, PersistentTypeID, Flags, Kind) kRuntimeTypeDecl_##Name,
#include "Runtime/BaseClasses/RuntimeTypes.def"
#undef ORRERY_RUNTIME_TYPE
    kRuntimeTypeDeclarationCount
};

struct RuntimeTypeDeclarationInfo
{
    const char* name;
    const char* nameSpace;
    RuntimeTypeDeclaration base;
    const char* module;
    int32_t persistentTypeID;
    uint32_t flags;
    bool isClass;       // false for a stub line
    bool isModuleClass; // registered by its module where that is linked, else a stub
};

namespace runtime_types_detail
{
enum KindOfLine
{
    Stub = 0,
    Class = 1,
    ModuleClass = 2
};
} // namespace runtime_types_detail

inline constexpr RuntimeTypeDeclarationInfo kRuntimeTypeDeclarations[kRuntimeTypeDeclarationCount] = {
#define ORRERY_RUNTIME_TYPE(Name, Namespace, Base, Module, PersistentTypeID, Flags, Kind)                              \
    {#Name,                                                                                                            \
     Namespace,                                                                                                        \
     kRuntimeTypeDecl_##Base,                                                                                          \
     Module,                                                                                                           \
     PersistentTypeID,                                                                                                 \
     Flags,                                                                                                            \
     runtime_types_detail::Kind != runtime_types_detail::Stub,                                                         \
     runtime_types_detail::Kind == runtime_types_detail::ModuleClass},
#include "Runtime/BaseClasses/RuntimeTypes.def"
#undef ORRERY_RUNTIME_TYPE
};

namespace type_detail
{
// One record per line, in Type.cpp.
extern Orrery::Type g_RuntimeTypeStorage[kRuntimeTypeDeclarationCount];
} // namespace type_detail

// The record of one line; complete once registration ran. Inline: every typed
// test (Object::Is, the managers' typed getters) starts here.
inline Orrery::Type* GetRuntimeTypeStorage(RuntimeTypeDeclaration decl)
{
    return &type_detail::g_RuntimeTypeStorage[decl];
}

// Registration of one class line, defined by IMPLEMENT_REGISTER_CLASS in the class's .cpp.
template <RuntimeTypeDeclaration kDecl> void RegisterRuntimeClass();

// Every class announces its registration here; RegisterAllClasses uses it for a
// ModuleClass line instead of the stub (see RuntimeTypes.def).
typedef void RuntimeClassRegistrationFunction();
struct RuntimeClassRegistrationHook
{
    RuntimeClassRegistrationHook(RuntimeTypeDeclaration decl, RuntimeClassRegistrationFunction* function);
};
RuntimeClassRegistrationFunction* GetRuntimeClassRegistrationHook(RuntimeTypeDeclaration decl);

// Non-object types: parameter types of messages. No base, no factory, size 0.
//   ORRERY_BUILTIN_TYPE(Identifier, "name", persistent type id)
#define ORRERY_BUILTIN_TYPES(X)                                                                                        \
    X(int, "int", 100000)                                                                                              \
    X(bool, "bool", 100001)                                                                                            \
    X(float, "float", 100002)                                                                                          \
    X(MonoObject, "MonoObject", 100003)                                                                                \
    X(Collision, "Collision", 100004)                                                                                  \
    X(Vector3f, "Vector3f", 100005)                                                                                    \
    X(RootMotionData, "RootMotionData", 100006)                                                                        \
    X(Collision2D, "Collision2D", 100007)                                                                              \
    X(AudioMixerLiveUpdateFloat, "AudioMixerLiveUpdateFloat", 100008)                                                  \
    X(AudioMixerLiveUpdateBool, "AudioMixerLiveUpdateBool", 100009)                                                    \
    X(Polygon2D, "Polygon2D", 100010)                                                                                  \
    X(void, "void", 100011)

enum BuiltinType : int32_t
{
#define ORRERY_BUILTIN_TYPE_ENUM(Identifier, Name, PersistentTypeID) kBuiltinType_##Identifier,
    ORRERY_BUILTIN_TYPES(ORRERY_BUILTIN_TYPE_ENUM)
#undef ORRERY_BUILTIN_TYPE_ENUM
        kBuiltinTypeCount
};

const Orrery::Type* GetBuiltinType(BuiltinType type);

struct Vector3f;
template <> inline const Orrery::Type* TypeOf<int>()
{
    return GetBuiltinType(kBuiltinType_int);
}
template <> inline const Orrery::Type* TypeOf<bool>()
{
    return GetBuiltinType(kBuiltinType_bool);
}
template <> inline const Orrery::Type* TypeOf<float>()
{
    return GetBuiltinType(kBuiltinType_float);
}
template <> inline const Orrery::Type* TypeOf<Vector3f>()
{
    return GetBuiltinType(kBuiltinType_Vector3f);
}
template <> inline const Orrery::Type* TypeOf<void>()
{
    return GetBuiltinType(kBuiltinType_void);
}
