/*
 * Builds the managed assembly that the script-field tests run on and defines the script members
 * that the header leaves out. RegisterFieldTestScriptAssembly gives the runtime the address of
 * PopulateFieldScripts, which fills the image it is handed with classes, naming their fields,
 * methods and flags. The C++ members are all public, so only the flags and attributes given at
 * registration make a field private, not-serialized or kept. Names given here are also keys: the
 * listener code finds its method by the registered name.
 */
#include "Runtime/Mono/Tests/FieldTestScripts.h"

#include "Runtime/IMGUI/GUIStyle.h"

namespace FieldScripts
{
int32_t Kinds::s_Shared = 0;

namespace
{
// Finds the method through the runtime by name and argument count, so "Hit" and 0 have to agree
// with what PopulateFieldScripts registers for Kinds. Both listener changes below use it, which
// keeps them on one and the same method.
const corvid::Method* KindsHit()
{
    return reinterpret_cast<const corvid::Method*>(
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Kinds>::Get()), "Hit", 0));
}
} // namespace

// The managed object holds the native style only as a raw pointer, which the collector does not
// follow. This allocation is therefore owned by the object and paired with the delete in Finalize.
void TestStyle::Construct()
{
    m_Ptr.value = new GUIStyle();
}

void TestStyle::Finalize(corvid::Object* object)
{
    // The casts go down to TestStyle to reach the field, then to GUIStyle, because deleting
    // through an untyped pointer would not run the destructor. A null pointer is harmless here,
    // since delete ignores it.
    delete static_cast<GUIStyle*>(static_cast<TestStyle*>(object)->m_Ptr.value);
}

// Names the listener by target and method, the same pair that AddVictim builds its delegate from.
// The call is counted before the event is touched, so calls goes up even if no listener matches.
// Both changed and victim must be set beforehand, as changed is used unchecked.
void Changer::RemoveVictim()
{
    ++calls;
    changed->RemoveListener(victim, OrreryEngine::Events::MethodInfo::For(KindsHit()));
}

void Changer::AddVictim()
{
    ++calls;
    changed->AddListener(corvid::Delegate::Create<OrreryEngine::Events::OrreryAction>(victim, KindsHit()));
}

