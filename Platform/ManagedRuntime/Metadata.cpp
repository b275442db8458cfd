/*
 * Builds and keeps the managed runtime's class metadata and answers assembly, class and type
 * lookups through the C interface. AddAssembly queues populate callbacks; corvid_init starts the
 * heap, creates the assemblies, fills the class library and then runs the callbacks in order.
 * RegisterClassDraft checks a draft's layout against its C++ object and turns it into a
 * ClassRecord that the registry, the image and the draft's slot refer to. One registry with one
 * lock holds this state. ResetMetadata retires it at shutdown or after a failed start but keeps
 * the queue, so corvid_init can run again.
 */
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "corvid/Heap.h"
#include "Platform/ManagedRuntime/Heap/HeapInternal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace corvid
{
namespace
{
const char* const kCorlibName = "mscorlib.dll";
const char* const kEngineAssemblyName = "OrreryEngine.dll";
const char* const kCoreModuleAssemblyName = "OrreryEngine.CoreModule.dll";

// Outlives a run: ResetMetadata leaves these entries alone, so the next corvid_init populates the
// same assemblies again.
struct PendingAssembly
{
    std::string name;
    PopulateAssembly populate;
};

struct MetadataRegistry
{
    // Guards everything below: assemblies and classes may be registered from any
    // thread, and lookups run on any attached thread.
    Mutex lock;
    std::vector<PendingAssembly> pending;
    // Written under the lock; read without it by corvid_init. Release/acquire so
    // a thread that sees true also sees the assemblies made before it.
    std::atomic<bool> started{false};
    // Raised by FailRegistration and zeroed by corvid_init, which refuses to start if it is above
    // zero once the assemblies have been populated.
    int registrationFailures = 0;
    Domain* domain = nullptr;
    // Kept apart from the indexed list, so code that searches the assemblies must test this one
    // separately.
    Assembly* corlib = nullptr;
    std::vector<Assembly*> assemblies; // by index
    // Addresses of the per-type class pointers that registration filled in, kept so that
    // ResetMetadata can set them back to null.
    std::vector<const Class**> slots;
    std::vector<Object**> staticRoots;                           // reference static fields registered with the heap
    std::unordered_map<const Class*, const Class*> arrayClasses; // element -> array class
    std::unordered_map<const Type*, uint32_t> typeObjects;       // strong handles
    runtime::CorlibClasses corlibClasses{};
    // Classes of earlier runs are kept, never freed: objects of a shut-down
    // runtime may still sit in the collector's memory and point at them.
    std::vector<ClassRecord*> classes;
    // Published nested-class lists; readers walk them without the lock, so a
    // replaced list is kept rather than freed.
    std::vector<std::unique_ptr<const Class*[]>> nestedLists;
    std::vector<Assembly*> retiredAssemblies;
    std::vector<Domain*> retiredDomains;
};

// Not deleted, so class pointers and lookups remain usable while static objects are being
// destroyed.
MetadataRegistry& Registry()
{
    static MetadataRegistry* registry = new MetadataRegistry();
    return *registry;
}

// The separator keeps pairs apart that would join to the same text: "A" with "BC" and "AB" with
// "C" get different keys. A null namespace gives the same key as an empty one.
std::string ImageKey(const char* nameSpace, const char* name)
{
    std::string key(nameSpace ? nameSpace : "");
    key.push_back('\x1f');
    key.append(name ? name : "");
    return key;
}

// The image is a member of the assembly and points back at it, and its address is handed out. An
// Assembly must therefore stay where it was allocated and not be copied.
Assembly* NewAssembly(const std::string& name, int32_t index)
{
    Assembly* assembly = new Assembly();
    assembly->name = name;
    assembly->image.name = name;
    assembly->image.assembly = assembly;
    assembly->index = index;
    return assembly;
}

// Rounds up to a multiple of align: 13 with align 4 gives (13 + 3) / 4 * 4 = 16. An align of 0 or
// 1 returns the value unchanged, which also avoids dividing by zero.
uint32_t AlignUp(uint32_t value, uint32_t align)
{
    return align <= 1 ? value : (value + align - 1) / align * align;
}

// Guesses an alignment for native data, for which drafts give only a size. Sizes are rounded down
// to a power of two and capped at 8, so 12 gives 8 and 3 gives 2.
uint32_t NaturalAlign(uint32_t size)
{
    return size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1;
}

// Recursion covers interfaces that extend other interfaces, and the outer loop covers those
// declared by base classes. The class itself is not compared, so the caller has to handle klass
// being the interface.
bool ImplementsInterface(const Class* klass, const Class* interfaceClass)
{
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->interfaceCount; ++i)
        {
            const Class* implemented = c->interfaces[i];
            if (implemented == interfaceClass || ImplementsInterface(implemented, interfaceClass))
                return true;
        }
    return false;
}

// An attribute matches if its class is attributeClass or derives from it. The list belongs to one
// class, method or field, so attributes on a base class are not considered.
bool HasAttribute(const CustomAttribute* attributes, uint32_t count, const Class* attributeClass)
{
    for (uint32_t i = 0; i < count; ++i)
        for (const Class* c = attributes[i].klass; c; c = c->parent)
            if (c == attributeClass)
                return true;
    return false;
}

// Counts as well as logs, and the count is what makes corvid_init fail. The namespace must not be
// null, since it is dereferenced. RegisterClassDraft holds the registry lock around its calls,
// which guards the counter.
void FailRegistration(const detail::ClassDraft& draft, const char* reason)
{
    ErrorStringMsg("Managed class %s%s%s cannot be registered: %s", draft.nameSpace, *draft.nameSpace ? "." : "",
                   draft.name ? draft.name : "(unnamed)", reason);
    ++corvid::Registry().registrationFailures;
}

// Offsets count from the start of the managed object, header included, for value types as well.
struct Range
{
    uint32_t offset;
    uint32_t size;
    uint32_t align;
    const char* name;
};

// Checks that the described ranges cover the class's bytes after its parent's
// data, in declaration order, leaving only alignment padding. Returns the end
// of the described data, or 0 after logging.
uint32_t CheckCoverage(const detail::ClassDraft& draft, uint32_t start, uint32_t total)
{
    std::vector<Range> ranges;
    // Static fields live outside the object, so they take no part in the layout check.
    for (const detail::FieldDraft& field : draft.fields)
        if (!(field.field.flags & kFieldStatic))
            ranges.push_back({field.field.offset, field.field.size, field.align, field.field.name});
    uint32_t cursor = start;
    // Registered fields must follow the class's memory order, which is their
    // declaration order: the field list is what serialization walks.
    for (const Range& range : ranges)
        if (range.offset < cursor)
        {
            FailRegistration(draft, Format("field \"%s\" at byte %u is out of declaration order or overlaps",
                                           range.name, range.offset)
                                        .c_str());
            return 0;
        }
        else
            cursor = range.offset + range.size;
    // Native ranges join only after the order check above, because they may be described in any
    // order. From here on the sorted list is checked for overlaps and gaps.
    for (const auto& native : draft.nativeRanges)
        ranges.push_back({native.first, native.second, NaturalAlign(native.second), "(native data)"});
    std::stable_sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    cursor = start;
    for (const Range& range : ranges)
    {
        if (range.offset < cursor || range.offset + range.size > total)
        {
            FailRegistration(draft, Format("\"%s\" at byte %u overlaps other data or lies outside the class",
                                           range.name, range.offset)
                                        .c_str());
            return 0;
        }
        // A range may start right at the cursor or at the next aligned byte. With the cursor at 21
        // and an align of 8, offset 24 passes, while offset 32 fails and reports bytes 21 to 31.
        if (range.offset != cursor && range.offset != AlignUp(cursor, range.align))
        {
            FailRegistration(
                draft,
                Format("bytes %u to %u are not described by a registered field", cursor, range.offset - 1).c_str());
            return 0;
        }
        cursor = range.offset + range.size;
    }
    // Bytes the constructor writes must belong to something described.
    const uint32_t boxOffset = (draft.kind & kClassValueType) ? uint32_t(kObjectHeaderSize) : 0u;
    // Catches what the gap test lets through: a small undescribed member can sit where alignment
    // padding would be. If the constructor wrote there, the byte is data and not padding.
    for (uint32_t b = start; b < total; ++b)
    {
        const uint32_t index = b - boxOffset;
        if (index >= draft.constructedBytes.size() || !draft.constructedBytes[index])
            continue;
        bool covered = false;
        for (const Range& range : ranges)
            covered |= b >= range.offset && b < range.offset + range.size;
        if (!covered)
        {
            FailRegistration(draft,
                             Format("byte %u is set by the constructor but belongs to no registered field", b).c_str());
            return 0;
        }
    }
    // Tail padding is accepted up to the class's alignment. With the data ending at 21 and an
    // alignment of 8, a total of 24 passes and a total of 32 fails. Variable-size classes skip
    // this, as their size is not fixed.
    if (!draft.variableSize && AlignUp(cursor, draft.cppAlign) < total)
    {
        FailRegistration(draft,
                         Format("bytes %u to %u are not described by a registered field", cursor, total - 1).c_str());
        return 0;
    }
    // The end of the data, not the padded size, so that a derived class may place its first field
    // in this class's tail padding.
    return cursor;
}

// Points the plain arrays that readers use at the record's own vectors. Call it once the vectors
// are complete: a later push_back could move their storage and leave these pointers dangling.
// Nested classes are added later and go through PublishNested instead.
void PublishPointers(ClassRecord* record)
{
    record->fields = record->ownFields.data();
    record->fieldCount = uint32_t(record->ownFields.size());
    for (size_t i = 0; i < record->ownFields.size(); ++i)
    {
        record->ownFields[i].attributes = record->ownFieldAttributes[i].data();
        record->ownFields[i].attributeCount = uint32_t(record->ownFieldAttributes[i].size());
    }
    record->methods = record->ownMethods.data();
    record->methodCount = uint32_t(record->ownMethods.size());
    for (size_t i = 0; i < record->ownMethods.size(); ++i)
    {
        record->ownMethods[i].parameters = record->ownParameters[i].data();
        record->ownMethods[i].parameterCount = int32_t(record->ownParameters[i].size());
        record->ownMethods[i].attributes = record->ownMethodAttributes[i].data();
        record->ownMethods[i].attributeCount = uint32_t(record->ownMethodAttributes[i].size());
    }
    record->interfaces = record->ownInterfaces.data();
    record->interfaceCount = uint32_t(record->ownInterfaces.size());
    record->nestedTypes = record->ownNested.data();
    record->nestedTypeCount = uint32_t(record->ownNested.size());
    record->attributes = record->ownAttributes.data();
    record->attributeCount = uint32_t(record->ownAttributes.size());
    record->genericArguments = record->ownGenericArguments.data();
    record->genericArgumentCount = uint32_t(record->ownGenericArguments.size());
    record->referenceOffsets = record->ownReferenceOffsets.data();
    record->referenceOffsetCount = uint32_t(record->ownReferenceOffsets.size());
}
// Readers of a class's nested list take no lock: give them a new list that
// never changes, then its count. A reader loads the count first (acquire), so a
// count it sees always comes with a list at least that long.
void PublishNested(MetadataRegistry& registry, ClassRecord* outer)
{
    const size_t count = outer->ownNested.size();
    std::unique_ptr<const Class*[]> list(new const Class*[count]);
    std::copy(outer->ownNested.begin(), outer->ownNested.end(), list.get());
    // The list must be stored before the count. In the other order a reader could see the new
    // count with the old, shorter list and read past its end.
    __atomic_store_n(&outer->nestedTypes, list.get(), __ATOMIC_RELEASE);
    __atomic_store_n(&outer->nestedTypeCount, uint32_t(count), __ATOMIC_RELEASE);
    registry.nestedLists.push_back(std::move(list));
}
} // namespace

