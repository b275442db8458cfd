/*
 * Turns animation curve bindings, which name a field by hashes, into direct addresses or handlers,
 * then reads and writes values through them. A binding made by CreateGenericBinding goes to
 * BindGeneric or BindPPtrGeneric, which pick a custom handler, a script's managed instance or an
 * engine component's native memory. For the last two, a sorted table of field hashes and offsets
 * is built from the type tree on first use, shared by later bindings of that type or class, and
 * searched by BindCurve. The resulting BoundCurve carries the kind by which the free get and set
 * functions dispatch. The single cache exists between its initialize and cleanup callbacks.
 */
#include "Runtime/Animation/GenericAnimationBindingCache.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OrreryEngine
{
namespace Animation
{
namespace binding_cache_detail
{
// Null before InitializeGenericAnimationBindingCache has run and again after the cleanup.
GenericAnimationBindingCache* s_Cache = nullptr;
RegisterRuntimeInitializeAndCleanup s_Registration(InitializeGenericAnimationBindingCache,
                                                   CleanupGenericAnimationBindingCache);

// Type-tree flags: object references are never float curves; a byte shown as a check box is a bool.
constexpr uint32_t kPPtrMetaFlag = 0x800000u;
constexpr uint32_t kBoolByteMetaFlag = 0x100u;
// Marks a type-tree offset as counted from the managed script instance instead of the native
// object. It is masked off before an offset is stored, so a table entry no longer tells which base
// it needs; the caller of BindCurve must pass the matching one.
constexpr uint32_t kManagedOffsetBit = 0x80000000u;

uint32_t Crc(const char* text, size_t length)
{
    return CRCDone(CRCFeed(CRCBegin(), text, length));
}

uint32_t Crc(const core::string& text)
{
    return Crc(text.c_str(), text.size());
}

// Continues the path state with "." (unless the state is still empty) and the name.
uint32_t AppendField(uint32_t state, const char* name)
{
    // 0xFFFFFFFF is the CRC start value, so it means that nothing has been fed yet and a top-level
    // name gets no leading dot. A field "r" below "m_Color" feeds "m_Color", ".", "r", the same
    // bytes as the text "m_Color.r".
    if (state != 0xFFFFFFFFu)
        state = CRCFeed(state, ".", 1);
    return CRCFeed(state, name, std::strlen(name));
}

// Walks the tree depth first. The running CRC is passed by value, so each sibling continues from
// the parent's prefix and no path string has to be built.
void GenerateBindingRecurse(const TypeTreeIterator& node, uint32_t parentState, dynamic_array<CachedBinding>& out)
{
    const uint32_t state = AppendField(parentState, node.Name().c_str());
    const uint32_t offset = node.ByteOffset();
    // Native fields only: script instances' fields carry the managed bit.
    if (offset != kTypeTreeUnknownByteOffset && (offset & kManagedOffsetBit) == 0)
    {
        const uint32_t bindType = GetTypeTreeBindType(node);
        if (bindType != kUnbindable)
        {
            CachedBinding entry;
            // Inverting finishes the CRC for this entry only, while the unfinished state goes on
            // to the children. The result has to equal Crc() of the full dotted path, since that
            // is what CreateGenericBinding stores in a binding.
            entry.attribute = ~state;
            entry.offset = int32_t(offset & ~kManagedOffsetBit);
            entry.bindType = bindType;
            out.push_back(entry);
        }
    }
    // Children are visited even when the node itself gave no entry: a struct is not bindable, but
    // its float leaves may be.
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        GenerateBindingRecurse(child, state, out);
}

// Element type codes of the managed runtime.
constexpr int kManagedValueType = 17;
constexpr int kManagedClass = 18;

// A script field that holds a reference to an engine object of a concrete type.
const Orrery::Type* ReferencedEngineType(ScriptingFieldPtr field)
{
    ScriptingTypePtr fieldType = scripting_field_get_type(field);
    if (fieldType == nullptr || scripting_type_get_type(fieldType) != kManagedClass)
        return nullptr;
    const Orrery::Type* type =
        Scripting::GetTypeFromScriptingClass(scripting_type_get_class_or_element_class(fieldType));
    // A field declared as plain Object or as a script type names no specific engine type for
    // BindCurve to report, so it gets no entry.
    if (type == nullptr || type == TypeOf<MonoBehaviour>() || type == TypeOf<Object>())
        return nullptr;
    return type;
}

// Enums are value types to the managed runtime, so the cheap type code test comes first and the
// class is asked only when it matches.
bool IsEnumField(ScriptingFieldPtr field)
{
    ScriptingTypePtr fieldType = scripting_field_get_type(field);
    return fieldType != nullptr && scripting_type_get_type(fieldType) == kManagedValueType &&
           scripting_class_is_enum(scripting_type_get_class_or_element_class(fieldType));
}

// Fields of the script instance only: their offsets carry the managed bit. References to
// engine objects are found on the class itself, as the tree holds no address for them.
void GenerateScriptBindingRecurse(const TypeTreeIterator& node, uint32_t parentState, ScriptingClassPtr klass,
                                  bool topLevel, dynamic_array<CachedBinding>& out)
{
    const uint32_t state = AppendField(parentState, node.Name().c_str());
    const uint32_t offset = node.ByteOffset();
    uint32_t bindType = GetTypeTreeBindType(node);
    CachedBinding entry;
    entry.attribute = ~state;
    if (offset != kTypeTreeUnknownByteOffset && (offset & kManagedOffsetBit) != 0 && bindType != kUnbindable)
    {
        ScriptingFieldPtr field = nullptr;
        // The tree shows an enum as a plain int, so the managed field decides: an enum becomes
        // kBindDiscreteInt, another int stays kBindFloatToInt, and an int whose field is not found
        // on the class is left out.
        if (bindType == kBindFloatToInt)
        {
            field = scripting_class_get_field_from_name(klass, node.Name().c_str());
            bindType = field == nullptr ? uint32_t(kUnbindable) : IsEnumField(field) ? kBindDiscreteInt : bindType;
        }
        if (bindType != kUnbindable)
        {
            entry.offset = int32_t(offset & ~kManagedOffsetBit);
            entry.bindType = bindType;
            out.push_back(entry);
        }
    }
    else if (topLevel && bindType == kUnbindable)
    {
        // Limited to the top level because the lookup goes by bare field name on the script's
        // class, which says nothing about members of nested structs.
        ScriptingFieldPtr field = scripting_class_get_field_from_name(klass, node.Name().c_str());
        if (const Orrery::Type* referenced = field != nullptr ? ReferencedEngineType(field) : nullptr)
        {
            // This offset comes from the managed runtime and not from the tree, yet is used like
            // the others: BindCurve adds it to the script instance's address.
            entry.offset = int32_t(scripting_field_get_offset(field));
            entry.bindType = kBindScriptObjectReference;
            entry.referencedType = referenced;
            out.push_back(entry);
        }
    }
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        GenerateScriptBindingRecurse(child, state, klass, false, out);
}

// The first behaviour on the transform's game object running the binding's script.
MonoBehaviour* FindScriptBehaviour(const GenericBinding& binding, Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    // A reference that resolves to nothing, or to something other than a MonoScript, becomes null
    // here and ends the search below.
    MonoScript* script = dynamic_cast<MonoScript*>(static_cast<::Object*>(binding.script));
    if (go == nullptr || script == nullptr)
        return nullptr;
    return dynamic_cast<MonoBehaviour*>(GetComponentWithScript(*go, TypeOf<MonoBehaviour>(), script));
}

// Every script component shares the MonoBehaviour type, so scripts are told apart by the binding's
// script; other components are found by type. Returns null when the game object, the type or the
// component is missing.
Orrery::Component* FindComponent(const GenericBinding& binding, Transform& transform, const Orrery::Type* type)
{
    if (type == TypeOf<MonoBehaviour>())
        return FindScriptBehaviour(binding, transform);
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr && type != nullptr ? go->QueryComponentByType(type) : nullptr;
}

// Puts the table header and its entries into one block, so a single ORRERY_FREE releases both.
// Sorts the caller's entries in place before copying them.
CachedComponentBindings* NewBindingTable(const Orrery::Type* type, ScriptingClassPtr klass,
                                         dynamic_array<CachedBinding>& entries)
{
    // BindCurve's binary search depends on this order. The sort is stable, so if two fields share
    // a hash, the one met first in the tree stays first and is the one found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CachedBinding& a, const CachedBinding& b) { return a.attribute < b.attribute; });
    // Rounds the header size up to a multiple of 16 so that the entries start aligned: 40 bytes
    // would become (40 + 15) & ~15 = 48.
    const size_t header = (sizeof(CachedComponentBindings) + 15) & ~size_t(15);
    void* block = ORRERY_MALLOC_ALIGNED(kMemAnimation, header + entries.size() * sizeof(CachedBinding), 16);
    CachedComponentBindings* table = new (block) CachedComponentBindings();
    table->scriptingClass = klass;
    table->type = type;
    table->count = entries.size();
    table->bindings = reinterpret_cast<CachedBinding*>(static_cast<uint8_t*>(block) + header);
    for (size_t i = 0; i < entries.size(); ++i)
        new (&table->bindings[i]) CachedBinding(entries[i]);
    return table;
}

// Both ends are inclusive. BindCustom stores the binding's customType directly as the bind type,
// so custom numbers share one range of values with the built-in kinds and must not overlap them.
bool IsCustomType(uint32_t bindType)
{
    return bindType >= kBindCustomFirst && bindType <= kBindCustomLast;
}
} // namespace binding_cache_detail

using namespace binding_cache_detail;

// The hash of "m_IsActive" is taken once, over its 10 characters without the terminator, so that
// BindGeneric compares numbers instead of text.
GenericAnimationBindingCache::GenericAnimationBindingCache()
    : m_CustomBindingTypes(kMemAnimation), m_CustomBindings(), m_EngineTypes(kMemAnimation),
      m_ScriptTypes(kMemAnimation), m_IsActiveHash(Crc("m_IsActive", 10))
{
    // One slot per runtime type, addressed by runtime type index; a slot stays null until a
    // component of that type is first bound.
    m_EngineTypes.resize_initialized(Orrery::Type::GetRuntimeTypeCount());
}

GenericAnimationBindingCache::~GenericAnimationBindingCache()
{
    for (CachedComponentBindings* table : m_EngineTypes)
        ORRERY_FREE(kMemAnimation, table);
    // Releases the script tables as well, by the same route as a domain reload.
    DidReloadDomain();
}

// Rejects numbers outside the handler array, since customType is used as its index. The cache
// keeps the bare pointer and its destructor does not delete it, so the handler must outlive its
// use here.
void GenericAnimationBindingCache::RegisterIAnimationBinding(const Orrery::Type& type, int customType,
                                                             IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingCount)
    {
        ErrorStringMsg("Custom animation binding %d of %s is outside 0..%d", customType, type.GetName(),
                       kCustomBindingCount - 1);
        return;
    }
    CustomBinding registration;
    registration.type = &type;
    registration.customType = customType;
    m_CustomBindingTypes.push_back(registration);
    // Registering a number again replaces its handler, while the earlier type entry stays in the
    // list and from then on leads to the new handler.
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* GenericAnimationBindingCache::GetCustomBinding(int customType) const
{
    return customType >= 0 && customType < kCustomBindingCount ? m_CustomBindings[customType] : nullptr;
}

// Returns the type of the bound value, or null when the binding leads nowhere. An Animator binding
// reports float but leaves `bound` untouched, so callers must not expect an address there.
const Orrery::Type* GenericAnimationBindingCache::BindGeneric(const GenericBinding& binding, Transform& transform,
                                                              BoundCurve& bound)
{
    // Tested before the type is looked at, because a custom handler may be registered for a type
    // that the cases below would treat differently.
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(binding.typeID);
    if (type == TypeOf<GameObject>())
    {
        // A curve never switches the animated root's own game object.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return nullptr;
        // The active state is bound without an address: reads and writes go through the game
        // object itself, so only the kind and the object are filled in.
        bound = BoundCurve();
        bound.bindType = kBindGameObjectActive;
        bound.targetObject = transform.GetGameObjectPtr();
        return TypeOf<bool>();
    }
    // Animator values (the gravity weight among them) are read from the value array itself.
    if (type == TypeOf<Animator>())
        return TypeOf<float>();
    if (type == TypeOf<MonoBehaviour>())
        return BindScript(binding, transform, bound);
    if (type == nullptr)
        return nullptr;
    return BindGenericComponent(binding, transform, bound);
}

// Object reference curves reach engine components through custom handlers only; without one,
// script fields are the sole targets.
const Orrery::Type* GenericAnimationBindingCache::BindPPtrGeneric(const GenericBinding& binding, Transform& transform,
                                                                  BoundCurve& bound)
{
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (Orrery::Type::FindTypeByPersistentTypeID(binding.typeID) == TypeOf<MonoBehaviour>())
        return BindScript(binding, transform, bound);
    return nullptr;
}

const Orrery::Type* GenericAnimationBindingCache::BindScript(const GenericBinding& binding, Transform& transform,
                                                             BoundCurve& bound)
{
    MonoBehaviour* behaviour = FindScriptBehaviour(binding, transform);
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    // A behaviour may exist without a live managed instance; there is then no memory to bind to.
    if (!MonoBehaviour::IsWrapperAlive(instance))
        return nullptr;
    ScriptingClassPtr klass = scripting_object_get_class(instance);
    CachedComponentBindings* table = nullptr;
    // Tables are keyed by managed class, so instances of the same script share one, with offsets
    // that hold for each of them.
    for (CachedComponentBindings* entry : m_ScriptTypes)
        if (entry->scriptingClass == klass)
            table = entry;
    if (table == nullptr)
    {
        table = GenerateScriptBinding(*behaviour, instance, klass);
        m_ScriptTypes.push_back(table);
    }
    // The behaviour is recorded as the target object, but the address is counted from the managed
    // instance, where the fields live.
    return BindCurve(*table, binding, *behaviour, instance, bound);
}

CachedComponentBindings* GenericAnimationBindingCache::GenerateScriptBinding(MonoBehaviour& behaviour,
                                                                             ScriptingObjectPtr instance,
                                                                             ScriptingClassPtr klass) const
{
    TypeTree tree(kMemTempAlloc);
    const Orrery::Type* type = behaviour.GetType();
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &behaviour,
                                      size_t(type != nullptr && type->GetSize() > 0 ? type->GetSize() : 0));
    // The clamp keeps a negative size from turning into a huge unsigned one: -1 cast to size_t
    // would be its largest value.
    transfer.SetScriptingObject(instance, size_t(std::max(scripting_class_instance_size(klass), 0)));
    behaviour.VirtualRedirectTransfer(transfer);
    dynamic_array<CachedBinding> entries(kMemTempAlloc);
    // Starts at the root's children, so the root's own name is not part of a path: a script field
    // "speed" hashes as "speed".
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        GenerateScriptBindingRecurse(child, 0xFFFFFFFFu, klass, true, entries);
    return NewBindingTable(type, klass, entries);
}

const Orrery::Type* GenericAnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform,
                                                             BoundCurve& bound) const
{
    const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(binding.typeID);
    Orrery::Component* component = FindComponent(binding, transform, type);
    IAnimationBinding* custom = GetCustomBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return nullptr;
    // Filled as a local and copied out only on success, so a missing component or a refusing
    // handler leaves the caller's `bound` as it was. BindCurve differs: it clears `bound` first.
    BoundCurve curve;
    curve.bindType = binding.customType;
    curve.customBinding = custom;
    curve.targetObject = component;
    const Orrery::Type* boundType = custom->BindValue(*component, binding, curve);
    if (boundType == nullptr)
        return nullptr;
    // The binding may fill only its own fields: the dispatch fields stay ours.
    curve.bindType = binding.customType;
    curve.customBinding = custom;
    bound = curve;
    return boundType;
}

