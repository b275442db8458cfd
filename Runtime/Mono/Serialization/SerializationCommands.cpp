/*
 * Compiles the fields of a script class into a flat queue of transfer commands and runs such
 * queues against objects. Building walks the class and its bases, filters the fields, picks a
 * transfer function for each from the traits table of the transfer type, and places a nested
 * object's commands directly behind the command that holds it. The queues are cached per script
 * class by transfer signature and published through an atomic pointer, so later lookups only scan
 * the cache. Executing steps a provider over the queue, and functions with nested content take
 * their child commands from that provider. The class table must be filled and the traits
 * registered before a cache is built, because a finished cache is not extended by a later lookup.
 */
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>

using namespace script_fields;

namespace
{
// Owned here: the tables live until they are replaced or the process ends.
std::vector<std::unique_ptr<TransferFunctionScriptingTraits>>& TraitsRegistry()
{
    // Indexed by transfer kind; slots that were never filled hold null. Being a function-local
    // static, it is constructed on first use and can be called during static initialization of
    // other code.
    static std::vector<std::unique_ptr<TransferFunctionScriptingTraits>> s_Traits;
    return s_Traits;
}
std::set<SerializationCacheBuilderFunction>& CacheBuilders()
{
    // A set of function pointers: registering one twice keeps a single entry, and iteration
    // follows pointer order, not the order of registration.
    static std::set<SerializationCacheBuilderFunction> s_Builders;
    return s_Builders;
}
// Written by FillScriptFieldClasses and read through GetScriptFieldClasses. An entry whose class
// was not found is null, and the helpers below treat null as "no match".
ScriptFieldClasses g_ScriptFieldClasses;

// The depth at which class, array and list fields are refused; the message names 7.
constexpr int32_t kMaxSerializationDepth = 8;
constexpr int32_t kReportedDepthLimit = 7;

// A class derived from the wanted attribute counts as a match too. A null attribute gives false,
// so a missing attribute class behaves as if nothing carried it.
bool HasCustomAttribute(const corvid::CustomAttribute* attributes, uint32_t count, ScriptingClassPtr attribute)
{
    if (!attribute)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (attributes[i].klass &&
            corvid_class_has_parent(const_cast<CorvidClass*>(attributes[i].klass), CvClass(attribute)))
            return true;
    return false;
}

bool FieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attribute)
{
    const corvid::Field* f = RtField(field);
    return HasCustomAttribute(f->attributes, f->attributeCount, attribute);
}

// Compares the generic definition, so any List instantiation matches List`1 whatever its type
// argument is. Classes merely derived from an instantiation do not match.
bool IsInstantiationOf(ScriptingClassPtr klass, ScriptingClassPtr definition)
{
    return klass && definition && RtClass(klass)->genericDefinition == RtClass(definition);
}

bool DerivesFrom(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass && parent && corvid_class_has_parent(CvClass(klass), CvClass(parent));
}

// Appends a callback command only if klass implements the receiver interface and a concrete method
// can be resolved. In every other case the queue stays as it is, so classes without callbacks pay
// nothing when the queue runs.
void EmitInvokeInterfaceMethodCommandIfRequired(ScriptingMethodPtr interfaceMethod, ScriptingClassPtr klass,
                                                SerializationCommandQueueBuilder& builder,
                                                const TransferFunctionScriptingTraits& traits, bool afterDeserialize)
{
    const ScriptFieldClasses& classes = GetScriptFieldClasses();
    if (!interfaceMethod || !classes.serializationCallbackReceiver ||
        !corvid_class_is_subclass_of(CvClass(klass), CvClass(classes.serializationCallbackReceiver), 1))
        return;
    // Resolved on an instance made without a constructor, as the runtime dispatches.
    ScriptingObjectPtr probe = scripting_object_new(klass);
    // Without an instance there is nothing to resolve the method on, so the callback is left out.
    if (!probe)
        return;
    ScriptingMethodPtr implementation = scripting_object_get_virtual_method(probe, interfaceMethod);
    // Getting the interface method itself back means that no implementation was found; it has no
    // body to invoke.
    if (!implementation || implementation == interfaceMethod)
        return;
    SerializationCommand command;
    command.transferFunction = traits.invokeMethodFunction;
    command.arguments.info.method = implementation;
    // Both callbacks share one invoke function, so the two opposite flags are what tells it which
    // side of the transfer the command stands for.
    command.arguments.isAfterDeserializeCall = afterDeserialize;
    command.arguments.isBeforeSerializeCall = !afterDeserialize;
    builder.commands.push_back(command);
}