namespace heap
{
namespace detail
{
// Takes a snapshot under the lock, including array classes and classes of earlier runs, whose
// objects may still be in memory. Sorting by address lets a pointer be found by binary search.
void CopyRegisteredClasses(std::vector<const Class*>& classes)
{
    MetadataRegistry& registry = corvid::Registry();
    Mutex::AutoLock lock(registry.lock);
    classes.assign(registry.classes.begin(), registry.classes.end());
    std::sort(classes.begin(), classes.end());
}
} // namespace detail
} // namespace heap

namespace detail
{
// Validates the whole draft before creating the record, so a refused draft leaves nothing behind
// but a log line and a raised failure count. The registry lock is held throughout, which makes the
// duplicate-name checks and the later insertions one step.
const Class* RegisterClassDraft(ClassDraft& draft)
{
    MetadataRegistry& registry = corvid::Registry();
    Mutex::AutoLock lock(registry.lock);
    if (draft.error)
    {
        FailRegistration(draft, draft.error);
        return nullptr;
    }
    if (!draft.image || !draft.name || !*draft.name)
    {
        FailRegistration(draft, "it has no image or no name");
        return nullptr;
    }
    // The root class is recognised by its slot, because it is the one non-interface class allowed
    // to have no parent without saying so.
    const bool isObjectItself = draft.slot == &ClassOf<Object>::klass;
    const bool isValueType = (draft.kind & kClassValueType) != 0;
    const bool isInterface = (draft.kind & kClassInterface) != 0;
    const runtime::CorlibClasses& corlib = registry.corlibClasses;
    // Fills in the default base: the enum class for enums, the value type class for other value
    // types, and the object class for the rest. These come from the class library, so it has to be
    // registered first.
    if (!draft.parentGiven && !isObjectItself && !isInterface)
    {
        draft.parent = (draft.kind & kClassEnum) ? corlib.enumClass : isValueType ? corlib.valueType : corlib.object;
        if (!draft.parent)
        {
            FailRegistration(draft, "the class library is not registered yet");
            return nullptr;
        }
    }
    if (draft.parent && (draft.parent->IsInterface() || (draft.parent->kind & kClassSealed)))
    {
        FailRegistration(draft, "its parent is sealed or an interface");
        return nullptr;
    }
    for (const Class* implemented : draft.interfaces)
        if (!implemented->IsInterface())
        {
            FailRegistration(draft, Format("\"%s\" is not an interface", implemented->name).c_str());
            return nullptr;
        }
    // Nested names need to be unique only within their declaring class, and inflated classes are
    // kept out of the image's table altogether. Neither can be found by corvid_class_from_name.
    const bool topLevel = !draft.declaringType && !(draft.kind & kClassInflated);
    const std::string key = ImageKey(draft.nameSpace, draft.name);
    if (topLevel && draft.image->classes.count(key))
    {
        FailRegistration(draft, "its image already has a class of that name");
        return nullptr;
    }
    if (draft.declaringType)
        for (uint32_t i = 0; i < draft.declaringType->nestedTypeCount; ++i)
            if (std::strcmp(draft.declaringType->nestedTypes[i]->name, draft.name) == 0)
            {
                FailRegistration(draft, "its declaring class already has a nested class of that name");
                return nullptr;
            }

    // The C++ size of a value type excludes the object header, so it is added here: a 12-byte
    // struct gets a total of 12 plus the header.
    const uint32_t boxOffset = isValueType ? uint32_t(kObjectHeaderSize) : 0u;
    const uint32_t total = boxOffset + draft.cppSize;
    // Starts at the parent's data end and not at its instance size, as the compiler may reuse tail
    // padding. If the parent's data ends at 21, a derived byte field at 21 and a 4-byte field at
    // 24 are both accepted.
    const uint32_t start = isValueType    ? uint32_t(kObjectHeaderSize)
                           : draft.parent ? static_cast<const ClassRecord*>(draft.parent)->dataEnd
                                          : uint32_t(kObjectHeaderSize);
    const uint32_t dataEnd = CheckCoverage(draft, start, total);
    // Zero can only mean failure, because described data begins after the object header.
    // CheckCoverage has already logged the reason.
    if (dataEnd == 0)
        return nullptr;

    ClassRecord* record = new ClassRecord();
    record->name = draft.name;
    record->nameSpace = draft.nameSpace;
    record->image = draft.image;
    record->parent = draft.parent;
    record->declaringType = draft.declaringType;
    record->genericDefinition = draft.genericDefinition;
    record->flags = draft.flags;
    record->kind = draft.kind;
    record->instanceSize = draft.variableSize ? 0 : total;
    record->construct = draft.construct;
    // A class without a finalizer of its own takes its parent's resolved one, so the record
    // answers without a walk up the chain. The scanned block offset below is inherited in the same
    // way.
    record->finalizer = draft.finalizer ? draft.finalizer : draft.parent ? draft.parent->finalizer : nullptr;
    record->scannedBlockOffset = draft.scannedBlockOffset ? draft.scannedBlockOffset
                                 : draft.parent           ? draft.parent->scannedBlockOffset
                                                          : 0;
    record->dataEnd = dataEnd;
    record->byValType = {draft.typeCode, false, record};
    record->byRefType = {draft.typeCode, true, record};
    // The inherited offsets go in first, which makes the list cover the whole object. Code that
    // follows references can use this record alone.
    if (draft.parent)
        record->ownReferenceOffsets.assign(draft.parent->referenceOffsets,
                                           draft.parent->referenceOffsets + draft.parent->referenceOffsetCount);
    for (const FieldDraft& fieldDraft : draft.fields)
    {
        Field field = fieldDraft.field;
        field.parent = record;
        // Each literal gets its own heap cell because the field keeps its address. Stored directly
        // in the vector, the values would move when it grows.
        if (fieldDraft.isLiteral)
        {
            // Little-endian: the value's own bytes come first.
            record->ownLiteralValues.push_back(std::make_unique<int64_t>(fieldDraft.literalValue));
            field.staticAddress = record->ownLiteralValues.back().get();
        }
        record->ownFields.push_back(field);
        record->ownFieldAttributes.push_back(fieldDraft.attributes);
        if (field.flags & kFieldStatic)
        {
            // Only roots that the heap reports as registered are remembered, so ResetMetadata
            // unregisters exactly those.
            if (fieldDraft.isReference && heap::RegisterStaticRoot(static_cast<Object**>(field.staticAddress)))
                registry.staticRoots.push_back(static_cast<Object**>(field.staticAddress));
        }
        else if (fieldDraft.isReference)
            record->ownReferenceOffsets.push_back(field.offset);
        else if (fieldDraft.valueClass)
            for (uint32_t r = 0; r < fieldDraft.valueClass->referenceOffsetCount; ++r)
                record->ownReferenceOffsets.push_back(field.offset + fieldDraft.valueClass->referenceOffsets[r] -
                                                      uint32_t(kObjectHeaderSize));
    }
    // The underlying type is read from the first field, so an enum's draft must list its value
    // field before its literals.
    if ((draft.kind & kClassEnum) && !draft.fields.empty())
        record->enumBaseClass = draft.fields[0].valueClass;
    // Decided after inherited, direct and embedded references have all been collected. Static
    // reference fields do not count, since they are roots and not part of the object.
    if (record->ownReferenceOffsets.empty())
        record->kind |= kClassPointerFree;
    for (MethodDraft& methodDraft : draft.methods)
    {
        Method method = methodDraft.method;
        method.klass = record;
        // Marking interface methods abstract makes FindOverride pass over them as candidates, so a
        // call can only end in a class's own method.
        if (isInterface)
            method.kind |= kMethodVirtual | kMethodAbstract;
        std::vector<Parameter> parameters;
        // There may be fewer names than types; the parameters left over get a null name.
        for (size_t i = 0; i < methodDraft.parameterTypes.size(); ++i)
            parameters.push_back({i < methodDraft.parameterNames.size() ? methodDraft.parameterNames[i] : nullptr,
                                  methodDraft.parameterTypes[i]});
        record->ownMethods.push_back(method);
        record->ownParameters.push_back(std::move(parameters));
        record->ownMethodAttributes.push_back(methodDraft.attributes);
    }
    record->ownInterfaces = draft.interfaces;
    record->ownAttributes = draft.attributes;
    record->ownGenericArguments = draft.genericArguments;
    // Must follow the last change to the vectors and precede the constructor search, which reads
    // the parameter counts set here and keeps a pointer into the published method array.
    PublishPointers(record);
    for (uint32_t i = 0; i < record->methodCount; ++i)
        if ((record->methods[i].kind & kMethodConstructor) && record->methods[i].parameterCount == 0)
            record->constructor = &record->methods[i];

    registry.classes.push_back(record);
    if (topLevel)
        draft.image->classes.emplace(key, record);
    // The outer class is already visible to readers that take no lock, so its list is replaced
    // through PublishNested and not changed in place.
    if (draft.declaringType)
    {
        ClassRecord* outer = const_cast<ClassRecord*>(static_cast<const ClassRecord*>(draft.declaringType));
        outer->ownNested.push_back(record);
        PublishNested(registry, outer);
    }
    // The slot is filled last, when the record is complete, and remembered so that ResetMetadata
    // can clear it.
    if (draft.slot)
    {
        *draft.slot = record;
        registry.slots.push_back(draft.slot);
    }
    return record;
}
} // namespace detail

