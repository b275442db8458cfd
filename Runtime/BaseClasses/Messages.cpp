/*
 * Defines the engine's messages by expanding Messages.def once, one global MessageIdentifier per
 * line. The parameter type arrives as text, which constexpr lookups check while compiling against
 * the built-in and runtime type tables. The same lookups then turn that text into a type record
 * for the constructor.
 */
#include "Runtime/BaseClasses/Messages.h"

#include "Runtime/BaseClasses/RuntimeTypes.h"

namespace messages_detail
{
constexpr bool SameName(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
    {
        ++a;
        ++b;
    }
    // Equal only if both strings ended together: "int" against "int2" stops at 0 versus '2' and
    // gives false.
    return *a == *b;
}

constexpr const char* kBuiltinTypeNames[kBuiltinTypeCount] = {
#define ORRERY_BUILTIN_TYPE_NAME(Identifier, Name, PersistentTypeID) Name,
    ORRERY_BUILTIN_TYPES(ORRERY_BUILTIN_TYPE_NAME)
#undef ORRERY_BUILTIN_TYPE_NAME
};

constexpr int FindBuiltinType(const char* name)
{
    for (int i = 0; i < kBuiltinTypeCount; ++i)
        if (SameName(kBuiltinTypeNames[i], name))
            return i;
    return -1;
}

constexpr int FindRuntimeTypeDeclaration(const char* name)
{
    for (int i = 0; i < kRuntimeTypeDeclarationCount; ++i)
        if (SameName(kRuntimeTypeDeclarations[i].name, name))
            return i;
    return -1;
}

// "void" is a message without data.
constexpr bool IsKnownParameterType(const char* name)
{
    return SameName(name, "void") || FindBuiltinType(name) >= 0 || FindRuntimeTypeDeclaration(name) >= 0;
}

// The type records live in static storage, so their addresses are known
// before the types are registered.
static const Orrery::Type* ParameterTypeNamed(const char* name)
{
    if (SameName(name, "void"))
        return nullptr;
    // Built-in names are tried first, so they win over a runtime type of the same name.
    int builtin = FindBuiltinType(name);
    if (builtin >= 0)
        return GetBuiltinType(BuiltinType(builtin));
    // The lookup cannot give -1 here, because the macro's static_assert has already rejected
    // unknown names.
    return GetRuntimeTypeStorage(RuntimeTypeDeclaration(FindRuntimeTypeDeclaration(name)));
}
} // namespace messages_detail

// The type is only stringized, so its spelling must match a table name exactly, but its class
// needs no include.
#define ORRERY_MESSAGE(Identifier, Name, Options, ParameterType, ScriptParameterClassName)                             \
    static_assert(messages_detail::IsKnownParameterType(#ParameterType),                                               \
                  "the parameter type of " Name " is neither a runtime type nor a built-in type");                     \
    MessageIdentifier Identifier(Name, Options, messages_detail::ParameterTypeNamed(#ParameterType),                   \
                                 ScriptParameterClassName);
#include "Runtime/BaseClasses/Messages.def"
#undef ORRERY_MESSAGE