// A references-only signature skips values that cannot hold a reference. An integer field, for
// example, is dropped if its group does not set containsReferences.
bool ReferencesOnlyDrops(const TransferField_Info& info, const CommandGroup& group)
{
    return info.signature.referencesOnly && !group.containsReferences;
}

// Builds the commands of a nested class into a separate queue, so the caller knows their number
// before it appends the holder. The warning flag is copied in and back out, which keeps it to one
// depth warning per build however many nested queues there are. Passing false for isBaseClass
// gives the nested class its own callback commands.
void EmitNestedRun(const BuildSerializationCommandQueueArgs& args, const TransferField_Info& holderInfo,
                   ScriptingClassPtr klass, int32_t depth, SerializationCommandQueueBuilder& builder,
                   SerializationCommandQueueBuilder& inner)
{
    BuildSerializationCommandQueueArgs nested = args;
    nested.klass = klass;
    nested.depth = depth;
    inner.depthWarningIssued = builder.depthWarningIssued;
    BuildSerializationCommandQueueFor(nested, inner, false, &holderInfo);
    builder.depthWarningIssued = inner.depthWarningIssued;
}

// Tries the field as a collection, a fixed-size buffer, a value with a command group and finally a
// nested object. The first matching case decides, and it either appends commands or returns
// without any, which leaves the field out of the stored data. Collections must come first because
// a List is itself a generic class and would otherwise be looked at as a single value.
void EmitSerializationCommandsForField(const BuildSerializationCommandQueueArgs& args, const TransferField_Info& info,
                                       SerializationCommandQueueBuilder& builder)
{
    const TransferFunctionScriptingTraits& traits = *args.traits;
    const ScriptFieldClasses& classes = GetScriptFieldClasses();
    SerializationCommand command;
    StaticTransferFieldInfo& s = command.arguments.info;

    // Collections.
    if (info.typeCode == corvid::kTypeSzArray || IsGenericList(info.fieldClass))
    {
        ScriptingClassPtr elementClass = CollectionElementClass(info.fieldClass);
        if (!elementClass)
            return;
        // The copy carries the raised depth and serves as the parent of the element's fields. With
        // the collection at depth 2, the fields of its elements are judged at depth 3, the same as
        // for a nested object held directly.
        TransferField_Info arrayInfo = info;
        arrayInfo.depth = info.depth + 1;
        command.transferFunction = traits.linearCollectionFunction;
        s.SetField(info.field);
        s.metaFlags = info.metaFlags;
        s.elementClass = elementClass;
        s.elementTypeCode = RtClass(elementClass)->byValType.code;
        // The lookup is made with the element class, so an array of enums gets the group of the
        // underlying integer while s.elementClass remains the enum.
        if (const CommandGroup* group = SerializationCommandGroupFor(traits, elementClass, info.field))
        {
            // A group without an array function cannot be stored in a collection, even if it
            // supports single values.
            if (!group->arrayFunction || ReferencesOnlyDrops(info, *group))
                return;
            s.metaFlags |= group->metaFlags;
            s.arrayTransferFunction = group->arrayFunction;
            s.row = group->row;
            builder.commands.push_back(command);
            return;
        }
        // Elements without a command group must be serializable classes or structs. An element
        // that is itself an array has another type code and ends here, so nested arrays without a
        // group of their own are not stored.
        if ((s.elementTypeCode != corvid::kTypeValueType && s.elementTypeCode != corvid::kTypeClass) ||
            !CanTransferTypeAsNestedObject(elementClass))
            return;
        SerializationCommandQueueBuilder inner;
        EmitNestedRun(args, arrayInfo, elementClass, arrayInfo.depth, builder, inner);
        // Callback commands count as content: in a references-only build an element class with
        // callbacks is kept even if none of its fields holds a reference.
        if (info.signature.referencesOnly && inner.commands.empty())
            return;
        s.arrayTransferFunction = traits.managedObjectGroup.arrayFunction;
        // Counts the whole run, deeper descendants included, so that taking the children steps
        // over the complete subtree. If an element has fields x, y, a nested struct with one
        // field, and z, and no callbacks, the count is 5.
        s.childCommandCount = int32_t(inner.commands.size());
        s.elementClassName = scripting_class_get_name(elementClass);
        builder.commands.push_back(command);
        // The children must follow their holder immediately, because they are found by position
        // and count alone.
        builder.commands.insert(builder.commands.end(), inner.commands.begin(), inner.commands.end());
        return;
    }

    // Fixed-size buffers (inside structs only).
    if (info.typeCode == corvid::kTypeValueType && info.parent &&
        FieldHasAttribute(info.field, classes.fixedBufferAttribute))
    {
        // The C# compiler turns a fixed buffer into a struct whose one declared field,
        // FixedElementField, has the element type; that field is how the element type is found.
        CorvidField* element = corvid_class_get_field_from_name(CvClass(info.fieldClass), "FixedElementField");
        ScriptingClassPtr elementClass =
            element ? reinterpret_cast<ScriptingClassPtr>(corvid_class_from_type(corvid_field_get_type(element)))
                    : nullptr;
        const CommandGroup* group = nullptr;
        // The groups are searched directly instead of through SerializationCommandGroupFor, so
        // neither the enum mapping nor the engine object fallback applies to buffer elements.
        for (const CommandGroup& candidate : traits.commandGroups)
            if (candidate.klass == elementClass)
            {
                group = &candidate;
                break;
            }
        if (!group || !group->fixedBufferFunction)
            return;
        command.transferFunction = group->fixedBufferFunction;
        s.SetField(info.field);
        s.metaFlags = info.metaFlags | group->metaFlags | 0x08000000u;
        // elementClass and elementTypeCode describe the buffer struct here, unlike for
        // collections. The element type is known only through the group's function and row.
        s.elementClass = info.fieldClass;
        s.elementTypeCode = info.typeCode;
        s.row = group->row;
        builder.commands.push_back(command);
        return;
    }

    // Single values.
    s.SetField(info.field);
    s.metaFlags = info.metaFlags;
    s.elementClass = info.fieldClass;
    s.elementTypeCode = info.typeCode;
    if (const CommandGroup* group = SerializationCommandGroupFor(traits, info.fieldClass, info.field))
    {
        if (!group->singleValueFunction || ReferencesOnlyDrops(info, *group))
            return;
        // The group's flags are added to the field's own and do not replace them.
        s.metaFlags |= group->metaFlags;
        s.row = group->row;
        command.transferFunction = group->singleValueFunction;
        builder.commands.push_back(command);
        return;
    }
    if (corvid_class_is_enum(CvClass(info.fieldClass)))
        return; // refused with its error by the group lookup

    // Nested objects.
    const bool exposed = info.typeCode == corvid::kTypeGenericInst && classes.exposedReference &&
                         IsInstantiationOf(info.fieldClass, classes.exposedReference);
    // Of the generic instances that reach this point, only ExposedReference is accepted as a
    // nested object; lists were handled above and the others are left out.
    if (info.typeCode != corvid::kTypeValueType && info.typeCode != corvid::kTypeClass && !exposed)
        return;
    if (!CanTransferTypeAsNestedObject(info.fieldClass))
        return;
    SerializationCommandQueueBuilder inner;
    // The nested class's fields are one level deeper than the field that holds them, and info
    // becomes their parent for depth messages and for the fixed buffer check.
    EmitNestedRun(args, info, info.fieldClass, info.depth + 1, builder, inner);
    if (info.signature.referencesOnly && inner.commands.empty())
        return;
    command.transferFunction = traits.managedObjectGroup.singleValueFunction;
    // Same layout as for collections: the holder first, then its complete run of commands, counted
    // here.
    s.childCommandCount = int32_t(inner.commands.size());
    builder.commands.push_back(command);
    builder.commands.insert(builder.commands.end(), inner.commands.begin(), inner.commands.end());
}

