// The core of the class library, registered into "mscorlib.dll" by corvid_init.
#include "corvid/Toolkit/Toolkit.h"
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibraryClasses.h"
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"

namespace corvid
{
namespace
{
// Binds the native type E to a managed exception name. The parent comes as a pointer rather than a
// template argument, so a failed earlier registration arrives here as null and makes this one fail
// too. Classes that add fields or methods of their own, such as ArgumentException, use the builder
// directly instead.
template <class E>
const Class* RegisterCorlibException(Image* image, const char* nameSpace, const char* name, const Class* parent)
{
    return ClassBuilder<E>(image, nameSpace, name).Parent(parent).Register();
}

// Covers the primitives, which need nothing beyond a native type and a name in "System". The
// caller compares the result with null to learn whether the registration worked.
template <class T> const Class* RegisterCorlibPrimitive(Image* image, const char* name)
{
    return CORVID_CLASS(image, T, "System", name).Register();
}
} // namespace

namespace runtime
{
// Fills `classes` and registers the rest of the core in dependency order: a class comes after its
// parent and after the interfaces it implements. Failures of the root classes and of the basic
// group return early, while later ones gather in `ok`. When the result is false, `classes` may be
// partly filled, so the caller must not rely on its entries.
bool PopulateCorlib(Image* image, CorlibClasses& classes)
{
    // Object comes first because ValueType below names it as its parent. Nothing else is attempted
    // when it fails.
    classes.object = CORVID_CLASS(image, Object, "System", "Object").Flags(kTypeAttrSerializable).Register();
    if (!classes.object)
        return false;
    // ValueType must precede Enum, whose Parent<ValueType>() refers to the class registered on
    // this line.
    classes.valueType = CORVID_CLASS(image, ValueType, "System", "ValueType").Parent<Object>().Abstract().Register();
    classes.enumClass = CORVID_CLASS(image, Enum, "System", "Enum").Parent<ValueType>().Abstract().Register();
    if (!classes.valueType || !classes.enumClass)
        return false;

    // `&=` does not short-circuit, so a failed primitive does not stop the following ones from
    // being attempted. One failure is enough to leave `ok` false for the check after Exception.
    bool ok = true;
    ok &= RegisterCorlibPrimitive<bool>(image, "Boolean") != nullptr;
    ok &= RegisterCorlibPrimitive<char16_t>(image, "Char") != nullptr;
    ok &= RegisterCorlibPrimitive<int8_t>(image, "SByte") != nullptr;
    ok &= RegisterCorlibPrimitive<uint8_t>(image, "Byte") != nullptr;
    ok &= RegisterCorlibPrimitive<int16_t>(image, "Int16") != nullptr;
    ok &= RegisterCorlibPrimitive<uint16_t>(image, "UInt16") != nullptr;
    ok &= RegisterCorlibPrimitive<int32_t>(image, "Int32") != nullptr;
    ok &= RegisterCorlibPrimitive<uint32_t>(image, "UInt32") != nullptr;
    ok &= RegisterCorlibPrimitive<int64_t>(image, "Int64") != nullptr;
    ok &= RegisterCorlibPrimitive<uint64_t>(image, "UInt64") != nullptr;
    ok &= RegisterCorlibPrimitive<float>(image, "Single") != nullptr;
    ok &= RegisterCorlibPrimitive<double>(image, "Double") != nullptr;
    // The pointer-sized value is declared as native data, which takes no managed field name,
    // unlike the Field entries of DateTime below.
    ok &= CORVID_CLASS(image, IntPtr, "System", "IntPtr").NativeData(&IntPtr::value).Register() != nullptr;
    // The native member `ticks` appears to managed code as the private field "_dateData". The two
    // names differ, so renaming the native member must leave the string alone.
    ok &= CORVID_CLASS(image, DateTime, "System", "DateTime")
              .Field("_dateData", &DateTime::ticks, kFieldPrivate)
              .Register() != nullptr;
    {
        // A named builder is used where the draft has to be changed before Register; the chained
        // form offers no step for that. The same pattern serves String and Array below.
        ClassBuilder<Void> builder(image, "System", "Void");
        builder.Draft().cppSize = 0; // System.Void has no value
        ok &= builder.Register() != nullptr;
    }

    {
        // The string's length and first character are its two declared fields. The characters that
        // follow the first have no field of their own, which is why the class is also marked as
        // variable in size.
        ClassBuilder<String> builder(image, "System", "String");
        builder.Sealed()
            .Flags(kTypeAttrSerializable)
            .Field("m_stringLength", &String::length, kFieldPrivate)
            .Field("m_firstChar", &String::firstChar, kFieldPrivate);
        // The kind bit is added with `|=` so that whatever the builder has already put into `kind`
        // stays. Both draft changes must be made before Register is called.
        builder.Draft().kind |= kClassString;
        builder.Draft().variableSize = true;
        classes.string = builder.Register();
    }
    {
        // Bounds and length are native data here, so no managed field names are declared for them.
        // As with String, the instance size depends on the object, hence `variableSize`.
        ClassBuilder<Array> builder(image, "System", "Array");
        builder.Abstract().Flags(kTypeAttrSerializable).NativeData(&Array::bounds).NativeData(&Array::length);
        builder.Draft().variableSize = true;
        classes.array = builder.Register();
    }
    // This result, like those for String and Array, is stored without touching `ok`; the check
    // after Exception tests the three pointers itself.
    classes.type = CORVID_CLASS(image, ReflectionType, "System", "Type").NativeData(&ReflectionType::type).Register();

    // Kept in a local because the two attribute classes below need it as their parent.
    const Class* attribute = CORVID_CLASS(image, Attribute, "System", "Attribute").Abstract().Register();
    // The `&&` skips the registration when Attribute failed, so Parent is not handed a null
    // pointer, and it also turns the returned class pointer into the bool that `ok` takes.
    ok &= attribute && CORVID_CLASS(image, AttributeUsageAttribute, "System", "AttributeUsageAttribute")
                           .Parent(attribute)
                           .Field("m_validOn", &AttributeUsageAttribute::validOn, kFieldPrivate)
                           .Register();
    ok &= attribute &&
          CORVID_CLASS(image, FixedBufferAttribute, "System.Runtime.CompilerServices", "FixedBufferAttribute")
              .Parent(attribute)
              .Register();

    // Exception has two constructors: Construct goes in through Constructor, and
    // ConstructWithMessage is added as a method named ".ctor" with the constructor flag.
    // get_Message is virtual, so a derived class can supply its own text.
    classes.exception = CORVID_CLASS(image, Exception, "System", "Exception")
                            .Flags(kTypeAttrSerializable)
                            .Field("_message", &Exception::message, kFieldPrivate)
                            .Field("_innerException", &Exception::innerException, kFieldPrivate)
                            .Field("_stackTraceString", &Exception::stackTrace, kFieldPrivate)
                            .Constructor<&Exception::Construct>()
                            .Method<&Exception::ConstructWithMessage>(".ctor", kMethodConstructor)
                            .Method<&Exception::get_Message>("get_Message", kMethodVirtual)
                            .Register();
    // The exceptions below derive from Exception, directly or through SystemException, so there is
    // no point in going on without it. This is also where failures of the primitives, attributes,
    // String, Array and Type end the work.
    if (!classes.exception || !classes.string || !classes.array || !classes.type || !ok)
        return false;

    // Registered with a missing parent, a class fails and makes `ok` false.
    const Class* systemException =
        RegisterCorlibException<SystemException>(image, "System", "SystemException", classes.exception);
    // Written out with the builder because it adds the field "_paramName". It must come before
    // ArgumentNullException and ArgumentOutOfRangeException, which take it as their parent.
    const Class* argumentException = CORVID_CLASS(image, ArgumentException, "System", "ArgumentException")
                                         .Parent(systemException)
                                         .Field("_paramName", &ArgumentException::paramName, kFieldPrivate)
                                         .Register();
    // This class and NullReferenceException are stored in `classes`; the exceptions registered
    // below are checked for success but not handed back to the caller.
    classes.argumentNullException =
        RegisterCorlibException<ArgumentNullException>(image, "System", "ArgumentNullException", argumentException);
    classes.nullReferenceException =
        RegisterCorlibException<NullReferenceException>(image, "System", "NullReferenceException", systemException);
    // Four pointers are tested at once; a null one makes the whole expression false and so clears
    // `ok`.
    ok &= systemException && argumentException && classes.argumentNullException && classes.nullReferenceException;
    ok &= RegisterCorlibException<ArgumentOutOfRangeException>(image, "System", "ArgumentOutOfRangeException",
                                                               argumentException) != nullptr;
    // Kept in a local because ObjectDisposedException, registered last in this group, derives from
    // it rather than from SystemException.
    const Class* invalidOperation = RegisterCorlibException<InvalidOperationException>(
        image, "System", "InvalidOperationException", systemException);
    ok &= invalidOperation != nullptr;
    ok &= RegisterCorlibException<IndexOutOfRangeException>(image, "System", "IndexOutOfRangeException",
                                                            systemException) != nullptr;
    ok &= RegisterCorlibException<InvalidCastException>(image, "System", "InvalidCastException", systemException) !=
          nullptr;
    ok &= RegisterCorlibException<NotSupportedException>(image, "System", "NotSupportedException", systemException) !=
          nullptr;
    ok &= RegisterCorlibException<MissingMethodException>(image, "System", "MissingMethodException", systemException) !=
          nullptr;
    // The two reflection exceptions derive straight from Exception, so a handler for
    // SystemException does not catch them.
    ok &= RegisterCorlibException<TargetParameterCountException>(
              image, "System.Reflection", "TargetParameterCountException", classes.exception) != nullptr;
    ok &= RegisterCorlibException<TargetInvocationException>(image, "System.Reflection", "TargetInvocationException",
                                                             classes.exception) != nullptr;
    ok &= RegisterCorlibException<ObjectDisposedException>(image, "System", "ObjectDisposedException",
                                                           invalidOperation) != nullptr;

    // Interface methods have no native body, so only a signature and a name are given. IEnumerator
    // precedes IEnumerable, whose GetEnumerator returns it.
    ok &= CORVID_CLASS(image, IEnumerator, "System.Collections", "IEnumerator")
              .Interface()
              .AbstractMethod<bool()>("MoveNext")
              .AbstractMethod<Object*()>("get_Current")
              .AbstractMethod<void()>("Reset")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, IDisposable, "System", "IDisposable")
              .Interface()
              .AbstractMethod<void()>("Dispose")
              .Register() != nullptr;
    // Start of an interface chain: ICollection implements IEnumerable, and IList and IDictionary
    // implement ICollection. The locals carry each link to the next, and a null link skips what
    // depends on it.
    const Class* enumerable = CORVID_CLASS(image, IEnumerable, "System.Collections", "IEnumerable")
                                  .Interface()
                                  .AbstractMethod<IEnumerator*()>("GetEnumerator")
                                  .Register();
    const Class* collection = enumerable ? CORVID_CLASS(image, ICollection, "System.Collections", "ICollection")
                                               .Interface()
                                               .Implements(enumerable)
                                               .AbstractMethod<int32_t()>("get_Count")
                                               .Register()
                                         : nullptr;
    // When ICollection is missing, IList is not attempted and `ok` becomes false, so a break
    // higher in the chain is still reported here.
    ok &= collection &&
          CORVID_CLASS(image, IList, "System.Collections", "IList").Interface().Implements(collection).Register();
    ok &= collection && CORVID_CLASS(image, IDictionary, "System.Collections", "IDictionary")
                            .Interface()
                            .Implements(collection)
                            .Register();
    // The non-generic collections: their classes exist for type tests; no script
    // of this program stores data in them.
    ok &= CORVID_CLASS(image, Hashtable, "System.Collections", "Hashtable")
              .Implements(ClassOf<IDictionary>::Get())
              .Register() != nullptr;
    // The interface is looked up through ClassOf instead of a local, so this has to stay after the
    // registration of IList.
    ok &= CORVID_CLASS(image, ArrayList, "System.Collections", "ArrayList")
              .Implements(ClassOf<IList>::Get())
              .Register() != nullptr;
    // This and the two calls below run even if `ok` is already false; an earlier failure still
    // decides the result.
    ok &= RegisterMonitorClasses(image);
    // Collections, delegates and coroutines build on IEnumerator and the exceptions above.
    ok &= RegisterToolkitClasses(image);
    // Parsing, formatting, dates and random numbers.
    ok &= RegisterClassLibraryClasses(image);

    return ok;
}
} // namespace runtime
} // namespace corvid