// Creates the array class on first request and returns the same one afterwards, so array classes
// can be compared by pointer. Null comes back for a null element or when the class library is not
// yet registered.
const Class* ArrayClassOf(const Class* elementClass)
{
    if (!elementClass)
        return nullptr;
    MetadataRegistry& registry = corvid::Registry();
    Mutex::AutoLock lock(registry.lock);
    auto found = registry.arrayClasses.find(elementClass);
    if (found != registry.arrayClasses.end())
        return found->second;
    const Class* arrayBase = registry.corlibClasses.array;
    if (!arrayBase)
    {
        ErrorStringMsg("Array class of %s requested before the class library is registered", elementClass->name);
        return nullptr;
    }
    ClassRecord* record = new ClassRecord();
    // The record owns this text because name is a bare pointer; a temporary string would be gone
    // after this line.
    record->ownName = std::string(elementClass->name) + "[]";
    record->name = record->ownName.c_str();
    record->nameSpace = elementClass->nameSpace;
    record->image = elementClass->image;
    record->parent = arrayBase;
    record->elementClass = elementClass;
    record->rank = 1;
    record->flags = kTypeAttrPublic | kTypeAttrSealed | kTypeAttrSerializable;
    record->kind = kClassArray | kClassSealed;
    // Value elements are stored in place without a header: a 12-byte struct has an instance size
    // of header + 12 and an element size of 12. If the struct holds references, the array gets
    // neither the pointer-free nor the reference-element flag.
    if (elementClass->IsValueType())
    {
        record->elementSize = elementClass->instanceSize - uint32_t(kObjectHeaderSize);
        if (elementClass->IsPointerFree())
            record->kind |= kClassPointerFree;
    }
    else
    {
        record->elementSize = uint32_t(sizeof(Object*));
        // The record's own offset list stays empty for arrays, so this flag is what tells that the
        // elements are references.
        record->kind |= kClassElementIsReference;
    }
    record->construct = [](void* memory) { ::new (memory) Array(); };
    record->dataEnd = uint32_t(kArrayDataOffset);
    record->byValType = {kTypeSzArray, false, record};
    record->byRefType = {kTypeSzArray, true, record};
    PublishPointers(record);
    registry.classes.push_back(record);
    registry.arrayClasses.emplace(elementClass, record);
    return record;
}