void LogDepthWarning(const TransferField_Info& info)
{
    core::string hierarchy;
    int line = kMaxSerializationDepth;
    for (const TransferField_Info* at = &info; at; at = at->parent)
        hierarchy += Format("%i: %s\n", line--, GetFullFieldName(*at).c_str());
    int instanceID = 0;
    // The script is looked up only on the main thread. Elsewhere, or if no script is found, the
    // warning is logged with instance id 0.
    if (CurrentThreadIsMainThread())
        if (MonoManager* manager = GetMonoManagerPtr())
            if (MonoScript* script = manager->GetScriptManager().FindRuntimeScript(info.declaringClass))
                instanceID = script->GetInstanceID();
    const core::string message =
        Format("Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more "
               "of your serialized classes.\n\nSerialization hierarchy:\n%s",
               kReportedDepthLimit, GetFullFieldName(info).c_str(), hierarchy.c_str());
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
}
} // namespace

// Returns the shared table by reference, so a later refill is seen by code that keeps the
// reference.
const ScriptFieldClasses& GetScriptFieldClasses()
{
    return g_ScriptFieldClasses;
}

void FillScriptFieldClasses()
{
    ScriptFieldClasses& c = g_ScriptFieldClasses;
    // Resetting first keeps class pointers from an earlier fill from surviving when a lookup below
    // is skipped or fails.
    c = ScriptFieldClasses();
    c.corlib = scripting_get_corlib();
    if (const CoreScriptingClasses* core = GetCoreScriptingClassesPtr())
    {
        c.object = core->object;
        c.monoBehaviour = core->monoBehaviour;
        c.scriptableObject = core->scriptableObject;
        c.serializeField = core->serializeField;
    }
    c.serializePrivateVariables = OptionalType(kEngineCoreModuleName, kEngineNameSpace, "SerializePrivateVariables");
    c.serializationCallbackReceiver =
        OptionalType(kEngineCoreModuleName, kEngineNameSpace, "ISerializationCallbackReceiver");
    // The callback methods are looked up on the interface and stay null without it, which in turn
    // keeps callback commands out of the queues.
    if (c.serializationCallbackReceiver)
    {
        c.onBeforeSerialize =
            scripting_class_get_method_from_name(c.serializationCallbackReceiver, "OnBeforeSerialize", 0);
        c.onAfterDeserialize =
            scripting_class_get_method_from_name(c.serializationCallbackReceiver, "OnAfterDeserialize", 0);
    }
    c.exposedReference = OptionalType(kEngineCoreModuleName, kEngineNameSpace, "ExposedReference`1");
    if (c.corlib)
    {
        c.listDefinition = scripting_class_from_name(c.corlib, "System.Collections.Generic", "List`1");
        c.dictionaryDefinition = scripting_class_from_name(c.corlib, "System.Collections.Generic", "Dictionary`2");
        c.multicastDelegate = scripting_class_from_name(c.corlib, "System", "MulticastDelegate");
        c.fixedBufferAttribute =
            scripting_class_from_name(c.corlib, "System.Runtime.CompilerServices", "FixedBufferAttribute");
    }
}