const Orrery::Type* GenericAnimationBindingCache::BindGenericComponent(const GenericBinding& binding,
                                                                       Transform& transform, BoundCurve& bound)
{
    const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(binding.typeID);
    Orrery::Component* component = FindComponent(binding, transform, type);
    if (component == nullptr)
        return nullptr;
    const CachedComponentBindings* table = GetComponentBindings(*component);
    if (table == nullptr)
        return nullptr;
    return BindCurve(*table, binding, *component, component, bound);
}

const Orrery::Type* GenericAnimationBindingCache::BindTypeTreeField(Object& target, uint32_t attribute,
                                                                    BoundCurve& bound)
{
    const CachedComponentBindings* table = GetComponentBindings(target);
    if (table == nullptr)
        return nullptr;
    // BindCurve reads just the attribute hash and the isPPtrCurve flag of a binding, so no path,
    // type or script is needed when the target object is already known.
    GenericBinding binding;
    binding.attribute = attribute;
    return BindCurve(*table, binding, target, &target, bound);
}

// Builds the type's table from the first object seen and reuses it for later ones. The table stays
// at its address until the cache is destroyed, even across domain reloads, since only script
// tables are dropped there.
const CachedComponentBindings* GenericAnimationBindingCache::GetComponentBindings(Object& component)
{
    const Orrery::Type* type = component.GetType();
    if (type == nullptr)
        return nullptr;
    const uint32_t index = type->GetRuntimeTypeIndex();
    const uint32_t typeCount = Orrery::Type::GetRuntimeTypeCount();
    // The number of runtime types may have grown since the constructor sized the array. Growing
    // moves the slots, not the tables they point to.
    if (m_EngineTypes.size() < typeCount)
        m_EngineTypes.resize_initialized(typeCount);
    if (index >= m_EngineTypes.size())
        return nullptr;
    if (m_EngineTypes[index] == nullptr)
        m_EngineTypes[index] = GenerateComponentBinding(component);
    return m_EngineTypes[index];
}

