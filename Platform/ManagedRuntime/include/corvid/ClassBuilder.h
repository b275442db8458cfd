#pragma once
// Describes a C++ class as a managed class: its place (image, namespace, name),
// parent, fields in declaration order, methods with generated invokers, interfaces
// and attributes. Registration checks that the registered fields and declared
// native data cover every byte of the class but alignment padding, so a member
// left out fails loudly instead of silently not being seen by the serializer.
//
//   class Player : public corvid::Object
//   {
//   public:
//       int32_t health = 100;
//       corvid::String* title = nullptr;
//       void Hit(int32_t damage) { health -= damage; }
//       static float Scale(float v, float by) { return v * by; }
//   };
//
//   void PopulateGame(corvid::Image* image)     // passed to corvid::AddAssembly
//   {
//       CORVID_CLASS(image, Player, "Game", "Player")
//           .Field("health", &Player::health)
//           .Field("title", &Player::title)
//           .Method<&Player::Hit>("Hit")
//           .Method<&Player::Scale>("Scale")
//           .Register();
//   }
//
// Arguments arrive as void*: a value type's address, a reference's object itself,
// a by-reference (T&) parameter's address. Results are boxed (value at byte 16).
// Virtual C++ members dispatch virtually when invoked; mark them with
// kMethodVirtual so corvid_object_get_virtual_method finds their overrides.
#include "corvid/ClassLibrary.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvid
{
namespace detail
{
template <class T> using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
constexpr bool kIsManagedReference = std::is_pointer_v<T>&& kIsManagedClassType<std::remove_pointer_t<T>>;

// A type that may cross the invoke boundary: a managed reference, or a value
// (arithmetic, enum, or a struct that is not a managed class), or a reference to one.
template <class T>
constexpr bool kIsSignatureType = kIsManagedReference<Bare<T>> ||
                                  (!std::is_pointer_v<Bare<T>> && !kIsManagedClassType<Bare<T>>);

template <class T> constexpr TypeCode TypeCodeFor()
{
    if constexpr (std::is_same_v<T, bool>)
        return kTypeBoolean;
    else if constexpr (std::is_same_v<T, char16_t>)
        return kTypeChar;
    else if constexpr (std::is_same_v<T, int8_t>)
        return kTypeI1;
    else if constexpr (std::is_same_v<T, uint8_t>)
        return kTypeU1;
    else if constexpr (std::is_same_v<T, int16_t>)
        return kTypeI2;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return kTypeU2;
    else if constexpr (std::is_same_v<T, int32_t>)
        return kTypeI4;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return kTypeU4;
    else if constexpr (std::is_same_v<T, int64_t>)
        return kTypeI8;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return kTypeU8;
    else if constexpr (std::is_same_v<T, float>)
        return kTypeR4;
    else if constexpr (std::is_same_v<T, double>)
        return kTypeR8;
    else if constexpr (std::is_same_v<T, IntPtr>)
        return kTypeI;
    else if constexpr (std::is_same_v<T, Void>)
        return kTypeVoid;
    else if constexpr (std::is_same_v<T, String>)
        return kTypeString;
    else if constexpr (std::is_same_v<T, Object>)
        return kTypeObject;
    else if constexpr (std::is_base_of_v<ReferenceTag, T>)
        return kTypeClass; // interfaces; typed arrays have runtime-made classes
    else if constexpr (std::is_base_of_v<Object, T>)
        return kTypeClass;
    else
        return kTypeValueType;
}

// The signature type of T: its class by value, or by reference for T&.
template <class T> const Type* SignatureType()
{
    using B = Bare<T>;
    const Class* klass;
    if constexpr (std::is_void_v<B>)
        klass = ClassOf<Void>::Get();
    else
        klass = ClassOf<B>::Get();
    if (!klass)
        return nullptr;
    return std::is_reference_v<T> ? &klass->byRefType : &klass->byValType;
}

// Raises ArgumentNullException for a missing argument pointer.
[[noreturn]] void RaiseMissingArgument(int index);

template <class P> P UnpackArgument(void* argument, int index)
{
    static_assert(kIsSignatureType<P>, "a parameter is a value, a managed reference or a reference to one");
    if constexpr (kIsManagedReference<P>)
        return FromObject<std::remove_pointer_t<P>>(static_cast<Object*>(argument));
    else
    {
        if (!argument)
            RaiseMissingArgument(index);
        if constexpr (std::is_reference_v<P>)
            return *static_cast<std::remove_reference_t<P>*>(argument);
        else if constexpr (std::is_same_v<P, bool>)
            return *static_cast<const uint8_t*>(argument) != 0; // any non-zero byte is true
        else
            return *static_cast<const P*>(argument);
    }
}

template <class C> C* UnpackTarget(void* target)
{
    if constexpr (std::is_base_of_v<Object, C>)
        return static_cast<C*>(static_cast<Object*>(target));
    else
        return reinterpret_cast<C*>(static_cast<char*>(target) + kObjectHeaderSize); // a value type's box
}

template <class R> Object* BoxResult(R&& value)
{
    using B = Bare<R>;
    static_assert(kIsSignatureType<B>, "a result is a value or a managed reference");
    if constexpr (kIsManagedReference<B>)
        return ToObject(value);
    else
        return BoxValue(ClassOf<B>::Get(), &value);
}

// Runs the call and boxes its result; null for void.
template <class R, class Call> Object* BoxedCall(Call&& call)
{
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else
        return BoxResult<R>(call());
}

template <auto Fn, class Signature> struct MethodTraits;

template <auto Fn, class R, class... A> struct MethodTraits<Fn, R (*)(A...)>
{
    static constexpr bool kStatic = true;
    using Return = R;
    static std::vector<TypeResolver> ParameterTypes() { return {&SignatureType<A>...}; }

    static Object* Invoke(const Method*, void*, void** args) { return Call(args, std::index_sequence_for<A...>{}); }
    template <size_t... I> static Object* Call([[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return BoxedCall<R>([&]() -> R { return Fn(UnpackArgument<A>(args[I], int(I))...); });
    }
};

template <auto Fn, class R, class... A> struct MethodTraits<Fn, R (*)(A...) noexcept> : MethodTraits<Fn, R (*)(A...)>
{
};

template <auto Fn, class C, class R, class... A> struct MemberTraits
{
    static constexpr bool kStatic = false;
    using Return = R;
    static std::vector<TypeResolver> ParameterTypes() { return {&SignatureType<A>...}; }

    static Object* Invoke(const Method*, void* target, void** args)
    {
        return Call(UnpackTarget<C>(target), args, std::index_sequence_for<A...>{});
    }
    template <size_t... I> static Object* Call(C* self, [[maybe_unused]] void** args, std::index_sequence<I...>)
    {
        return BoxedCall<R>([&]() -> R { return (self->*Fn)(UnpackArgument<A>(args[I], int(I))...); });
    }
};
template <auto Fn, class C, class R, class... A> struct MethodTraits<Fn, R (C::*)(A...)> : MemberTraits<Fn, C, R, A...>
{
};
template <auto Fn, class C, class R, class... A>
struct MethodTraits<Fn, R (C::*)(A...) const> : MemberTraits<Fn, const C, R, A...>
{
};

// Signature-only description of an abstract or interface method.
template <class Signature> struct AbstractTraits;
template <class R, class... A> struct AbstractTraits<R(A...)>
{
    using Return = R;
    static std::vector<TypeResolver> ParameterTypes() { return {&SignatureType<A>...}; }
};

// Finds the override of an abstract or interface method in the target's class
// and invokes it; raises when the class has none.
Object* InvokeVirtualOverride(const Method* method, void* target, void** args);

struct FieldDraft
{
    Field field;
    uint32_t align = 1;
    bool isReference = false;
    const Class* valueClass = nullptr;
    std::vector<CustomAttribute> attributes;
    bool isLiteral = false; // an enum's named value: literalValue, no storage of its own
    int64_t literalValue = 0;
};

struct MethodDraft
{
    Method method;
    std::vector<TypeResolver> parameterTypes;
    std::vector<const char*> parameterNames; // empty: unnamed
    std::vector<CustomAttribute> attributes;
};

struct ClassDraft
{
    Image* image = nullptr;
    const char* nameSpace = "";
    const char* name = nullptr;
    const Class* parent = nullptr;
    bool parentGiven = false;
    const Class* declaringType = nullptr;
    const Class* genericDefinition = nullptr;
    std::vector<const Class*> genericArguments;
    uint32_t kind = 0;
    uint32_t flags = kTypeAttrPublic;
    TypeCode typeCode = kTypeClass;
    uint32_t cppSize = 0;
    uint32_t cppAlign = 1;
    bool variableSize = false; // strings
    std::vector<FieldDraft> fields;
    std::vector<std::pair<uint32_t, uint32_t>> nativeRanges; // offset, size
    std::vector<MethodDraft> methods;
    std::vector<const Class*> interfaces;
    std::vector<CustomAttribute> attributes;
    ConstructFunction construct = nullptr;
    FinalizeFunction finalizer = nullptr;
    uint32_t scannedBlockOffset = 0;
    const Class** slot = nullptr;
    const char* error = nullptr; // first problem found while describing
    // Per byte of the C++ object: 1 when its constructor writes it.
    std::vector<uint8_t> constructedBytes;
};

// Validates the draft (parent, field coverage, field types), builds the class
// and adds it to its image. Logs and returns null on failure.
const Class* RegisterClassDraft(ClassDraft& draft);
} // namespace detail

template <class T> class ClassBuilder
{
public:
    ClassBuilder(Image* image, const char* nameSpace, const char* name)
    {
        m_Draft.image = image;
        m_Draft.nameSpace = nameSpace ? nameSpace : "";
        m_Draft.name = name;
        m_Draft.slot = &ClassOf<T>::klass;
        m_Draft.typeCode = detail::TypeCodeFor<T>();
        m_Draft.cppSize = uint32_t(sizeof(T));
        m_Draft.cppAlign = uint32_t(alignof(T));
        if constexpr (std::is_base_of_v<ReferenceTag, T>)
        {
            m_Draft.cppSize = uint32_t(sizeof(Object)); // an interface: header only, never instantiated
            m_Draft.cppAlign = uint32_t(alignof(Object));
        }
        else if constexpr (std::is_base_of_v<Object, T>)
        {
            m_Draft.construct = [](void* memory) { ::new (memory) T(); };
            MakeProbe();
        }
        else
        {
            m_Draft.kind |= kClassValueType | kClassSealed;
            m_Draft.flags |= kTypeAttrSealed;
            // A box is a plain Object holding the value at byte 16.
            m_Draft.construct = [](void* memory) { ::new (memory) Object(); };
            if constexpr (std::is_enum_v<T>)
            {
                m_Draft.kind |= kClassEnum;
                AddValueField<std::underlying_type_t<T>>("value__", kFieldPublic, 0);
            }
            else if constexpr (std::is_arithmetic_v<T>)
                AddValueField<T>("m_value", kFieldPrivate, 0);
            else
                MakeProbe();
        }
    }
    ~ClassBuilder()
    {
        if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T> && !std::is_base_of_v<ReferenceTag, T>)
            if (m_Probe)
                m_Probe->T::~T(); // qualified: managed classes have no virtual destructor
    }
    ClassBuilder(const ClassBuilder&) = delete;
    ClassBuilder& operator=(const ClassBuilder&) = delete;

    ClassBuilder& Parent(const Class* parent)
    {
        m_Draft.parent = parent;
        m_Draft.parentGiven = true;
        if (!parent)
            NoteError("its parent class is not registered");
        return *this;
    }
    template <class P> ClassBuilder& Parent()
    {
        static_assert(std::is_base_of_v<P, T> || !std::is_base_of_v<Object, T>, "the parent must be a C++ base");
        static_assert(!std::is_base_of_v<ReferenceTag, P>, "interfaces are implemented, not inherited");
        return Parent(ClassOf<P>::Get());
    }
    ClassBuilder& Abstract()
    {
        m_Draft.kind |= kClassAbstract;
        m_Draft.flags |= kTypeAttrAbstract;
        return *this;
    }
    ClassBuilder& Sealed()
    {
        m_Draft.kind |= kClassSealed;
        m_Draft.flags |= kTypeAttrSealed;
        return *this;
    }
    ClassBuilder& Interface()
    {
        m_Draft.kind |= kClassInterface | kClassAbstract;
        m_Draft.flags |= kTypeAttrInterface | kTypeAttrAbstract;
        return *this;
    }
    ClassBuilder& Flags(uint32_t typeAttributes)
    {
        m_Draft.flags |= typeAttributes;
        return *this;
    }
    ClassBuilder& Implements(const Class* interfaceClass)
    {
        if (!interfaceClass)
            NoteError("an interface it implements is not registered");
        m_Draft.interfaces.push_back(interfaceClass);
        return *this;
    }
    ClassBuilder& NestedIn(const Class* outer)
    {
        if (!outer)
            NoteError("its declaring class is not registered");
        m_Draft.declaringType = outer;
        m_Draft.flags = (m_Draft.flags & ~uint32_t(kTypeAttrPublic)) | kTypeAttrNestedPublic;
        return *this;
    }
    // An open generic definition: name it with its arity, "List`1".
    ClassBuilder& GenericDefinition()
    {
        m_Draft.kind |= kClassGenericDefinition;
        return *this;
    }
    // An instantiation of a generic definition with its type arguments.
    ClassBuilder& GenericInstanceOf(const Class* definition, std::vector<const Class*> arguments)
    {
        if (!definition)
            NoteError("its generic definition is not registered");
        m_Draft.kind |= kClassInflated;
        m_Draft.genericDefinition = definition;
        m_Draft.genericArguments = std::move(arguments);
        return *this;
    }
    ClassBuilder& Attribute(const Class* attribute, int64_t intValue = 0, const Class* typeValue = nullptr,
                            const char* textValue = nullptr)
    {
        m_Draft.attributes.push_back(MakeAttribute(attribute, intValue, typeValue, textValue));
        return *this;
    }
    // An attribute with every argument of its record (klass set by the caller).
    ClassBuilder& AttributeRecord(const CustomAttribute& record)
    {
        if (!record.klass)
            NoteError("an attribute's class is not registered");
        m_Draft.attributes.push_back(record);
        return *this;
    }
    ClassBuilder& Finalizer(FinalizeFunction finalizer)
    {
        m_Draft.finalizer = finalizer;
        return *this;
    }

    template <class F, class U = T> ClassBuilder& Field(const char* name, F U::*member, uint32_t flags = kFieldPublic)
    {
        static_assert(detail::kIsSignatureType<F>, "a field holds a value or a managed reference");
        static_assert(!std::is_base_of_v<ReferenceTag, T>, "interfaces have no fields");
        AddValueField<F>(name, flags, OffsetOf(member));
        return *this;
    }
    // A static field: its storage is the C++ static. A reference static is a
    // root of the collector and of the liveness walk while the runtime runs.
    template <class F> ClassBuilder& StaticField(const char* name, F* address, uint32_t flags = kFieldPublic)
    {
        static_assert(detail::kIsSignatureType<F>, "a field holds a value or a managed reference");
        detail::FieldDraft field;
        field.field.name = name;
        field.field.size = uint32_t(sizeof(F));
        field.field.flags = flags | kFieldStatic;
        field.field.type = &detail::SignatureType<F>;
        field.field.staticAddress = address;
        field.isReference = detail::kIsManagedReference<F>;
        if constexpr (!detail::kIsManagedReference<F>)
        {
            field.valueClass = ClassOf<F>::Get();
            if (!field.valueClass || !field.valueClass->IsPointerFree())
                NoteError("a static value field's class is not registered or holds references");
        }
        m_Draft.fields.push_back(std::move(field));
        return *this;
    }
    ClassBuilder& FieldAttribute(const Class* attribute, int64_t intValue = 0, const Class* typeValue = nullptr,
                                 const char* textValue = nullptr)
    {
        if (m_Draft.fields.empty())
            NoteError("a field attribute comes before any field");
        else
            m_Draft.fields.back().attributes.push_back(MakeAttribute(attribute, intValue, typeValue, textValue));
        return *this;
    }
    // Declares bytes of the C++ object that hold native data (no managed
    // references), such as an array's bounds or a type object's metadata pointer.
    template <class F, class U = T> ClassBuilder& NativeData(F U::*member)
    {
        static_assert(!detail::kIsManagedReference<F>, "managed references are fields, not native data");
        m_Draft.nativeRanges.emplace_back(OffsetOf(member) + BoxOffset(), uint32_t(sizeof(F)));
        return *this;
    }

    // Native data that points to collector memory holding managed references
    // the class cannot describe as fields (Class::scannedBlockOffset).
    template <class U = T> ClassBuilder& ScannedBlock(void* U::*member)
    {
        NativeData(member);
        m_Draft.scannedBlockOffset = OffsetOf(member) + BoxOffset();
        return *this;
    }
    // Names the parameters of the method described last, in order.
    ClassBuilder& ParameterNames(std::initializer_list<const char*> names)
    {
        if (m_Draft.methods.empty() || names.size() != m_Draft.methods.back().parameterTypes.size())
            NoteError("parameter names do not match the method described last");
        else
            m_Draft.methods.back().parameterNames.assign(names.begin(), names.end());
        return *this;
    }
    // A named constant of an enum (a static literal field of the enum's own type).
    template <class V = T> ClassBuilder& EnumValue(const char* name, V value)
    {
        static_assert(std::is_enum_v<T> && std::is_same_v<V, T>, "only enums have named values, of their own type");
        detail::FieldDraft field;
        field.field.name = name;
        field.field.size = uint32_t(sizeof(T));
        field.field.flags = kFieldPublic | kFieldStatic | kFieldLiteral;
        field.field.type = &detail::SignatureType<T>;
        field.literalValue = static_cast<int64_t>(value);
        field.isLiteral = true;
        m_Draft.fields.push_back(std::move(field));
        return *this;
    }

    template <auto Fn> ClassBuilder& Method(const char* name, uint32_t kind = 0)
    {
        using Traits = detail::MethodTraits<Fn, decltype(Fn)>;
        detail::MethodDraft method;
        method.method.name = name;
        method.method.kind = kind | (Traits::kStatic ? kMethodStatic : 0u);
        method.method.invoker = &Traits::Invoke;
        method.method.returnType = &detail::SignatureType<typename Traits::Return>;
        method.parameterTypes = Traits::ParameterTypes();
        AddMethod<typename Traits::Return>(std::move(method));
        return *this;
    }
    // The managed constructor (.ctor) that corvid_runtime_object_init runs.
    template <auto Fn> ClassBuilder& Constructor() { return Method<Fn>(".ctor", kMethodConstructor); }
    // An abstract or interface method, "bool()" or "void(int32_t)": invoking it
    // runs the override of the target's class.
    template <class Signature> ClassBuilder& AbstractMethod(const char* name)
    {
        using Traits = detail::AbstractTraits<Signature>;
        detail::MethodDraft method;
        method.method.name = name;
        method.method.kind = kMethodVirtual | kMethodAbstract;
        method.method.invoker = &detail::InvokeVirtualOverride;
        method.method.returnType = &detail::SignatureType<typename Traits::Return>;
        method.parameterTypes = Traits::ParameterTypes();
        AddMethod<typename Traits::Return>(std::move(method));
        return *this;
    }
    ClassBuilder& MethodAttribute(const Class* attribute, int64_t intValue = 0, const Class* typeValue = nullptr,
                                  const char* textValue = nullptr)
    {
        if (m_Draft.methods.empty())
            NoteError("a method attribute comes before any method");
        else
            m_Draft.methods.back().attributes.push_back(MakeAttribute(attribute, intValue, typeValue, textValue));
        return *this;
    }

    const Class* Register() { return detail::RegisterClassDraft(m_Draft); }

    // For the class library itself (strings have no fixed size).
    detail::ClassDraft& Draft() { return m_Draft; }

private:
    // Constructs the probe used to find member offsets, and records which bytes
    // the constructor writes: those must all belong to registered fields, so a
    // member with an initializer that was left out of the registration fails.
    void MakeProbe()
    {
        std::memset(m_ProbeStorage, 0x00, sizeof(T));
        T* first = ::new (m_ProbeStorage) T; // default-initialization leaves padding untouched
        unsigned char zeroed[sizeof(T)];
        std::memcpy(zeroed, m_ProbeStorage, sizeof(T));
        first->T::~T();
        std::memset(m_ProbeStorage, 0xFF, sizeof(T));
        m_Probe = ::new (m_ProbeStorage) T;
        m_Draft.constructedBytes.resize(sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_Draft.constructedBytes[i] = zeroed[i] == m_ProbeStorage[i] ? 1 : 0;
    }

    static constexpr uint32_t BoxOffset() { return kIsManagedClassType<T> ? 0u : uint32_t(kObjectHeaderSize); }

    // Where the member sits in the C++ object, found on the probe.
    template <class F, class U> uint32_t OffsetOf(F U::*member) const
    {
        return uint32_t(reinterpret_cast<const char*>(&(m_Probe->*member)) - reinterpret_cast<const char*>(m_Probe));
    }

    // Keeps the first problem: it is the one registration reports.
    void NoteError(const char* reason)
    {
        if (!m_Draft.error)
            m_Draft.error = reason;
    }

    static CustomAttribute MakeAttribute(const Class* attribute, int64_t intValue, const Class* typeValue,
                                         const char* textValue)
    {
        CustomAttribute result;
        result.klass = attribute;
        result.intValue = intValue;
        result.typeValue = typeValue;
        result.textValue = textValue;
        return result;
    }

    template <class F> void AddValueField(const char* name, uint32_t flags, uint32_t offset)
    {
        detail::FieldDraft field;
        field.field.name = name;
        field.field.offset = offset + BoxOffset();
        field.field.size = uint32_t(sizeof(F));
        field.field.flags = flags;
        field.field.type = &detail::SignatureType<F>;
        field.align = uint32_t(alignof(F));
        field.isReference = detail::kIsManagedReference<F>;
        if constexpr (!detail::kIsManagedReference<F>)
        {
            if constexpr (std::is_same_v<F, T>)
                field.valueClass = nullptr; // a primitive's own value field
            else
            {
                field.valueClass = ClassOf<F>::Get();
                if (!field.valueClass)
                    NoteError("a value-type field's class is not registered");
            }
        }
        m_Draft.fields.push_back(std::move(field));
    }

    template <class R> void AddMethod(detail::MethodDraft&& method)
    {
        if constexpr (std::is_same_v<detail::Bare<R>, IEnumerator*>)
            method.method.kind |= kMethodCoroutine;
        static_assert(!std::is_reference_v<R>, "results are returned by value");
        m_Draft.methods.push_back(std::move(method));
    }

    detail::ClassDraft m_Draft;
    alignas(T) unsigned char m_ProbeStorage[sizeof(T)];
    T* m_Probe = nullptr;
};

#define CORVID_CLASS(image, Type, nameSpace, name) ::corvid::ClassBuilder<Type>((image), (nameSpace), (name))
} // namespace corvid