GeneralMonoObject GeneralMonoObject::ForObject(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    GeneralMonoObject target;
    target.isObject = true;
    target.data = reinterpret_cast<uint8_t*>(object);
    // An explicit klass wins over the object's own class, so an object can be treated as one of
    // its bases. With neither a class nor an object, klass is null.
    target.klass = klass ? klass : (object ? scripting_object_get_class(object) : nullptr);
    target.valueOffset = -1;
    return target;
}

// Fills in the members that follow from the field alone. The meta flags, element class, element
// type code and row are left for the caller. The field must not be null, but a field without a
// type is accepted and gets a null class, type code 0 and an empty type name. The names are
// borrowed from the runtime's class data and not copied.
void StaticTransferFieldInfo::SetField(ScriptingFieldPtr f)
{
    field = f;
    const corvid::Field* native = RtField(f);
    fieldName = native->name;
    const corvid::Type* type = native->type ? native->type() : nullptr;
    fieldClass = type ? EngClass(type->klass) : nullptr;
    typeCode = type ? type->code : 0;
    fieldOffset = int32_t(native->offset);
    typeName = fieldClass ? RtClass(fieldClass)->name : "";
    isValueType = fieldClass && RtClass(fieldClass)->IsValueType();
}

// The provider only borrows the commands: the queue must outlive it and must not be resized while
// it is in use.
SerializationCommandProvider SerializationCommandProvider::Over(const SerializationCommand* first, int32_t count)
{
    SerializationCommandProvider provider;
    provider.begin = first;
    provider.next = first;
    provider.end = first + count;
    provider.remaining = count;
    provider.count = count;
    return provider;
}