CachedComponentBindings* GenericAnimationBindingCache::GenerateComponentBinding(Object& component) const
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(component, tree, kNoTransferInstructionFlags);
    dynamic_array<CachedBinding> entries(kMemTempAlloc);
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        GenerateBindingRecurse(child, 0xFFFFFFFFu, entries);
    return NewBindingTable(component.GetType(), nullptr, entries);
}

const Orrery::Type* GenericAnimationBindingCache::BindCurve(const CachedComponentBindings& table,
                                                            const GenericBinding& binding, Object& target, void* base,
                                                            BoundCurve& bound)
{
    const CachedBinding* begin = table.bindings;
    const CachedBinding* end = begin + table.count;
    // lower_bound gives the first entry not below the hash, which need not be a match: with hashes
    // 10, 20 and 30, a search for 25 stops at 30. Hence the equality test below.
    const CachedBinding* found =
        std::lower_bound(begin, end, binding.attribute,
                         [](const CachedBinding& entry, uint32_t hash) { return entry.attribute < hash; });
    bound = BoundCurve();
    if (found == end || found->attribute != binding.attribute)
        return nullptr;
    const Orrery::Type* type = nullptr;
    // The curve's kind must agree with the field's: a float curve on a reference field, or a
    // reference curve on a number, leaves the type null and the binding fails.
    if (!binding.isPPtrCurve)
    {
        if (found->bindType == kBindFloatToInt || found->bindType == kBindDiscreteInt)
            type = TypeOf<int>();
        else if (found->bindType == kBindFloatToBool)
            type = TypeOf<bool>();
        else if (found->bindType == kBindFloat)
            type = TypeOf<float>();
    }
    else if (found->bindType == kBindScriptObjectReference)
        type = found->referencedType;
    if (type == nullptr)
        return nullptr;
    bound.targetObject = &target;
    // A raw address, valid only while the target's memory stays alive and in place; nothing here
    // refreshes it, so bindings have to be made anew after the object is replaced.
    bound.targetPtr = static_cast<uint8_t*>(base) + found->offset;
    bound.bindType = found->bindType;
    return type;
}