// Works before and after corvid_init. Before, it only queues the callback; after, it also creates
// the assembly and populates it at once, and the queued entry serves later runs. Names must be
// unique in the queue.
bool AddAssembly(const char* name, PopulateAssembly populate)
{
    if (!name || !*name || !populate)
    {
        ErrorString("corvid::AddAssembly needs a name and a populate function");
        return false;
    }
    MetadataRegistry& registry = corvid::Registry();
    Assembly* created = nullptr;
    {
        Mutex::AutoLock lock(registry.lock);
        for (const PendingAssembly& pending : registry.pending)
            if (pending.name == name)
            {
                ErrorStringMsg("The assembly \"%s\" is registered already", name);
                return false;
            }
        registry.pending.push_back({name, populate});
        // corvid_init copies the queue and sets this flag under the same lock. An assembly is
        // therefore either in that copy or sees the flag here, so it is not missed or populated
        // twice in one run.
        if (registry.started.load(std::memory_order_acquire))
        {
            created = NewAssembly(name, int32_t(registry.assemblies.size()));
            registry.assemblies.push_back(created);
        }
    }
    // Runs after the lock is released, because populating registers classes and RegisterClassDraft
    // takes the lock itself.
    if (created)
        populate(&created->image);
    return true;
}

// Empties the queue but leaves a running runtime untouched. A later corvid_init fails until the
// core assemblies have been added again.
void ClearAssemblies()
{
    MetadataRegistry& registry = corvid::Registry();
    Mutex::AutoLock lock(registry.lock);
    registry.pending.clear();
}