SerializationCommandProvider SerializationCommandProvider::TakeChildren(int32_t childCount)
{
    // A damaged count can never run past the end of the queue.
    const int32_t available = int32_t(end - next);
    if (childCount > available)
        childCount = available;
    if (childCount < 0)
        childCount = 0;
    // The children get a provider of their own while this one moves past them, so the caller's
    // loop continues with the next sibling. With 5 commands left, a count of 2 leaves 3, a count
    // of 9 is cut to 5 and a negative count takes none.
    SerializationCommandProvider children = Over(next, childCount);
    next += childCount;
    remaining = int32_t(end - next);
    return children;
}

// Returns the first entry with an equal signature, or null if none was built. The cache keeps
// ownership of the result.
const SerializationCommandArray* CachedSerializationData::Get(TransferRequestSignature signature) const
{
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].signature == signature)
            return entries[i].commands;
    return nullptr;
}

// The cache owns its queues, so pointers obtained from Get end with it.
CachedSerializationData::~CachedSerializationData()
{
    for (int32_t i = 0; i < count; ++i)
        delete entries[i].commands;
}

// Registries.

void AddTransferFunctionScriptingTraitsToCache(uint8_t kind, TransferFunctionScriptingTraits* traits)
{
    std::vector<std::unique_ptr<TransferFunctionScriptingTraits>>& registry = TraitsRegistry();
    // Grows the registry on demand: registering kind 3 in an empty registry makes four slots, the
    // first three of them null.
    if (registry.size() < size_t(kind) + 1)
        registry.resize(size_t(kind) + 1);
    // Takes ownership and deletes the table that was there. The comparison matters because
    // resetting a unique_ptr to the pointer it already holds would delete the table and keep a
    // dangling pointer.
    if (registry[kind].get() != traits)
        registry[kind].reset(traits);
}

// Null means that nothing is registered for the kind; the build functions then produce no queue.
// The registry keeps ownership.
const TransferFunctionScriptingTraits* GetScriptingTraitsForTransferType(uint8_t kind)
{
    const std::vector<std::unique_ptr<TransferFunctionScriptingTraits>>& registry = TraitsRegistry();
    return kind < registry.size() ? registry[kind].get() : nullptr;
}

void ClearTransferFunctionScriptingTraitsCache()
{
    // The slots stay and only the tables are destroyed, so table pointers fetched earlier are
    // invalid from here on.
    for (std::unique_ptr<TransferFunctionScriptingTraits>& traits : TraitsRegistry())
        traits.reset();
}

void RegisterSerializationCacheBuilder(SerializationCacheBuilderFunction function)
{
    // Affects only caches that are built afterwards; those already published do not get the new
    // builder's queues.
    CacheBuilders().insert(function);
}

void UnregisterSerializationCacheBuilder(SerializationCacheBuilderFunction function)
{
    CacheBuilders().erase(function);
}

// Selection and building.

core::string GetFullFieldName(const TransferField_Info& info)
{
    ScriptingClassPtr klass = info.declaringClass;
    const char* nameSpace = klass ? scripting_class_get_namespace(klass) : "";
    const char* className = klass ? scripting_class_get_name(klass) : "";
    // A field speed of class Player in namespace Game gives "Game::Player.speed"; without a
    // namespace it is "Player.speed".
    if (nameSpace && *nameSpace)
        return Format("%s::%s.%s", nameSpace, className, info.name);
    return Format("%s.%s", className, info.name);
}

// Decides whether a type's fields may be stored inline in its holder. Reaching false here makes
// the caller leave the field out silently, without a log message.
bool CanTransferTypeAsNestedObject(ScriptingClassPtr klass)
{
    if (!klass)
        return false;
    const corvid::Class* k = RtClass(klass);
    // The serializable flag is required of structs as well as classes. Interfaces and abstract
    // classes are refused.
    if ((k->flags & corvid::kTypeAttrSerializable) == 0 || k->IsInterface() || (k->kind & corvid::kClassAbstract))
        return false;
    // Core library types are refused even if they are marked serializable; those that are
    // supported come in through a command group instead.
    if (reinterpret_cast<ScriptingImagePtr>(const_cast<corvid::Image*>(k->image)) == GetScriptFieldClasses().corlib)
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    // The type's assembly must also be known to the manager. Without a manager nothing is
    // accepted.
    return manager && manager->GetAssemblyIndexFromImage(
                          reinterpret_cast<ScriptingImagePtr>(const_cast<corvid::Image*>(k->image))) != -1;
}