void GenericAnimationBindingCache::CreateGenericBinding(const core::string& path, const Orrery::Type* type,
                                                        PPtr<::Object> script, const core::string& attribute,
                                                        bool isObjectReference, GenericBinding& out) const
{
    out = GenericBinding();
    // Path 0 stands for the animated root itself; BindGeneric relies on this to refuse
    // active-state curves there.
    out.path = path.empty() ? 0 : Crc(path);
    out.attribute = Crc(attribute);
    out.typeID = type != nullptr ? type->GetPersistentTypeID() : -1;
    out.isPPtrCurve = isObjectReference ? 1 : 0;
    out.script = script;
    if (type == nullptr)
        return;
    out.isDiscreteIntCurve = !isObjectReference && IsDiscreteIntBinding(script, attribute, type) ? 1 : 0;
    // Handlers are asked in registration order and the first to accept wins. A handler applies to
    // types derived from its registered one too, so a broad registration can take an attribute
    // before a later, narrower one.
    for (const CustomBinding& registration : m_CustomBindingTypes)
    {
        if (!type->IsDerivedFrom(registration.type))
            continue;
        IAnimationBinding* custom = GetCustomBinding(registration.customType);
        if (custom != nullptr && custom->GenerateBinding(attribute, isObjectReference, out))
        {
            // A nonzero number later sends the binding to BindCustom. It is kept in a byte, so
            // custom numbers have to fit in 8 bits.
            out.customType = uint8_t(registration.customType);
            return;
        }
    }
}