namespace runtime
{
// The reference stays valid across runs, but its entries are null before the class library is
// populated and after ResetMetadata.
const CorlibClasses& Corlib()
{
    return corvid::Registry().corlibClasses;
}

Image* CorlibImage()
{
    MetadataRegistry& registry = corvid::Registry();
    return registry.corlib ? &registry.corlib->image : nullptr;
}

// Returns the registry to its state before corvid_init, except for the queue. Assemblies and the
// domain are retired and not deleted, so pointers that callers still hold remain readable.
void ResetMetadata()
{
    MetadataRegistry& registry = corvid::Registry();
    std::vector<uint32_t> handles;
    {
        Mutex::AutoLock lock(registry.lock);
        for (const Class** slot : registry.slots)
            *slot = nullptr;
        for (Object** root : registry.staticRoots)
            heap::UnregisterStaticRoot(root);
        registry.staticRoots.clear();
        registry.slots.clear();
        registry.arrayClasses.clear();
        // The handles are only collected here and freed after the lock is released. The map is
        // emptied first, so no lookup can return a handle that has been freed.
        for (const auto& entry : registry.typeObjects)
            handles.push_back(entry.second);
        registry.typeObjects.clear();
        for (Assembly* assembly : registry.assemblies)
            registry.retiredAssemblies.push_back(assembly);
        registry.assemblies.clear();
        if (registry.corlib)
            registry.retiredAssemblies.push_back(registry.corlib);
        registry.corlib = nullptr;
        if (registry.domain)
            registry.retiredDomains.push_back(registry.domain);
        registry.domain = nullptr;
        registry.corlibClasses = CorlibClasses{};
        registry.started.store(false, std::memory_order_release);
    }
    if (heap::IsInitialized())
        for (uint32_t handle : handles)
            heap::FreeHandle(handle);
}

// A negative parameterCount matches any number of parameters, and the first method in registration
// order wins among overloads. Base classes are searched after the class itself; interfaces are not
// searched.
const Method* FindMethod(const Class* klass, const char* name, int32_t parameterCount)
{
    if (!name)
        return nullptr;
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const Method& method = c->methods[i];
            if (std::strcmp(method.name, name) == 0 && (parameterCount < 0 || method.parameterCount == parameterCount))
                return &method;
        }
    return nullptr;
}
} // namespace runtime
} // namespace corvid