// Maps a class to the functions that transfer it. Null means that no group fits, and the callers
// then consider the type as a nested object. The result points into traits and is valid only as
// long as that table.
const CommandGroup* SerializationCommandGroupFor(const TransferFunctionScriptingTraits& traits, ScriptingClassPtr klass,
                                                 ScriptingFieldPtr field)
{
    if (!klass)
        return nullptr;
    if (corvid_class_is_enum(CvClass(klass)))
    {
        const corvid::Class* base = RtClass(klass)->enumBaseClass;
        // Enums based on a 64-bit integer are refused with an error, as are those whose base type
        // is unknown. The field is used only for the message and may be null.
        if (!base || base->byValType.code == corvid::kTypeI8 || base->byValType.code == corvid::kTypeU8)
        {
            const char* declaring = field && RtField(field)->parent ? RtField(field)->parent->name : "";
            DebugStringToFile(Format("Unsupported enum type '%s' used for field '%s' in class '%s'",
                                     RtClass(klass)->name, field ? RtField(field)->name : "", declaring)
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModePlainError, 0);
            return nullptr;
        }
        // From here on the enum is treated as its underlying type, so an enum based on int uses
        // the same group as an int field.
        klass = EngClass(base);
    }
    // An exact match is tried before the inheritance test below, so an engine class with a group
    // of its own keeps it instead of falling back to the general object group.
    for (const CommandGroup& group : traits.commandGroups)
        if (group.klass == klass)
            return &group;
    if (RtClass(klass)->byValType.code == corvid::kTypeClass && DerivesFrom(klass, GetScriptFieldClasses().object))
        return &traits.engineObjectGroup;
    return nullptr;
}

// Applies the rules that decide whether a field is stored. The refusals come first, so neither
// public access nor a serialize attribute can bring back a static, read-only or non-serialized
// field. It also clears info.metaFlags, which the emitting step builds on.
bool ShouldTransferField(SerializationCommandQueueBuilder& builder, ScriptingClassPtr declaringClass, int32_t depth,
                         TransferField_Info& info, const CoreScriptingClasses*)
{
    const ScriptFieldClasses& classes = GetScriptFieldClasses();
    info.metaFlags = 0;
    if (info.attributes & (corvid::kFieldStatic | corvid::kFieldInitOnly | corvid::kFieldNotSerialized))
        return false;
    if (IsInstantiationOf(info.fieldClass, classes.dictionaryDefinition))
        return false;
    if (info.typeCode == corvid::kTypeClass)
    {
        // Delegate types derive from MulticastDelegate and are not stored.
        if (DerivesFrom(info.fieldClass, classes.multicastDelegate))
            return false;
        // A class that directly holds its own type would be expanded until the depth limit, so
        // such a field is dropped without a warning. Engine objects are exempt because they use
        // the object group and are not expanded. A cycle through a collection or a second class is
        // not caught here but by the limit below.
        if (info.fieldClass == declaringClass && !DerivesFrom(declaringClass, classes.object))
            return false;
    }
    // Ends recursion through class, array and list fields. Structs may pass because a struct
    // cannot contain itself by value, and any class or collection inside it is tested again one
    // level deeper. The class test includes engine object fields, so they are refused at this
    // depth as well.
    if (depth >= kMaxSerializationDepth && (info.typeCode == corvid::kTypeClass ||
                                            info.typeCode == corvid::kTypeSzArray || IsGenericList(info.fieldClass)))
    {
        // One warning is enough for a build; further fields at the limit are refused silently.
        if (!builder.depthWarningIssued)
        {
            LogDepthWarning(info);
            builder.depthWarningIssued = true;
        }
        return false;
    }
    // A dot in the name refuses the field even if it is public.
    if (std::strchr(info.name, '.'))
        return false;
    if ((info.attributes & corvid::kFieldAccessMask) == corvid::kFieldPublic)
        return true;
    // The attribute is looked for on the class that declares the field. Marking a derived class
    // therefore does not bring in the private fields of its base.
    const corvid::Class* declaring = RtClass(declaringClass);
    if (HasCustomAttribute(declaring->attributes, declaring->attributeCount, classes.serializePrivateVariables))
        return true;
    return FieldHasAttribute(info.field, classes.serializeField);
}