// True when the whole attribute text names an enum field on the script's class. Returns false for
// types that are not scripts and for a script whose class cannot be had.
bool IsDiscreteIntBinding(PPtr<::Object> script, const core::string& attribute, const Orrery::Type* type)
{
    MonoScript* monoScript = dynamic_cast<MonoScript*>(static_cast<::Object*>(script));
    if (monoScript == nullptr || type == nullptr || !type->IsDerivedFrom(TypeOf<MonoBehaviour>()))
        return false;
    ScriptingClassPtr klass = monoScript->GetClass();
    ScriptingFieldPtr field =
        klass != nullptr ? scripting_class_get_field_from_name(klass, attribute.c_str()) : nullptr;
    return field != nullptr && IsEnumField(field);
}

// Script tables are keyed by class pointers and hold offsets from the domain being replaced, so
// they are dropped and rebuilt when a script is next bound.
void GenericAnimationBindingCache::DidReloadDomain()
{
    for (CachedComponentBindings* table : m_ScriptTypes)
        ORRERY_FREE(kMemAnimation, table);
    m_ScriptTypes.clear();
}

// Dereferences without a check, so it may be called only between initialize and cleanup. Code that
// can run outside that span uses the pointer variant and tests for null.
GenericAnimationBindingCache& GetGenericAnimationBindingCache()
{
    return *s_Cache;
}