extern "C"
{
    // Starts a run, or returns the current domain if one is already going. The heap comes up first
    // because registering classes adds static roots to it. Any later failure returns null, and the
    // queue is kept so the call can be repeated.
    CorvidDomain* corvid_init(const char* friendlyName)
    {
        corvid::MetadataRegistry& registry = corvid::Registry();
        if (registry.started.load(std::memory_order_acquire))
        {
            WarningString("corvid_init: the runtime is started already");
            return registry.domain;
        }
        if (!corvid::heap::Initialize())
        {
            ErrorString("corvid_init: the managed heap could not start");
            return nullptr;
        }
        std::vector<corvid::PendingAssembly> ordered;
        {
            Mutex::AutoLock lock(registry.lock);
            const char* const coreNames[] = {corvid::kEngineAssemblyName, corvid::kCoreModuleAssemblyName};
            // The two core assemblies go first whatever their place in the queue. With A, core
            // module, B and engine queued, the order becomes engine, core module, A, B, with
            // indices 0 to 3. A missing one ends the start before any assembly is created.
            for (const char* coreName : coreNames)
            {
                auto found = std::find_if(registry.pending.begin(), registry.pending.end(),
                                          [&](const corvid::PendingAssembly& p) { return p.name == coreName; });
                if (found == registry.pending.end())
                {
                    ErrorStringMsg("corvid_init: the core assembly \"%s\" is not registered", coreName);
                    return nullptr;
                }
                ordered.push_back(*found);
            }
            for (const corvid::PendingAssembly& pending : registry.pending)
                if (pending.name != corvid::kEngineAssemblyName && pending.name != corvid::kCoreModuleAssemblyName)
                    ordered.push_back(pending);

            registry.registrationFailures = 0;
            registry.domain = new corvid::Domain();
            registry.domain->friendlyName = friendlyName ? friendlyName : "";
            registry.corlib = corvid::NewAssembly(corvid::kCorlibName, -1); // corlib has no index
            for (size_t i = 0; i < ordered.size(); ++i)
                registry.assemblies.push_back(corvid::NewAssembly(ordered[i].name, int32_t(i)));
            // Lookups and array classes work while the assemblies populate.
            registry.started.store(true, std::memory_order_release);
        }
        // The class library must come before the others, as their classes take default parents and
        // array bases from it. The table is passed by reference, so entries show up in the
        // registry as soon as they are set.
        if (!corvid::runtime::PopulateCorlib(&registry.corlib->image, registry.corlibClasses))
        {
            ErrorString("corvid_init: the class library could not be registered");
            corvid::runtime::ResetMetadata();
            return nullptr;
        }
        // Both lists were filled by the same loop, so index i names the same assembly in each. The
        // lock is not held, since the callbacks take it when they register classes.
        for (size_t i = 0; i < ordered.size(); ++i)
            ordered[i].populate(&registry.assemblies[i]->image);
        // One refused class fails the whole start, though only after the callbacks have run, so
        // the log lists the problems of all assemblies at once.
        if (registry.registrationFailures > 0)
        {
            ErrorStringMsg("corvid_init: %d managed classes failed to register", registry.registrationFailures);
            corvid::runtime::ResetMetadata();
            return nullptr;
        }
        return registry.domain;
    }

    // Finalizers run first, while their classes, slots and static roots are still in place. The
    // queue survives, so corvid_init can start another run.
    void corvid_shutdown(void)
    {
        // Releases queued by finalizers would otherwise never run.
        if (corvid::heap::IsInitialized())
            corvid::heap::RunFinalizers();
        corvid::runtime::ResetMetadata();
    }

    CorvidDomain* corvid_domain_get(void)
    {
        return corvid::Registry().domain;
    }

    // The name must match in full, extension included: "mscorlib.dll" is found and "mscorlib" is
    // not.
    CorvidAssembly* corvid_domain_assembly_open(CorvidDomain*, const char* name)
    {
        if (!name)
            return nullptr;
        corvid::MetadataRegistry& registry = corvid::Registry();
        Mutex::AutoLock lock(registry.lock);
        if (registry.corlib && registry.corlib->name == name)
            return registry.corlib;
        for (corvid::Assembly* assembly : registry.assemblies)
            if (assembly->name == name)
                return assembly;
        return nullptr;
    }

    CorvidImage* corvid_assembly_get_image(CorvidAssembly* assembly)
    {
        return assembly ? &assembly->image : nullptr;
    }

    CorvidImage* corvid_get_corlib(void)
    {
        return corvid::runtime::CorlibImage();
    }

    const char* corvid_image_get_name(CorvidImage* image)
    {
        return image ? image->name.c_str() : nullptr;
    }

    // Finds top-level classes only, since those are what RegisterClassDraft puts in the image's
    // table. Nested, inflated and array classes give null.
    CorvidClass* corvid_class_from_name(CorvidImage* image, const char* nameSpace, const char* name)
    {
        if (!image || !name)
            return nullptr;
        corvid::MetadataRegistry& registry = corvid::Registry();
        Mutex::AutoLock lock(registry.lock);
        auto found = image->classes.find(corvid::ImageKey(nameSpace, name));
        return found == image->classes.end() ? nullptr : const_cast<CorvidClass*>(found->second);
    }

    // A class counts as a subclass of itself. Interfaces are considered only when asked for and
    // when parent is one, which spares ordinary class checks the recursive search.
    corvid_bool corvid_class_is_subclass_of(CorvidClass* klass, CorvidClass* parent, corvid_bool checkInterfaces)
    {
        if (!klass || !parent)
            return false;
        for (const corvid::Class* c = klass; c; c = c->parent)
            if (c == parent)
                return true;
        return checkInterfaces && parent->IsInterface() && corvid::ImplementsInterface(klass, parent);
    }

    // Ignores interfaces but keeps the rule above, so a class passed twice gives true.
    corvid_bool corvid_class_has_parent(CorvidClass* klass, CorvidClass* parent)
    {
        return corvid_class_is_subclass_of(klass, parent, false);
    }

    corvid_bool corvid_class_has_attribute(CorvidClass* klass, CorvidClass* attributeClass)
    {
        return klass && attributeClass &&
               corvid::HasAttribute(klass->attributes, klass->attributeCount, attributeClass);
    }

    corvid_bool corvid_method_has_attribute(CorvidMethod* method, CorvidClass* attributeClass)
    {
        return method && attributeClass &&
               corvid::HasAttribute(method->attributes, method->attributeCount, attributeClass);
    }

    corvid_bool corvid_field_has_attribute(CorvidField* field, CorvidClass* attributeClass)
    {
        return field && attributeClass &&
               corvid::HasAttribute(field->attributes, field->attributeCount, attributeClass);
    }

    CorvidClass* corvid_array_class_get(CorvidClass* elementClass, uint32_t rank)
    {
        if (rank != 1)
        {
            ErrorStringMsg("corvid_array_class_get: arrays of rank %u are not supported", rank);
            return nullptr;
        }
        return const_cast<CorvidClass*>(corvid::ArrayClassOf(elementClass));
    }

    // Returns one shared object for each type pointer, so managed code can compare types by
    // reference. A class's by-value and by-reference types are separate pointers and get separate
    // objects.
    CorvidReflectionType* corvid_type_get_object(CorvidType* type)
    {
        if (!type)
            return nullptr;
        corvid::MetadataRegistry& registry = corvid::Registry();
        {
            Mutex::AutoLock lock(registry.lock);
            auto found = registry.typeObjects.find(type);
            if (found != registry.typeObjects.end())
                return static_cast<CorvidReflectionType*>(corvid::heap::GetHandleTarget(found->second));
        }
        // Made outside the lock: allocation may collect, and finalizers or other
        // threads may look classes up meanwhile.
        corvid::Object* object = corvid::runtime::NewObject(registry.corlibClasses.type);
        if (!object)
            return nullptr;
        auto* typeObject = static_cast<corvid::ReflectionType*>(object);
        typeObject->type = type;
        // The lock was released during allocation, so the map has to be searched again. If another
        // thread stored an object meanwhile, that one is returned and the new one is left to the
        // collector.
        Mutex::AutoLock lock(registry.lock);
        auto found = registry.typeObjects.find(type);
        if (found != registry.typeObjects.end()) // another thread was first
            return static_cast<CorvidReflectionType*>(corvid::heap::GetHandleTarget(found->second));
        // The strong handle keeps the object alive while the map refers to it. Zero means that no
        // handle was made; nothing is stored then, and a later call can try again.
        const uint32_t handle = corvid::heap::NewStrongHandle(typeObject);
        if (handle == 0)
            return nullptr;
        registry.typeObjects.emplace(type, handle);
        return typeObject;
    }
}