// Appends the commands for one class: the before callback, the base class's fields, its own
// fields, then the after callback. The callbacks are left to the outermost call, so a class with
// several bases still gets one pair around all its fields rather than one pair per level.
void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args,
                                       SerializationCommandQueueBuilder& builder, bool isBaseClass,
                                       const TransferField_Info* parent)
{
    const ScriptFieldClasses& classes = GetScriptFieldClasses();
    const TransferFunctionScriptingTraits& traits = *args.traits;
    if (!isBaseClass)
        EmitInvokeInterfaceMethodCommandIfRequired(classes.onBeforeSerialize, args.klass, builder, traits, false);

    ScriptingClassPtr base = scripting_class_get_parent(args.klass);
    // The climb stops at the engine base classes, whose fields are not part of the script data,
    // and at Dictionary instantiations.
    if (base && base != classes.monoBehaviour && base != classes.scriptableObject && base != classes.object &&
        !IsInstantiationOf(base, classes.dictionaryDefinition))
    {
        BuildSerializationCommandQueueArgs baseArgs = args;
        baseArgs.klass = base;
        // Base fields keep the depth of the derived class, since inheritance adds no nesting, and
        // go into the same queue ahead of the class's own fields.
        BuildSerializationCommandQueueFor(baseArgs, builder, true, nullptr);
    }

    const corvid::Class* klass = RtClass(args.klass);
    for (uint32_t i = 0; i < klass->fieldCount; ++i)
    {
        const corvid::Field& field = klass->fields[i];
        const corvid::Type* type = field.type ? field.type() : nullptr;
        // A field whose type cannot be resolved is skipped without a message.
        if (!type || !type->klass)
            continue;
        TransferField_Info info;
        info.field = EngField(&field);
        info.fieldClass = EngClass(type->klass);
        info.typeCode = type->code;
        info.attributes = field.flags;
        info.name = field.name;
        info.signature = args.signature;
        info.depth = args.depth;
        info.classes = args.classes;
        // Children built for this field point back at info, which lives on this stack frame, so
        // the parent chain is valid only during the build and must not be stored in a command.
        info.parent = parent;
        info.declaringClass = args.klass;
        if (ShouldTransferField(builder, args.klass, args.depth, info, args.classes))
            EmitSerializationCommandsForField(args, info, builder);
    }

    if (!isBaseClass)
        EmitInvokeInterfaceMethodCommandIfRequired(classes.onAfterDeserialize, args.klass, builder, traits, true);
}

SerializationCommandArray* BuildTemporaryQueue(ScriptingClassPtr klass, TransferRequestSignature signature)
{
    // Builds a queue outside the cache. The caller owns the result and must delete it; null means
    // that no class was given or that no table is registered for the transfer type. Each call
    // starts with a fresh warning flag, so a repeated build can log the depth warning again.
    const TransferFunctionScriptingTraits* traits = GetScriptingTraitsForTransferType(signature.transferType);
    if (!traits || !klass)
        return nullptr;
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.classes = GetCoreScriptingClassesPtr();
    args.signature = signature;
    args.traits = traits;
    SerializationCommandQueueBuilder builder;
    BuildSerializationCommandQueueFor(args, builder, false, nullptr);
    return new SerializationCommandArray(std::move(builder.commands));
}

void WriteQueueForTransferSignatureIntoCache(TransferRequestSignature signature, ScriptingClassPtr klass,
                                             CachedSerializationData& cache, bool& depthWarningIssued)
{
    const TransferFunctionScriptingTraits* traits = GetScriptingTraitsForTransferType(signature.transferType);
    // With no table for the transfer type, or with the cache full, nothing is added and a later
    // Get for this signature returns null.
    if (!traits || cache.count >= CachedSerializationData::kMaxEntries)
        return;
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.classes = GetCoreScriptingClassesPtr();
    args.signature = signature;
    args.traits = traits;
    SerializationCommandQueueBuilder builder;
    // The flag goes in and comes back out, so building the same class for several signatures warns
    // once.
    builder.depthWarningIssued = depthWarningIssued;
    BuildSerializationCommandQueueFor(args, builder, false, nullptr);
    depthWarningIssued = builder.depthWarningIssued;
    // The entry is claimed after the build and takes ownership of the queue, which the cache's
    // destructor deletes.
    CachedSerializationData::Entry& entry = cache.entries[cache.count++];
    entry.signature = signature;
    entry.commands = new SerializationCommandArray(std::move(builder.commands));
}