GenericAnimationBindingCache* GetGenericAnimationBindingCachePtr()
{
    return s_Cache;
}

// A repeated call keeps the existing cache, and with it the handlers already registered.
void InitializeGenericAnimationBindingCache(void*)
{
    if (s_Cache == nullptr)
        s_Cache = ORRERY_NEW(GenericAnimationBindingCache, kMemAnimation)();
}

void CleanupGenericAnimationBindingCache(void*)
{
    ORRERY_DELETE(s_Cache, kMemAnimation);
    s_Cache = nullptr;
}

// Matches type names exactly, so other widths such as double or a plain UInt8 without the check
// box flag are unbindable. Enums are not recognised here; GenerateScriptBindingRecurse refines the
// int kind.
uint32_t GetTypeTreeBindType(const TypeTreeIterator& node)
{
    const TypeTreeNode* data = node.GetNode();
    if (data == nullptr || (data->m_MetaFlag & kPPtrMetaFlag) != 0)
        return kUnbindable;
    const TypeTreeString type = node.Type();
    if (type == "float")
        return kBindFloat;
    if (type == "bool" || (type == "UInt8" && (data->m_MetaFlag & kBoolByteMetaFlag) != 0))
        return kBindFloatToBool;
    if (type == "int")
        return kBindFloatToInt;
    return kUnbindable;
}

namespace binding_cache_detail
{
bool AsBool(float value)
{
    return value > 0.001f || value < -0.001f;
}
} // namespace binding_cache_detail

float GetBoundCurveFloatValue(const BoundCurve& bound)
{
    switch (bound.bindType)
    {
    case kBindFloat:
        return *static_cast<const float*>(bound.targetPtr);
    case kBindFloatToBool:
        return *static_cast<const uint8_t*>(bound.targetPtr) != 0 ? 1.0f : 0.0f;
    case kBindFloatToInt:
    case kBindDiscreteInt:
        // A float holds integers exactly only up to 16777216 in magnitude; 16777217 reads back as
        // 16777216.
        return float(*static_cast<const int32_t*>(bound.targetPtr));
    case kBindGameObjectActive:
        return static_cast<GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        if (IsCustomType(bound.bindType) && bound.customBinding != nullptr)
            return bound.customBinding->GetFloatValue(bound);
        // An empty BoundCurve, or a kind without a float value such as a script reference, reads
        // as zero.
        return 0.0f;
    }
}