namespace field_scripts_detail
{
using namespace corvid;

void PopulateFieldScripts(corvid::Image* image)
{
    const char* ns = "FieldScripts";
    const Class* serializeField = ClassOf<OrreryEngine::SerializeField>::Get();
    CORVID_CLASS(image, Mood, ns, "Mood").Register();
    CORVID_CLASS(image, Tiny, ns, "Tiny").Register();
    CORVID_CLASS(image, Huge, ns, "Huge").Register();
    // Inner has no engine base class; the serializable flag is what marks it as a type whose
    // fields may be nested in a script's data.
    CORVID_CLASS(image, Inner, ns, "Inner")
        .Flags(kTypeAttrSerializable)
        .Field("count", &Inner::count)
        .Field("weight", &Inner::weight)
        .Field("label", &Inner::label)
        .Register();
    // A struct is embedded in its holder without an object header, while field offsets count one
    // of 16 bytes. With b at offset 20, a Pair embedded at 40 has its b at 40 + 20 - 16 = 44.
    CORVID_CLASS(image, Pair, ns, "Pair")
        .Flags(kTypeAttrSerializable)
        .Field("a", &Pair::a)
        .Field("b", &Pair::b)
        .Register();
    // FieldAttribute applies to the field declared just before it, so SerializeField belongs to
    // kept and must stay right behind it. Without it kept would be left out like hidden. The
    // starting values 11 and 5 of hidden and skipped reveal a read that wrongly writes to them.
    CORVID_CLASS(image, Kinds, ns, "Kinds")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("i8", &Kinds::i8)
        .Field("u8", &Kinds::u8)
        .Field("i16", &Kinds::i16)
        .Field("u16", &Kinds::u16)
        .Field("i32", &Kinds::i32)
        .Field("u32", &Kinds::u32)
        .Field("i64", &Kinds::i64)
        .Field("u64", &Kinds::u64)
        .Field("f32", &Kinds::f32)
        .Field("f64", &Kinds::f64)
        .Field("flag", &Kinds::flag)
        .Field("letter", &Kinds::letter)
        .Field("text", &Kinds::text)
        .Field("mood", &Kinds::mood)
        .Field("tiny", &Kinds::tiny)
        .Field("huge", &Kinds::huge)
        .Field("numbers", &Kinds::numbers)
        .Field("weights", &Kinds::weights)
        .Field("names", &Kinds::names)
        .Field("inner", &Kinds::inner)
        .Field("pair", &Kinds::pair)
        .Field("inners", &Kinds::inners)
        .Field("pairs", &Kinds::pairs)
        .Field("target", &Kinds::target)
        .Field("targets", &Kinds::targets)
        .Field("v2", &Kinds::v2)
        .Field("v3", &Kinds::v3)
        .Field("v4", &Kinds::v4)
        .Field("rotation", &Kinds::rotation)
        .Field("color", &Kinds::color)
        .Field("tint", &Kinds::tint)
        .Field("area", &Kinds::area)
        .Field("box", &Kinds::box)
        .Field("matrix", &Kinds::matrix)
        .Field("mask", &Kinds::mask)
        .Field("onHit", &Kinds::onHit)
        .Field("cell2", &Kinds::cell2)
        .Field("cell3", &Kinds::cell3)
        .Field("cells", &Kinds::cells)
        .Field("grid", &Kinds::grid)
        .Field("tag", &Kinds::tag)
        .Field("steps", &Kinds::steps)
        .Field("padding", &Kinds::padding)
        .Field("paddings", &Kinds::paddings)
        .Field("curve", &Kinds::curve)
        .Field("gradient", &Kinds::gradient)
        .Field("hidden", &Kinds::hidden, kFieldPrivate)
        .Field("kept", &Kinds::kept, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("skipped", &Kinds::skipped, kFieldPublic | kFieldNotSerialized)
        .StaticField("s_Shared", &Kinds::s_Shared)
        .Field("hits", &Kinds::hits, kFieldPrivate)
        .Field("lastAmount", &Kinds::lastAmount, kFieldPrivate)
        .Method<&Kinds::Hit>("Hit")
        .Method<&Kinds::HitBy>("HitBy")
        .Register();
    const Class* receiver = ClassOf<OrreryEngine::ISerializationCallbackReceiver>::Get();
    // The two counters are private without SerializeField, so only value is stored and a read
    // cannot overwrite the counts being checked.
    CORVID_CLASS(image, Callbacks, ns, "Callbacks")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Implements(receiver)
        .Field("value", &Callbacks::value)
        .Field("before", &Callbacks::before, kFieldPrivate)
        .Field("after", &Callbacks::after, kFieldPrivate)
        .Method<&Callbacks::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&Callbacks::OnAfterDeserialize>("OnAfterDeserialize")
        .Register();
    // The former name "i32" must equal the field name in Kinds: a stored i32 of 5 then ends up in
    // renamed. Nothing in Kinds is called added, so its initial 42 tells an untouched field from
    // one set to zero.
    CORVID_CLASS(image, Evolved, ns, "Evolved")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("renamed", &Evolved::renamed)
        .FieldAttribute(ClassOf<OrreryEngine::FormerlySerializedAsAttribute>::Get(), 0, nullptr, "i32")
        .Field("i16", &Evolved::i16)
        .Field("f32", &Evolved::f32)
        .Field("added", &Evolved::added)
        .Register();
    CORVID_CLASS(image, Record, ns, "Record")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("id", &Record::id)
        .Field("speed", &Record::speed)
        .Field("position", &Record::position)
        .Field("active", &Record::active)
        .Field("score", &Record::score)
        .Field("title", &Record::title)
        .Field("samples", &Record::samples)
        .Register();
    // The Take methods add amounts that tell their arguments apart in calls. TakeObject adds 1 for
    // an object and 100 for null; TakeTwo adds 10 for the first and 1000 for the second, so 1010
    // means both arrived.
    CORVID_CLASS(image, Changer, ns, "Changer")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("changed", &Changer::changed, kFieldPrivate)
        .Field("victim", &Changer::victim, kFieldPrivate)
        .Field("calls", &Changer::calls, kFieldPrivate)
        .Method<&Changer::RemoveVictim>("RemoveVictim")
        .Method<&Changer::AddVictim>("AddVictim")
        .Method<&Changer::TakeInt>("TakeInt")
        .Method<&Changer::TakeObject>("TakeObject")
        .Method<&Changer::TakeTwo>("TakeTwo")
        .Method<&Changer::TakeColor>("TakeColor")
        .Register();
    CORVID_CLASS(image, Curved, ns, "Curved")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("curve", &Curved::curve)
        .Field("curves", &Curved::curves)
        .Register();
    // Keep m_Ptr as the first field, since the native style is expected there; a field declared
    // ahead of it would shift it.
    CORVID_CLASS(image, TestStyle, ns, "TestStyle")
        .Field("m_Ptr", &TestStyle::m_Ptr, kFieldPrivate)
        .Field("afterReads", &TestStyle::afterReads, kFieldPrivate)
        .Constructor<&TestStyle::Construct>()
        .Method<&TestStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize")
        .Finalizer(&TestStyle::Finalize)
        .Register();
    // The integers on either side of the styles act as guards: if reading a style took too few or
    // too many bytes, after would come out wrong.
    CORVID_CLASS(image, Styled, ns, "Styled")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("before", &Styled::before)
        .Field("style", &Styled::style)
        .Field("styles", &Styled::styles)
        .Field("after", &Styled::after)
        .Register();
    // The cycle's classes refer to each other: both are registered before either is used.
    CORVID_CLASS(image, CycleA, ns, "CycleA").Flags(kTypeAttrSerializable).Field("next", &CycleA::next).Register();
    CORVID_CLASS(image, CycleB, ns, "CycleB").Flags(kTypeAttrSerializable).Field("next", &CycleB::next).Register();
    // Followed by type, start leads to CycleA, CycleB, CycleA and so on without end, even when
    // every reference is null. Queue building inlines nested types, so it has to stop by depth
    // here.
    CORVID_CLASS(image, Cyclic, ns, "Cyclic")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("start", &Cyclic::start)
        .Register();
}
} // namespace field_scripts_detail
} // namespace FieldScripts

// The local static makes AddAssembly run on the first call only. Later calls return that first
// result, so a refusal is remembered and not tried again.
bool RegisterFieldTestScriptAssembly()
{
    static bool s_Registered =
        corvid::AddAssembly("FieldScripts.dll", &FieldScripts::field_scripts_detail::PopulateFieldScripts);
    return s_Registered;
}