CachedSerializationData* BuildSerializationCacheFor(ScriptingClassPtr klass, bool& depthWarningIssued)
{
    CachedSerializationData* cache = new CachedSerializationData();
    // These signatures are built first, so registered builders share the entries that remain.
    // Since Get returns the first match, a builder cannot replace one of these queues.
    static const TransferRequestSignature kBuiltIn[] = {{kStreamedBinaryReadType, 0},
                                                        {kStreamedBinaryWriteType, 0},
                                                        {kGenerateTypeTreeType, 0},
                                                        {kRemapPPtrType, 1},
                                                        {kSafeBinaryReadType, 0}};
    for (const TransferRequestSignature& signature : kBuiltIn)
        WriteQueueForTransferSignatureIntoCache(signature, klass, *cache, depthWarningIssued);
    for (SerializationCacheBuilderFunction builder : CacheBuilders())
        builder(klass, *cache, depthWarningIssued);
    return cache;
}

// Returns the queue for a signature and builds the class's cache on first use. Several threads may
// get here together and each build one, but a single cache is published. The result belongs to the
// cache; null means there is no class or no queue for the signature.
const SerializationCommandArray* FindCommandsInCache(MonoScriptCache* scriptCache, TransferRequestSignature signature,
                                                     bool& depthWarningIssued)
{
    if (!scriptCache || !scriptCache->klass)
        return nullptr;
    // Acquire pairs with the publishing release, so the queues' contents are visible.
    CachedSerializationData* cache = scriptCache->serializationData.load(std::memory_order_acquire);
    if (!cache)
    {
        // Built outside any lock, so the work may be done twice in a race, which costs time but
        // does not change the result.
        CachedSerializationData* built = BuildSerializationCacheFor(scriptCache->klass, depthWarningIssued);
        CachedSerializationData* expected = nullptr;
        // Release publishes the built queues; on failure acquire reads the winner's.
        if (scriptCache->serializationData.compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                                                   std::memory_order_acquire))
            cache = built;
        else
        {
            // The losing cache was never visible to another thread and can be deleted at once. The
            // failed exchange has put the winner's pointer into expected.
            delete built;
            cache = expected;
        }
    }
    // A published cache is only read. A signature that was missing when it was built stays missing
    // until the cache is destroyed and built again.
    return cache->Get(signature);
}

// Clears the slot and deletes the cache with its queues; an empty slot is fine, since deleting
// null does nothing. Queue pointers obtained from FindCommandsInCache must no longer be in use.
void DestroySerializationCache(MonoScriptCache& scriptCache)
{
    // The last reference is gone: no other thread can read the slot.
    delete scriptCache.serializationData.exchange(nullptr, std::memory_order_acq_rel);
}

// Executing.

void ExecuteSerializationCommands(SerializationCommandProvider& provider, void* transfer,
                                  const GeneralMonoObject& target, ArrayInfo* arrayInfo)
{
    // One info is shared by all commands of this run. It holds pointers to the provider and the
    // array state, so a command can take its children or use the array position.
    RuntimeSerializationCommandInfo info;
    info.target = target;
    info.provider = &provider;
    info.transfer = transfer;
    info.arrayInfo = arrayInfo;
    while (provider.next < provider.end)
    {
        const SerializationCommand& command = *provider.next;
        // Advanced before the call so that a command taking its children starts at the first child
        // and not at itself. Children that a command does not take are run by this loop next,
        // against the holder's target.
        ++provider.next;
        provider.remaining = int32_t(provider.end - provider.next);
        command.transferFunction(command.arguments, info);
    }
}

void ExecuteSerializationCommands(const SerializationCommandArray& commands, void* transfer,
                                  const GeneralMonoObject& target)
{
    // Runs a whole queue from its start with a local provider, so the shared queue is not modified
    // and can serve other runs as well.
    SerializationCommandProvider provider =
        SerializationCommandProvider::Over(commands.data(), int32_t(commands.size()));
    ExecuteSerializationCommands(provider, transfer, target);
}