// Returns whether a field written directly now holds another value. The active state and custom
// handlers apply the value through calls and report false, which there does not mean that nothing
// changed.
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value)
{
    switch (bound.bindType)
    {
    case kBindFloat:
    {
        float& field = *static_cast<float*>(bound.targetPtr);
        const bool changed = field != value;
        field = value;
        return changed;
    }
    case kBindFloatToBool:
    {
        uint8_t& field = *static_cast<uint8_t*>(bound.targetPtr);
        const uint8_t stored = AsBool(value) ? 1 : 0;
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kBindFloatToInt:
    case kBindDiscreteInt:
    {
        int32_t& field = *static_cast<int32_t*>(bound.targetPtr);
        // Rounds to the nearest integer with halves going up: 2.5 gives 3 and -2.5 gives -2. The
        // sum is done in double because in float the largest value below 0.5 plus 0.5 would round
        // to 1.0 and yield 1 instead of 0.
        const int32_t stored = int32_t(std::floor(double(value) + 0.5));
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kBindGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetSelfActive(AsBool(value));
        return false;
    default:
        if (IsCustomType(bound.bindType) && bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound, value);
        return false;
    }
}

int32_t GetBoundCurveInstanceIDValue(const BoundCurve& bound)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        ScriptingObjectPtr wrapper;
        // The address is untyped memory inside the script instance; copying the bytes reads the
        // reference without assuming a type at that place.
        std::memcpy(&wrapper, bound.targetPtr, sizeof(wrapper));
        return wrapper != nullptr ? Scripting::GetInstanceIDFor(wrapper) : 0;
    }
    if (IsCustomType(bound.bindType) && bound.customBinding != nullptr)
        return bound.customBinding->GetPPtrValue(bound);
    return 0;
}

bool SetBoundCurveInstanceIDValue(const BoundCurve& bound, int32_t instanceID)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        // An ID that resolves to no object stores a null reference, clearing the field.
        Object* object = Object::IDToPointer(instanceID);
        // The managed heap scans fields: a plain store suffices.
        ScriptingObjectPtr wrapper = object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
        ScriptingObjectPtr stored;
        // The old reference must be read before the store below, since the return value compares
        // the two.
        std::memcpy(&stored, bound.targetPtr, sizeof(stored));
        std::memcpy(bound.targetPtr, &wrapper, sizeof(wrapper));
        return stored != wrapper;
    }
    if (IsCustomType(bound.bindType) && bound.customBinding != nullptr)
        bound.customBinding->SetPPtrValue(bound, instanceID);
    return false;
}

// The float setters write fields in place, past any setter the object has, so this runs its
// load-time awake step to let it take up the new values.
void BoundCurveValueAwakeGeneric(Object& target)
{
    target.AwakeFromLoad(kDefaultAwakeFromLoadInvalid);
}

// Without a cache the registration is dropped silently, so it has to happen after initialization.
void MarionetAnimation::RegisterIAnimationBinding(const Orrery::Type& componentType, int customBindingKind,
                                                  IAnimationBinding* binding)
{
    if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCachePtr())
        cache->RegisterIAnimationBinding(componentType, customBindingKind, binding);
}

IAnimatedPropertyEvaluator* MarionetAnimation::BuildAnimatedProperties(AnimationClip* clip, ScriptingObjectPtr target)
{
    return AnimatedPropertyBuilder::Build(clip, target);
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
void MarionetAnimation::DeleteAnimatedProperties(IAnimatedPropertyEvaluator*& evaluator)
{
    if (evaluator != nullptr)
        ORRERY_DELETE(evaluator, kMemAnimation);
    evaluator = nullptr;
}

// Translates bone path hashes into node indices of the avatar's skeleton, for an Animator that has
// no transform hierarchy. An empty list succeeds before the component is examined.
bool MarionetAnimation::PathHashesToIndices(Orrery::Component& component, const uint32_t* hashes, int count,
                                            uint16_t* outIndices)
{
    if (count == 0)
        return true;
    Animator* animator = dynamic_cast<Animator*>(&component);
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    const marionet::animation::AvatarConstant* avatar = animator->GetAvatarConstant();
    if (avatar == nullptr || avatar->m_AvatarSkeleton.IsNull())
        return false;
    const marionet::skeleton::Skeleton* skeleton = &*avatar->m_AvatarSkeleton;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = marionet::skeleton::SkeletonFindNode(skeleton, hashes[i]);
        // Written before the check, so on a miss this slot holds 65535 (-1 cut to 16 bits) and
        // later slots are not written. The output is usable only when the function returns true.
        outIndices[i] = uint16_t(node);
        if (node == -1)
        {
            Avatar* asset = animator->GetAvatar();
            ErrorStringObject(
                Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the "
                       "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                       "SkinnedMeshRenderer.",
                       asset != nullptr ? asset->GetName() : "NULL")
                    .c_str(),
                asset != nullptr ? asset->GetInstanceID() : 0);
            return false;
        }
    }
    return true;
}
} // namespace Animation
} // namespace OrreryEngine
