// Script fields through every transfer kind, and the serializable events.
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "corvid/ManagedException.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Serialization/MonoBehaviourScriptData.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace script_field_tests
{
using namespace FieldScripts;
using OrreryEngine::Events::OrreryAction;
using OrreryEngine::Events::OrreryEvent;
using OrreryEngine::Events::PersistentCall;

// Serializes the object through its virtual transfer into a block cache and joins the blocks into
// one vector. The flags choose the format, for example kSwapEndianess for the opposite byte order,
// and the reader must be given the same ones.
std::vector<uint8_t> WriteImage(Object& object, uint32_t flags = kNoTransferInstructionFlags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite write;
    write.Init(flags, kBuildNoTarget).InitWrite(sink);
    object.VirtualRedirectTransfer(write);
    CachedWriter& writer = write.GetCachedWriter();
    // The write position is the number of bytes produced. It is taken before the writer is
    // completed and becomes the size of the image.
    const size_t size = writer.GetPosition();
    // The writer has to be finished before the blocks are read, so that the sink's length and
    // contents are final.
    writer.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    MemoryCacherReadBlocks blocks(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
    // An empty image has nothing to copy, and data() of an empty vector may be null.
    if (size)
        blocks.DirectRead(bytes.data(), 0, size);
    return bytes;
}

// Reads the image into the object; the bytes consumed.
size_t ReadImage(Object& object, std::vector<uint8_t>& bytes, uint32_t flags = kNoTransferInstructionFlags)
{
    // The whole image is presented as a single block whose size is the image's length. An empty
    // image uses a block size of 1, so the size is never 0.
    uint8_t* blocks[1] = {bytes.data()};
    MemoryCacherReadBlocks source(blocks, bytes.size(), bytes.empty() ? 1 : bytes.size());
    StreamedBinaryRead read(flags);
    read.GetCachedReader().InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(read);
    // Comparing this count with the image's size shows whether the object read just what was
    // written: a skipped or extra field makes them differ.
    return read.GetCachedReader().End();
}

// Reads by the stored type tree and not by the object's current layout, so fields are matched and
// converted. The tree must describe exactly the bytes given, and callers run
// SafeBinaryRead::InitializeStdConverters() first.
void ReadTolerant(Object& object, const TypeTree& stored, std::vector<uint8_t>& bytes)
{
    uint8_t* blocks[1] = {bytes.data()};
    MemoryCacherReadBlocks source(blocks, bytes.size(), bytes.empty() ? 1 : bytes.size());
    SafeBinaryRead read;
    // Init binds the stored tree's root to the byte range from 0 to the image's end and hands out
    // the reader, which is then given its data source.
    CachedReader& reader = read.Init(stored.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags);
    reader.InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(read);
    reader.End();
}

// The messages logged while it lives; it leaves the log's handlers as they were
// (the managed stack-trace extractor among them).
class LogCapture
{
public:
    // The list is shared by all captures, so a new one starts by dropping what an earlier one
    // collected. Two alive at the same time would write into the same list.
    LogCapture()
    {
        Lines().clear();
        GlobalCallbacks::Get().logMessage.Register(&Record);
    }
    ~LogCapture() { GlobalCallbacks::Get().logMessage.Unregister(&Record); }
    // Counts messages, not occurrences: a message containing the text twice adds 1.
    size_t CountContaining(const char* text) const
    {
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }
    bool Contains(const char* text) const { return CountContaining(text) != 0; }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }
    // A static function, because the callback is registered and removed by its address. That is
    // why the lines are kept in a static as well.
    static void Record(const DebugStringToFileData& data, LogType, bool) { Lines().push_back(data.message); }
};

// An unchecked cast: T has to be the class the behaviour was bound to, as in InstanceOf<Kinds>
// after AddField(..., "Kinds").
template <class T> T* InstanceOf(MonoBehaviour& behaviour)
{
    return reinterpret_cast<T*>(behaviour.GetInstance());
}

// The native records behind the managed wrappers that own one.
template <class Native, class Wrapper> Native* NativeOf(Wrapper* wrapper)
{
    // Null covers both a missing wrapper and a wrapper without a native record, so a single
    // assertion on the result tests both.
    return wrapper ? static_cast<Native*>(wrapper->m_Ptr.value) : nullptr;
}
int32_t* OffsetsOf(OrreryEngine::RectOffset* offset)
{
    return NativeOf<int32_t>(offset); // left, right, top, bottom
}

// Shared tools for the field tests. AddField makes a live scripted behaviour, Fill gives a Kinds
// instance recognisable values, a test sends it through a transfer, and ExpectFilled checks what
// arrived. Fill and ExpectFilled form a pair: a value changed in one has to be changed in the
// other.
class ScriptFieldTests : public ScriptingFixture
{
protected:
    // The base class comes first, since the bindings registered afterwards belong to the script
    // runtime it sets up.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        // Curves, gradients and rectangle offsets own engine records.
        RegisterValueTypeBindings();
    }
    ScriptingClassPtr FieldClass(const char* name)
    {
        return scripting_class_from_fullname("FieldScripts.dll", "FieldScripts", name);
    }
    // Binds the behaviour by class alone, with no MonoScript behind it. The class is set and the
    // component attached before AwakeFromLoad, after which the tests use the instance. Tests that
    // need a script asset build their behaviour by hand.
    MonoBehaviour* AddField(GameObject& gameObject, const char* className)
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(FieldClass(className));
        gameObject.AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    // Lists a command queue as names. The queue is flat: the fields of a nested class follow the
    // field that holds it, so Kinds gives "pair", "a", "b". Commands without a field name are the
    // serialization callbacks. An empty result stands for an empty queue or for none at all.
    std::vector<std::string> QueueFieldNames(const char* className, TransferRequestSignature signature)
    {
        std::vector<std::string> names;
        SerializationCommandArray* queue = BuildTemporaryQueue(FieldClass(className), signature);
        if (!queue)
            return names;
        for (const SerializationCommand& command : *queue)
            names.push_back(command.arguments.info.fieldName
                                ? command.arguments.info.fieldName
                                : (command.arguments.isAfterDeserializeCall ? "<after>" : "<before>"));
        // BuildTemporaryQueue leaves the queue to its caller, so it is freed here once the names
        // are copied.
        delete queue;
        return names;
    }

    // Sets values that differ from the defaults and expose common mistakes such as a wrong sign or
    // width or mixed-up components. Some array elements stay null on purpose, and onHit is left
    // alone for the tests that need an event.
    void Fill(Kinds& k, GameObject& other)
    {
        k.i8 = -5;
        k.u8 = 250;
        k.i16 = -30000;
        // Above the signed 16-bit maximum: read as signed it would be -5536.
        k.u16 = 60000;
        k.i32 = 0x01020304;
        k.u32 = 4000000000u;
        k.i64 = -9000000000LL;
        // Above the signed 64-bit maximum, as 4000000000 above is for 32 bits. Read as signed,
        // this one would be -446744073709551616.
        k.u64 = 18000000000000000000ULL;
        k.f32 = 1.5f;
        k.f64 = -2.25;
        k.flag = true;
        k.letter = u'Z';
        k.text = corvid::NewString("hello, field");
        k.mood = Mood::Eager;
        k.tiny = Tiny::Max;
        k.numbers = corvid::NewArray<int32_t>(3);
        for (int i = 0; i < 3; ++i)
            k.numbers->Data()[i] = 10 * (i + 1);
        k.weights = corvid::List<float>::New();
        k.weights->Add(0.25f);
        k.weights->Add(0.75f);
        k.names = corvid::NewArray<corvid::String*>(2);
        k.names->Data()[0] = corvid::NewString("a");
        k.names->Data()[1] = corvid::NewString("bc");
        k.inner = static_cast<Inner*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Inner>::Get())));
        k.inner->count = 9;
        k.inner->label = corvid::NewString("inside");
        k.pair = {4, 4.5f};
        // Both elements stay null. A nested class has no stored form for null, so the copy holds
        // new Inner instances, recognised by their initial count of 3.
        k.inners = corvid::NewArray<Inner*>(2);
        k.pairs = corvid::List<Pair>::New();
        k.pairs->Add({1, 1.0f});
        k.target = reinterpret_cast<OrreryEngine::GameObject*>(Scripting::ScriptingWrapperFor(&other));
        // Element 0 stays null and must come back null: unlike nested classes, references to
        // engine objects keep it.
        k.targets = corvid::NewArray<OrreryEngine::Object*>(2);
        k.targets->Data()[1] = reinterpret_cast<OrreryEngine::Object*>(Scripting::ScriptingWrapperFor(&other));
        k.v2 = {1, 2};
        k.v3 = {3, 4, 5};
        k.v4 = {6, 7, 8, 9};
        k.rotation = {0, 0, 0.5f, 0.75f};
        k.color = {0.1f, 0.2f, 0.3f, 0.4f};
        k.tint = {0x10, 0x20, 0x30, 0x40};
        k.area = {1, 2, 30, 40};
        k.box.m_Center = {1, 1, 1};
        k.box.m_Extents = {2, 2, 2};
        // Each of the 16 elements holds its own index, so swapped rows and columns or a shifted
        // read are noticed.
        for (int i = 0; i < 16; ++i)
            reinterpret_cast<float*>(&k.matrix)[i] = float(i);
        k.mask.m_Mask = 0x55;
        k.cell2 = {1, -2};
        k.cell3 = {3, 4, -5};
        k.cells = {{-1, 2, 3}, {4, 5, 6}};
        k.grid = {7, -8, 90, 100};
        // The top bit is set, so the id is negative as a signed integer and shows whether all 32
        // bits survive.
        k.tag.id = int32_t(0x89ABCDEF);
        k.steps = corvid::NewArray<OrreryEngine::Vector3Int>(2);
        k.steps->Data()[1] = {10, 20, 30};
        k.padding = OrreryEngine::RectOffset::New();
        k.padding->set_left(1);
        k.padding->set_right(2);
        k.padding->set_top(3);
        k.padding->set_bottom(-4);
        k.paddings = corvid::NewArray<OrreryEngine::RectOffset*>(2);
        k.paddings->Data()[0] = OrreryEngine::RectOffset::New();
        k.paddings->Data()[0]->set_bottom(9); // element 1 stays null
        corvid::ArrayOf<OrreryEngine::Keyframe>* keys = corvid::NewArray<OrreryEngine::Keyframe>(2);
        // The keys are given in the wrong order, time 1 before time 0. The curve sorts them, so
        // item 0 is later expected to hold -1 and item 1 to lie at time 1.
        keys->Data()[0] = OrreryEngine::Keyframe(1.0f, 2.0f);
        keys->Data()[1] = OrreryEngine::Keyframe(0.0f, -1.0f);
        k.curve = OrreryEngine::AnimationCurve::New(keys);
        k.gradient = OrreryEngine::Gradient::New();
        Gradient& gradient = *NativeOf<Gradient>(k.gradient);
        // The number of colour keys is raised first, so that key 1, which receives the distinctive
        // colour and time, is one of the keys in use.
        gradient.SetNumColorKeys(3);
        gradient.GetKey(1) = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f);
        gradient.GetColorTime(1) = 30000;
        gradient.SetMode(kGradientModeFixed);
        k.kept = 77;
        // Neither field is serialized. Values other than the initial 11 and 5 are set so that a
        // copy still showing 11 and 5 proves they did not travel.
        k.hidden = -1;
        k.skipped = -2;
    }

    // The ASSERT lines stop this function before it dereferences a null, but they do not end the
    // calling test. Floats are compared exactly, because a transfer has to keep their bits. The
    // unserialized fields are left to the caller.
    void ExpectFilled(Kinds& k, GameObject& other)
    {
        EXPECT_EQ(k.i8, -5);
        EXPECT_EQ(k.u8, 250);
        EXPECT_EQ(k.i16, -30000);
        EXPECT_EQ(k.u16, 60000);
        EXPECT_EQ(k.i32, 0x01020304);
        EXPECT_EQ(k.u32, 4000000000u);
        EXPECT_EQ(k.i64, -9000000000LL);
        EXPECT_EQ(k.u64, 18000000000000000000ULL);
        EXPECT_EQ(k.f32, 1.5f);
        EXPECT_EQ(k.f64, -2.25);
        EXPECT_TRUE(k.flag);
        EXPECT_EQ(k.letter, u'Z');
        EXPECT_STREQ(corvid::ToUTF8(k.text).c_str(), "hello, field");
        EXPECT_EQ(k.mood, Mood::Eager);
        EXPECT_EQ(k.tiny, Tiny::Max);
        ASSERT_NE(k.numbers, nullptr);
        ASSERT_EQ(k.numbers->Length(), 3u);
        EXPECT_EQ(k.numbers->Data()[2], 30);
        ASSERT_NE(k.weights, nullptr);
        ASSERT_EQ(k.weights->Count(), 2);
        EXPECT_EQ((*k.weights)[1], 0.75f);
        ASSERT_NE(k.names, nullptr);
        EXPECT_STREQ(corvid::ToUTF8(k.names->Data()[1]).c_str(), "bc");
        ASSERT_NE(k.inner, nullptr);
        EXPECT_EQ(k.inner->count, 9);
        EXPECT_STREQ(corvid::ToUTF8(k.inner->label).c_str(), "inside");
        EXPECT_EQ(k.pair.a, 4);
        EXPECT_EQ(k.pair.b, 4.5f);
        ASSERT_NE(k.inners, nullptr);
        ASSERT_EQ(k.inners->Length(), 2u);
        ASSERT_NE(k.inners->Data()[0], nullptr); // empty slots were filled with new instances
        EXPECT_EQ(k.inners->Data()[0]->count, 3);
        ASSERT_NE(k.pairs, nullptr);
        ASSERT_EQ(k.pairs->Count(), 1);
        EXPECT_EQ((*k.pairs)[0].a, 1);
        EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(k.target)), other.GetInstanceID());
        ASSERT_NE(k.targets, nullptr);
        // Null for an engine reference stays null, whereas the empty slots of inners and paddings
        // come back filled.
        EXPECT_EQ(k.targets->Data()[0], nullptr);
        EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(k.targets->Data()[1])),
                  other.GetInstanceID());
        EXPECT_EQ(k.v2.y, 2.0f);
        EXPECT_EQ(k.v3.z, 5.0f);
        EXPECT_EQ(k.v4.w, 9.0f);
        EXPECT_EQ(k.rotation.w, 0.75f);
        EXPECT_EQ(k.color.a, 0.4f);
        EXPECT_EQ(k.tint.r, 0x10);
        EXPECT_EQ(k.tint.a, 0x40);
        EXPECT_EQ(k.area.height, 40.0f);
        // The box is stored as centre and half-size, so this is the extent that Fill set and not a
        // corner.
        EXPECT_EQ(k.box.m_Extents.z, 2.0f);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(reinterpret_cast<float*>(&k.matrix)[i], float(i)) << i;
        EXPECT_EQ(k.mask.m_Mask, 0x55);
        EXPECT_EQ(k.cell2.m_Y, -2);
        EXPECT_EQ(k.cell3.m_Z, -5);
        EXPECT_EQ(k.cells.m_Position.m_X, -1);
        EXPECT_EQ(k.cells.m_Size.m_Z, 6);
        EXPECT_EQ(k.grid.m_YMin, -8);
        EXPECT_EQ(k.grid.m_Height, 100);
        EXPECT_EQ(k.tag.id, int32_t(0x89ABCDEF));
        ASSERT_NE(k.steps, nullptr);
        ASSERT_EQ(k.steps->Length(), 2u);
        EXPECT_EQ(k.steps->Data()[1].m_Y, 20);
        ASSERT_NE(OffsetsOf(k.padding), nullptr);
        EXPECT_EQ(k.padding->get_left(), 1);
        EXPECT_EQ(k.padding->get_right(), 2);
        EXPECT_EQ(k.padding->get_top(), 3);
        EXPECT_EQ(k.padding->get_bottom(), -4);
        ASSERT_NE(k.paddings, nullptr);
        ASSERT_EQ(k.paddings->Length(), 2u);
        ASSERT_NE(OffsetsOf(k.paddings->Data()[0]), nullptr);
        EXPECT_EQ(k.paddings->Data()[0]->get_bottom(), 9);
        ASSERT_NE(OffsetsOf(k.paddings->Data()[1]), nullptr); // a null element is stored as zero offsets
        EXPECT_EQ(k.paddings->Data()[1]->get_horizontal(), 0);
        ASSERT_NE(NativeOf<AnimationCurve>(k.curve), nullptr);
        ASSERT_EQ(k.curve->get_length(), 2);
        EXPECT_EQ(k.curve->get_Item(0).m_Value, -1.0f); // the keys were sorted by time
        EXPECT_EQ(k.curve->get_Item(1).m_Time, 1.0f);
        const Gradient* gradient = NativeOf<Gradient>(k.gradient);
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->GetNumColorKeys(), 3);
        EXPECT_EQ(gradient->GetKey(1).b, 0.75f);
        EXPECT_EQ(gradient->GetKey(1).a, 0.125f);
        EXPECT_EQ(gradient->GetColorTime(1), 30000);
        EXPECT_EQ(gradient->GetMode(), kGradientModeFixed);
        EXPECT_EQ(k.kept, 77);
    }
};

// Checks which fields of Kinds get commands and in which order. The order is also the order of the
// data in the stream, so a change here makes existing streams unreadable for the plain reader.
TEST_F(ScriptFieldTests, QueuesSelectSerializedFieldsInDeclarationOrder)
{
    // The capture must exist before the queue is built, since the refused enum is reported while
    // the fields are being collected.
    LogCapture log;
    const std::vector<std::string> names = QueueFieldNames("Kinds", {kStreamedBinaryReadType, 0});
    const std::vector<std::string> expected = {
        "i8",     "u8",       "i16",    "u16",   "i32",  "u32",    "i64",     "u64",     "f32",
        "f64",    "flag",     "letter", "text",  "mood", "tiny",   "numbers", "weights", "names",
        "inner",  "count",    "weight", "label", "pair", "a",      "b",       "inners",  "count",
        "weight", "label",    "pairs",  "a",     "b",    "target", "targets", "v2",      "v3",
        "v4",     "rotation", "color",  "tint",  "area", "box",    "matrix",  "mask",    "onHit"};
    // The event's own run follows "onHit"; the 64-bit enum is refused with its error.
    ASSERT_GE(names.size(), expected.size());
    // Only the front part is compared, as the event's nested commands come after "onHit". The
    // assertion above ends the test when the list is too short, which would otherwise put this
    // iterator past the end.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
    for (const char* refused : {"hidden", "skipped", "s_Shared", "hits", "huge"})
        EXPECT_EQ(std::find(names.begin(), names.end(), refused), names.end()) << refused;
    // Found by search, because its place lies behind the event's commands and outside the list
    // compared above.
    EXPECT_NE(std::find(names.begin(), names.end(), "kept"), names.end());
    EXPECT_TRUE(log.Contains("Unsupported enum type 'Huge' used for field 'huge' in class 'Kinds'"));
}

// With 1 as the signature's second value the queue keeps just what can lead to an object
// reference. Inner holds a number, a weight and a label, so "inner" and "inners" vanish whole,
// while "target" and "targets" remain for remapping.
TEST_F(ScriptFieldTests, ReferencesOnlyQueueKeepsWhatCanReachReferences)
{
    const std::vector<std::string> names = QueueFieldNames("Kinds", {kRemapPPtrType, 1});
    for (const char* kept : {"target", "targets"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    for (const char* dropped : {"i32", "text", "numbers", "inner", "inners", "v3"})
        EXPECT_EQ(std::find(names.begin(), names.end(), dropped), names.end()) << dropped;
    // A class with no reference anywhere gives an empty queue, so remapping has nothing to visit
    // in it.
    EXPECT_TRUE(QueueFieldNames("Record", {kRemapPPtrType, 1}).empty());
}

// The callback commands enclose the fields of their class: the one before serialization comes
// ahead of the first field, the one after deserialization behind the last.
TEST_F(ScriptFieldTests, CallbacksOpenAndCloseTheirClassRun)
{
    EXPECT_EQ(QueueFieldNames("Callbacks", {kStreamedBinaryReadType, 0}),
              (std::vector<std::string>{"<before>", "value", "<after>"}));
}

// A class that contains itself by value would expand forever, so the builder stops at a fixed
// depth. The message lists the chain of fields from level 0, the starting field of Cyclic, up to
// level 8, just beyond the limit of 7.
TEST_F(ScriptFieldTests, CompositionCycleIsCutAtTheDepthLimitWithOneWarning)
{
    LogCapture log;
    bool warned = false;
    CachedSerializationData* cache = BuildSerializationCacheFor(FieldClass("Cyclic"), warned);
    EXPECT_TRUE(warned);
    // One message for the whole build, not one for each place where the cycle is cut.
    EXPECT_EQ(log.CountContaining("Serialization depth limit 7 exceeded at 'FieldScripts::"), 1u);
    EXPECT_TRUE(log.Contains("8: FieldScripts::"));
    EXPECT_TRUE(log.Contains("0: FieldScripts::Cyclic.start"));
    delete cache;
}

TEST_F(ScriptFieldTests, EveryKindSurvivesAWriteAndReadInBothByteOrders)
{
    GameObject* holder = NewGameObject("holder");
    GameObject* other = NewGameObject("other");
    MonoBehaviour* source = AddField(*holder, "Kinds");
    Fill(*InstanceOf<Kinds>(*source), *other);
    // Plain first, then swapped. The read must use the flags of the write, since the image itself
    // does not record its byte order.
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        std::vector<uint8_t> image = WriteImage(*source, flags);
        MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
        // All bytes must be used up. A field that read too few or too many would shift everything
        // behind it.
        EXPECT_EQ(ReadImage(*copy, image, flags), image.size()) << flags;
        ExpectFilled(*InstanceOf<Kinds>(*copy), *other);
        EXPECT_EQ(InstanceOf<Kinds>(*copy)->hidden, 11); // not serialized: keeps its initial value
        EXPECT_EQ(InstanceOf<Kinds>(*copy)->skipped, 5);
    }
}

// Looks at the raw bytes as well as the result, because a writer and a reader that both forgot to
// swap would still agree with each other.
TEST_F(ScriptFieldTests, ByteSwappedValuesAreReadNotLeftAtDefaults)
{
    GameObject* holder = NewGameObject("holder");
    MonoBehaviour* source = AddField(*holder, "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*source);
    kinds->i32 = 0x01020304;
    kinds->tint = {0x10, 0x20, 0x30, 0x40};
    std::vector<uint8_t> big = WriteImage(*source, kSwapEndianess);
    const uint8_t intBytes[] = {0x01, 0x02, 0x03, 0x04};
    const uint8_t colorBytes[] = {0x10, 0x20, 0x30, 0x40};
    // Stored most significant byte first; the colour's bytes in r, g, b, a order.
    EXPECT_NE(std::search(big.begin(), big.end(), intBytes, intBytes + 4), big.end());
    // The colour is four separate bytes and must not be swapped as one 32-bit word, which would
    // store 40 30 20 10.
    EXPECT_NE(std::search(big.begin(), big.end(), colorBytes, colorBytes + 4), big.end());
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
    ReadImage(*copy, big, kSwapEndianess);
    EXPECT_EQ(InstanceOf<Kinds>(*copy)->i32, 0x01020304);
    EXPECT_EQ(InstanceOf<Kinds>(*copy)->tint.g, 0x20);
}

// Writing may change the source object: a null nested object is replaced by a new instance in the
// field itself, while a null array is written as a count of 0 and the field stays null. The reader
// cannot tell null from empty, so the copy gets an empty array and an empty string.
TEST_F(ScriptFieldTests, WritingLeavesNullArraysAndFillsNullNestedObjects)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*source);
    kinds->numbers = nullptr;
    kinds->inner = nullptr;
    kinds->text = nullptr;
    std::vector<uint8_t> image = WriteImage(*source);
    EXPECT_EQ(kinds->numbers, nullptr);
    EXPECT_NE(kinds->inner, nullptr);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
    ReadImage(*copy, image);
    ASSERT_NE(InstanceOf<Kinds>(*copy)->numbers, nullptr); // a count of 0 reads as an empty array
    EXPECT_EQ(InstanceOf<Kinds>(*copy)->numbers->Length(), 0u);
    EXPECT_STREQ(corvid::ToUTF8(InstanceOf<Kinds>(*copy)->text).c_str(), "");
}

// Arrays and lists that fit are filled in place, so references that scripts hold to them remain
// valid and no new memory is needed.
TEST_F(ScriptFieldTests, ReadingReusesArraysOfTheSameLengthAndListCapacity)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Kinds");
    Fill(*InstanceOf<Kinds>(*source), *NewGameObject("other"));
    std::vector<uint8_t> image = WriteImage(*source);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
    Kinds* target = InstanceOf<Kinds>(*copy);
    // Same length as the array Fill makes, so the reader has no reason to replace it.
    target->numbers = corvid::NewArray<int32_t>(3);
    corvid::ArrayOf<int32_t>* same = target->numbers;
    // Room for 8 with 2 elements in use, the number that is stored. A list rebuilt for the data
    // would lose the capacity of 8 or the backing array, and both are checked below.
    target->weights = corvid::List<float>::New(8);
    target->weights->Add(0.0f);
    target->weights->Add(0.0f);
    auto* backing = target->weights->m_Items;
    ReadImage(*copy, image);
    EXPECT_EQ(target->numbers, same);
    EXPECT_EQ(target->weights->m_Items, backing);
    EXPECT_EQ(target->weights->Capacity(), 8);
    // Another length replaces the array.
    InstanceOf<Kinds>(*source)->numbers = corvid::NewArray<int32_t>(5);
    // The stored length is now 5 while the target still holds 3 elements. An array cannot grow, so
    // the field must receive a new one.
    image = WriteImage(*source);
    ReadImage(*copy, image);
    EXPECT_NE(target->numbers, same);
    EXPECT_EQ(target->numbers->Length(), 5u);
}

// Alters an element count inside an otherwise correct image and expects the reader to compare it
// with the bytes that are left before it makes the array.
TEST_F(ScriptFieldTests, DamagedCountsAreRefusedBeforeAnythingIsAllocated)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Record");
    Record* record = InstanceOf<Record>(*source);
    record->samples = corvid::NewArray<float>(1);
    record->title = corvid::NewString("ok");
    std::vector<uint8_t> image = WriteImage(*source);
    // The samples count is the last 4 bytes before the one sample.
    const size_t countAt = image.size() - 8;
    uint32_t count = 0;
    std::memcpy(&count, &image[countAt], 4);
    // Confirms that the offset really points at the count. If Record gained a serialized field
    // behind samples, this would fail here and not mislead the checks below.
    ASSERT_EQ(count, 1u);
    // At 4 bytes a float this count asks for 8589934528 bytes, while only 4 are left in the image.
    count = 0x7FFFFFF0u;
    std::memcpy(&image[countAt], &count, 4);
    LogCapture log;
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Record");
    ReadImage(*copy, image);
    EXPECT_TRUE(log.Contains("does not fit in the rest of the record"));
    ASSERT_NE(InstanceOf<Record>(*copy)->samples, nullptr);
    // The refused array becomes empty, not null, and the title stored ahead of it has been read as
    // usual.
    EXPECT_EQ(InstanceOf<Record>(*copy)->samples->Length(), 0u);
    EXPECT_STREQ(corvid::ToUTF8(InstanceOf<Record>(*copy)->title).c_str(), "ok");
}

// The type names, sizes and flags of the tree are what a stored file describes itself with, and
// what the tolerant reader matches against. A changed name or size here affects how existing data
// is read.
TEST_F(ScriptFieldTests, TypeTreeDescribesEveryFieldKind)
{
    // Marks a size that is not compared. It cannot be -1, because that is the real value for nodes
    // of variable size.
    constexpr int32_t kAnySize = -2;
    MonoBehaviour* behaviour = AddField(*NewGameObject("holder"), "Kinds");
    // Set to null so that the last check can show that generating a tree fills nested objects, as
    // writing does.
    InstanceOf<Kinds>(*behaviour)->inner = nullptr;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*behaviour, tree, kNoTransferInstructionFlags);
    // The sizes are sums of the stored parts: "pair" is an integer and a float, 8 bytes, and
    // "cells" two triples of 4-byte integers, 24 bytes. setFlags names bits that must be present,
    // and further bits on the node are accepted.
    struct Case
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t setFlags;
    } cases[] = {
        {"i32", "int", 4, 0},
        {"flag", "UInt8", 1, 0x100 | kTypeTreeAlignBytesFlag},
        {"letter", "UInt16", 2, 0x2000000 | kTypeTreeAlignBytesFlag},
        {"i64", "SInt64", 8, 0},
        {"u32", "unsigned int", 4, 0},
        {"f64", "double", 8, 0},
        {"text", "string", -1, 0},
        {"mood", "int", 4, 0},
        {"tiny", "UInt8", 1, kTypeTreeAlignBytesFlag},
        {"v3", "Vector3f", 12, 0x200000},
        {"rotation", "Quaternionf", 16, 0x200000},
        {"color", "ColorRGBA", 16, 0x200000},
        {"tint", "ColorRGBA", 4, 0},
        {"area", "Rectf", 16, 0},
        {"box", "AABB", 24, 0},
        {"matrix", "Matrix4x4f", 64, 0},
        {"mask", "BitField", 4, 0},
        {"target", "PPtr<$GameObject>", 12, 0},
        {"numbers", "vector", -1, 0},
        {"inner", "Inner", -1, 0},
        {"pair", "Pair", 8, 0},
        {"inners", "Inner", -1, 0},
        {"onHit", "OrreryEvent", -1, 0},
        {"cell2", "int2_storage", 8, 0x200000},
        {"cell3", "int3_storage", 12, 0x200000},
        {"cells", "BoundsInt", 24, 0},
        {"grid", "RectInt", 16, 0},
        {"tag", "string", -1, 0}, // its "id" is aligned
        {"steps", "vector", -1, 0},
        {"padding", "RectOffset", 16, 0},
        {"paddings", "vector", -1, 0},
        {"curve", "AnimationCurve", -1, 0},
        {"gradient", "Gradient", kAnySize, 0},
    };
    for (const Case& c : cases)
    {
        TypeTreeIterator found;
        // Looks at the root's direct children only, so equally named fields inside nested classes
        // such as Inner cannot be picked by mistake.
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            if (it.Name() == c.name)
                found = it;
        ASSERT_FALSE(found.IsNull()) << c.name;
        EXPECT_EQ(found.Type(), c.type) << c.name;
        if (c.size != kAnySize)
        {
            EXPECT_EQ(found.GetNode()->m_ByteSize, c.size) << c.name;
        }
        // The mask limits the comparison to the expected bits. With 0 in the table the check holds
        // for whatever flags the node has.
        EXPECT_EQ(found.GetNode()->m_MetaFlag & c.setFlags, c.setFlags) << c.name;
    }
    // Generating filled the null nested field.
    EXPECT_NE(InstanceOf<Kinds>(*behaviour)->inner, nullptr);
}

TEST_F(ScriptFieldTests, GeneratedTreeOfTheClassMatchesTheTreeStoredForAnyInstance)
{
    // The writer stores the tree of a configured instance; the loader generates one for the class.
    MonoBehaviour* configured = AddField(*NewGameObject("configured"), "Kinds");
    Fill(*InstanceOf<Kinds>(*configured), *NewGameObject("other"));
    // Fill leaves the event null, so it is set here to make the configured instance differ from
    // the fresh one in this field too.
    InstanceOf<Kinds>(*configured)->onHit = OrreryEvent::New();
    TypeTree stored(kMemTypeTree);
    GenerateTypeTree(*configured, stored, kNoTransferInstructionFlags);
    MonoBehaviour* fresh = AddField(*NewGameObject("fresh"), "Kinds");
    TypeTree generated(kMemTypeTree);
    GenerateTypeTree(*fresh, generated, kNoTransferInstructionFlags);
    // The trees must match although one instance is full of data and the other has its initial
    // state. A tree that depended on null fields or array lengths would send unchanged data
    // through the slower converting reader.
    EXPECT_TRUE(IsStreamedBinaryCompatible(stored.Root(), generated.Root()));
    // Two nearly empty trees would match as well, so the size shows that the comparison covered
    // the full class.
    EXPECT_GT(generated.GetNodes().size(), 100u);
}

// Writes an instance of Kinds and reads it into Evolved, matching fields through the stored tree.
// That covers a field found by its former name, one whose type has grown, one unchanged and one
// the data does not contain.
TEST_F(ScriptFieldTests, TolerantReadConvertsRenamedWidenedAndMissingFields)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*source);
    kinds->i32 = 1234;
    kinds->i16 = -7;
    kinds->f32 = 2.5f;
    // The conversion from a 16-bit to a 64-bit integer depends on these converters, so they are
    // set up before the tolerant read.
    SafeBinaryRead::InitializeStdConverters();
    TypeTree stored(kMemTypeTree);
    // Tree and image come from the same instance with the same flags, so the tree describes
    // exactly these bytes.
    GenerateTypeTree(*source, stored, kNoTransferInstructionFlags);
    std::vector<uint8_t> image = WriteImage(*source);
    MonoBehaviour* evolved = AddField(*NewGameObject("evolved"), "Evolved");
    ReadTolerant(*evolved, stored, image);
    Evolved* e = InstanceOf<Evolved>(*evolved);
    EXPECT_EQ(e->renamed, 1234); // read under its former name
    EXPECT_EQ(e->i16, -7);       // "SInt16" converted to a 64-bit integer
    EXPECT_EQ(e->f32, 2.5f);
    EXPECT_EQ(e->added, 42); // a new field keeps its initial value
}

// Writing runs the "before" callback on the source and reading runs the "after" callback on the
// target, each once and neither on the other side.
TEST_F(ScriptFieldTests, CallbacksRunOnWriteAndReadUnlessSuppressed)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Callbacks");
    Callbacks* callbacks = InstanceOf<Callbacks>(*source);
    std::vector<uint8_t> image = WriteImage(*source);
    EXPECT_EQ(callbacks->before, 1);
    EXPECT_EQ(callbacks->after, 0);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Callbacks");
    ReadImage(*copy, image);
    EXPECT_EQ(InstanceOf<Callbacks>(*copy)->after, 1);
    EXPECT_EQ(InstanceOf<Callbacks>(*copy)->before, 0);
    // The same image read with bit 0x80 set: the fields are transferred but the callback is left
    // out, so the counter stays at 1 and does not reach 2.
    ReadImage(*copy, image, 0x80);
    EXPECT_EQ(InstanceOf<Callbacks>(*copy)->after, 1);
}

// Replaces a single instance ID and returns any other unchanged, so the remapping tests can tell
// the rewritten reference from those that should stay. The second argument plays no part.
class MapTo : public GenerateIDFunctor
{
public:
    MapTo(int from, int to) : m_From(from), m_To(to) {}
    int GenerateInstanceID(int id, uint32_t) override { return id == m_From ? m_To : id; }
    int m_From, m_To;
};

// Fill points the references at a, and the functor turns a into b. The transfer works on the live
// instance, with no image in between.
TEST_F(ScriptFieldTests, RemappingRewritesReferencesInPlace)
{
    GameObject* a = NewGameObject("a");
    GameObject* b = NewGameObject("b");
    MonoBehaviour* behaviour = AddField(*NewGameObject("holder"), "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*behaviour);
    Fill(*kinds, *a);
    corvid::ArrayOf<OrreryEngine::Object*>* array = kinds->targets;
    // A local object passed to the transfer by address, so it has to outlive the remapping below.
    MapTo functor(a->GetInstanceID(), b->GetInstanceID());
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    behaviour->VirtualRedirectTransfer(remap);
    EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(kinds->target)), b->GetInstanceID());
    // The array object is the same as before. Its elements were rewritten and the array was not
    // replaced, so other holders of it see the new references.
    EXPECT_EQ(kinds->targets, array);
    EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(array->Data()[1])), b->GetInstanceID());
}

TEST_F(ScriptFieldTests, InstantiatePointsReferencesAtTheCopies)
{
    GameObject* prefab = NewGameObject("prefab");
    // Bound through a script asset, as loaded behaviours are: the copy binds from "m_Script".
    MonoScript* script = Object::Produce<MonoScript>();
    script->Init("Kinds", "FieldScripts", "FieldScripts.dll", 0);
    script->AwakeFromLoad(kDidLoadFromDisk);
    m_Made.push_back(script->GetInstanceID());
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    // Here the class comes from the script asset, and it has to be set before AwakeFromLoad, which
    // is expected to create the instance.
    behaviour->SetScript(PPtr<MonoScript>(script));
    prefab->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_TRUE(behaviour->IsInstanceAlive());
    Kinds* kinds = InstanceOf<Kinds>(*behaviour);
    // The prefab is passed as the target of its own references, so each of them should name the
    // copy after cloning.
    Fill(*kinds, *prefab);
    Object* clone = CloneObject(*prefab);
    ASSERT_NE(clone, nullptr);
    m_Made.push_back(clone->GetInstanceID());
    GameObject* copy = dynamic_pptr_cast<GameObject*>(clone);
    ASSERT_NE(copy, nullptr);
    MonoBehaviour* copied = nullptr;
    // A game object may hold components of other kinds, so the list is searched by type. The
    // prefab was given a single MonoBehaviour, which makes the one found the copy in question.
    for (int i = 0; i < copy->GetComponentCount(); ++i)
        if (MonoBehaviour* candidate = dynamic_pptr_cast<MonoBehaviour*>(copy->GetComponentPtrAtIndex(i)))
            copied = candidate;
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->IsInstanceAlive());
    Kinds* k = InstanceOf<Kinds>(*copied);
    EXPECT_NE(k, kinds);
    EXPECT_EQ(k->i32, kinds->i32);
    EXPECT_STREQ(corvid::ToUTF8(k->text).c_str(), "hello, field");
    EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(k->target)), copy->GetInstanceID());
    // Curves, gradients and offsets are copied into records of the copy's own.
    ASSERT_NE(NativeOf<AnimationCurve>(k->curve), nullptr);
    EXPECT_NE(NativeOf<AnimationCurve>(k->curve), NativeOf<AnimationCurve>(kinds->curve));
    ASSERT_EQ(k->curve->get_length(), 2);
    EXPECT_EQ(k->curve->Evaluate(0.5f), kinds->curve->Evaluate(0.5f));
    // Changing the copy's first key and finding the source's still at -1 shows that the curves
    // share no storage, which equal values alone would not prove.
    NativeOf<AnimationCurve>(k->curve)->GetKey(0).value = 100.0f;
    EXPECT_EQ(kinds->curve->get_Item(0).m_Value, -1.0f);
    ASSERT_NE(NativeOf<Gradient>(k->gradient), nullptr);
    EXPECT_NE(NativeOf<Gradient>(k->gradient), NativeOf<Gradient>(kinds->gradient));
    EXPECT_EQ(NativeOf<Gradient>(k->gradient)->GetKey(1).g, 0.5f);
    ASSERT_NE(OffsetsOf(k->padding), nullptr);
    // Two pointers to one record would let a change of the copy's padding alter the prefab, so
    // they must differ.
    EXPECT_NE(OffsetsOf(k->padding), OffsetsOf(kinds->padding));
    EXPECT_EQ(k->padding->get_bottom(), -4);
}

// A behaviour bound with SetClass has no script reference for the copy to bind from. The clone has
// to take over the class itself, or it would have neither an instance nor fields.
TEST_F(ScriptFieldTests, InstantiateOfABehaviourBoundByClassAloneKeepsItsClassAndFields)
{
    GameObject* prefab = NewGameObject("prefab");
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(FieldClass("Kinds"));
    prefab->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_TRUE(behaviour->IsInstanceAlive());
    Fill(*InstanceOf<Kinds>(*behaviour), *prefab);
    Object* clone = CloneObject(*prefab);
    ASSERT_NE(clone, nullptr);
    m_Made.push_back(clone->GetInstanceID());
    GameObject* copy = dynamic_pptr_cast<GameObject*>(clone);
    MonoBehaviour* copied = nullptr;
    // The test on copy covers a failed clone or cast: the loop is skipped and the assertion below
    // reports the missing behaviour.
    for (int i = 0; copy && i < copy->GetComponentCount(); ++i)
        if (MonoBehaviour* candidate = dynamic_pptr_cast<MonoBehaviour*>(copy->GetComponentPtrAtIndex(i)))
            copied = candidate;
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetClass(), behaviour->GetClass()) << "no script asset names the class";
    ASSERT_TRUE(copied->IsInstanceAlive());
    Kinds* k = InstanceOf<Kinds>(*copied);
    EXPECT_EQ(k->i32, InstanceOf<Kinds>(*behaviour)->i32);
    EXPECT_STREQ(corvid::ToUTF8(k->text).c_str(), "hello, field");
    // The reference to the prefab follows the clone in this case too, so remapping does not depend
    // on a script asset.
    EXPECT_EQ(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(k->target)), copy->GetInstanceID());
}

// With no difference between the stored and the current layout, the tolerant reader must give the
// same result as the plain one for every kind that ExpectFilled checks, including the references
// and native-backed types.
TEST_F(ScriptFieldTests, TolerantReadOfTheSameLayoutReadsEveryKind)
{
    SafeBinaryRead::InitializeStdConverters();
    GameObject* other = NewGameObject("other");
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Kinds");
    Fill(*InstanceOf<Kinds>(*source), *other);
    TypeTree stored(kMemTypeTree);
    GenerateTypeTree(*source, stored, kNoTransferInstructionFlags);
    std::vector<uint8_t> image = WriteImage(*source);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
    ReadTolerant(*copy, stored, image);
    ExpectFilled(*InstanceOf<Kinds>(*copy), *other);
}

TEST_F(ScriptFieldTests, MismatchMessageNamesTheScriptWhenItIsLoaded)
{
    MonoBehaviour* behaviour = AddField(*NewGameObject("holder"), "Kinds");
    // AddField sets just the class, so there is no script reference to take a name from and the
    // general text is returned.
    EXPECT_EQ(DescribeScriptOfBehaviourForError(*behaviour), core::string("script unknown or not yet loaded"));
    MonoScript* script = Object::Produce<MonoScript>();
    script->Init("Kinds", "FieldScripts", "FieldScripts.dll", 0);
    m_Made.push_back(script->GetInstanceID());
    // The script has only been initialised, without AwakeFromLoad, and that is enough for the
    // message, which joins namespace and class name.
    behaviour->SetScriptReferenceForBuild(PPtr<MonoScript>(script));
    EXPECT_EQ(DescribeScriptOfBehaviourForError(*behaviour), core::string("probably FieldScripts.Kinds?"));
}

// Events.

const corvid::Method* KindsMethod(const char* name)
{
    // The -1 accepts any number of parameters, so the same helper finds both Hit, which takes
    // none, and HitBy, which takes a float.
    return reinterpret_cast<const corvid::Method*>(
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Kinds>::Get()), name, -1));
}

// Follows the hit counters of two targets through one event: first is called by a stored listener,
// second by listeners added at run time.
TEST_F(ScriptFieldTests, PersistentListenersRunFirstThenRuntimeOnesInOrder)
{
    Kinds* first = InstanceOf<Kinds>(*AddField(*NewGameObject("first"), "Kinds"));
    Kinds* second = InstanceOf<Kinds>(*AddField(*NewGameObject("second"), "Kinds"));
    OrreryEvent* event = OrreryEvent::New();
    PersistentCall* call = static_cast<PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
    // corvid_object_new just allocates, so the constructor is run by hand before the fields are
    // filled.
    call->Construct();
    call->m_Target = first;
    call->m_MethodName = corvid::NewString("Hit");
    call->m_Mode = OrreryEngine::Events::PersistentListenerMode::Void;
    event->m_PersistentCalls->m_Calls->Add(call);
    event->AddListener(corvid::Delegate::Create<OrreryAction>(second, KindsMethod("Hit")));
    event->AddListener(corvid::Delegate::Create<OrreryAction>(second, KindsMethod("Hit")));
    event->Invoke();
    EXPECT_EQ(first->hits, 1);
    EXPECT_EQ(second->hits, 2); // the same delegate added twice runs twice
    // Removal goes by target and method and takes out both entries added above: second stays at 2
    // in the next pass, while first, called by the persistent listener, goes on to 2.
    event->RemoveListener(second, OrreryEngine::Events::MethodInfo::For(KindsMethod("Hit")));
    event->Invoke();
    EXPECT_EQ(first->hits, 2);
    EXPECT_EQ(second->hits, 2);
    // State 0 is never called; deserializing rebuilds the persistent calls on the next invocation.
    call->m_CallState = OrreryEngine::Events::OrreryEventCallState::Off;
    event->OnAfterDeserialize();
    event->Invoke();
    EXPECT_EQ(first->hits, 2);
}

// The two listeners receive different values from one invocation: the persistent one its stored
// 0.25, the runtime one the 0.75 passed to Invoke. A mix-up of the two paths would show as swapped
// amounts.
TEST_F(ScriptFieldTests, FloatEventGivesCachedAndPassedArguments)
{
    Kinds* stored = InstanceOf<Kinds>(*AddField(*NewGameObject("stored"), "Kinds"));
    Kinds* passed = InstanceOf<Kinds>(*AddField(*NewGameObject("passed"), "Kinds"));
    auto* event = OrreryEngine::Events::FloatEvent::New();
    PersistentCall* call = static_cast<PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
    call->Construct();
    call->m_Target = stored;
    call->m_MethodName = corvid::NewString("HitBy");
    call->m_Mode = OrreryEngine::Events::PersistentListenerMode::Float;
    call->m_Arguments->m_FloatArgument = 0.25f;
    event->m_PersistentCalls->m_Calls->Add(call);
    event->AddListener(
        corvid::Delegate::Create<OrreryEngine::Events::OrreryAction1<float>>(passed, KindsMethod("HitBy")));
    event->Invoke(0.75f);
    EXPECT_EQ(stored->lastAmount, 0.25f);
    EXPECT_EQ(passed->lastAmount, 0.75f);
}

// Destroying the game object ends the native behaviour, while the managed instance can still be
// read, so its counter shows that no call arrived. The entry stays in the runtime list: a dead
// target is passed over during the invocation and not removed.
TEST_F(ScriptFieldTests, ListenerOnADestroyedTargetIsSkippedAndKept)
{
    GameObject* gone = NewGameObject("gone");
    MonoBehaviour* behaviour = AddField(*gone, "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*behaviour);
    OrreryEvent* event = OrreryEvent::New();
    event->AddListener(corvid::Delegate::Create<OrreryAction>(kinds, KindsMethod("Hit")));
    DestroyObjectHighLevel(gone);
    event->Invoke();
    EXPECT_EQ(kinds->hits, 0);
    EXPECT_EQ(event->m_Calls->m_RuntimeCalls->Count(), 1);
}

TEST_F(ScriptFieldTests, SerializedEventKeepsItsPersistentListener)
{
    GameObject* holder = NewGameObject("holder");
    MonoBehaviour* source = AddField(*holder, "Kinds");
    Kinds* kinds = InstanceOf<Kinds>(*source);
    kinds->onHit = OrreryEvent::New();
    PersistentCall* call = static_cast<PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
    call->Construct();
    call->m_Target = kinds;
    call->m_MethodName = corvid::NewString("HitBy");
    call->m_Mode = OrreryEngine::Events::PersistentListenerMode::Float;
    call->m_Arguments->m_FloatArgument = 0.5f;
    kinds->onHit->m_PersistentCalls->m_Calls->Add(call);
    std::vector<uint8_t> image = WriteImage(*source);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Kinds");
    // A plain read does no remapping, so the listener's target in the copy still carries the
    // instance ID of the source. Cloning differs from this: it redirects references to the copied
    // object.
    ReadImage(*copy, image);
    Kinds* k = InstanceOf<Kinds>(*copy);
    ASSERT_NE(k->onHit, nullptr);
    k->onHit->Invoke();
    EXPECT_EQ(kinds->lastAmount, 0.5f); // the stored target is the source's instance
}
// Like KindsMethod, but for the listeners of Changer, again without regard to the number of
// parameters.
const corvid::Method* ChangerMethod(const char* name)
{
    return reinterpret_cast<const corvid::Method*>(
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Changer>::Get()), name, -1));
}

// An invocation works through the listeners that were present when it began. Listeners may
// therefore add or remove others, themselves included, without disturbing the pass in progress.
TEST_F(ScriptFieldTests, ListenersChangedDuringAnInvocationTakeEffectOnTheNextPass)
{
    Changer* changer = InstanceOf<Changer>(*AddField(*NewGameObject("changer"), "Changer"));
    Kinds* victim = InstanceOf<Kinds>(*AddField(*NewGameObject("victim"), "Kinds"));
    OrreryEvent* event = OrreryEvent::New();
    // The Changer listeners act on the event and the target set here, so both are assigned before
    // the first invocation.
    changer->changed = event;
    changer->victim = victim;
    // The order matters: the remover is registered ahead of the victim, so the removal happens
    // before the victim's turn in the same pass. The other way round, the first count would prove
    // nothing.
    event->AddListener(corvid::Delegate::Create<OrreryAction>(changer, ChangerMethod("RemoveVictim")));
    event->AddListener(corvid::Delegate::Create<OrreryAction>(victim, KindsMethod("Hit")));
    event->Invoke();
    EXPECT_EQ(victim->hits, 1); // removed by an earlier listener, still called in that pass
    event->Invoke();
    EXPECT_EQ(victim->hits, 1); // and not in the next
    OrreryEvent* adding = OrreryEvent::New();
    changer->changed = adding;
    adding->AddListener(corvid::Delegate::Create<OrreryAction>(changer, ChangerMethod("AddVictim")));
    adding->Invoke();
    EXPECT_EQ(victim->hits, 1); // added during the pass: not called in it
    // AddVictim runs again in this pass and adds a second entry, which also has to wait. Only the
    // entry from the pass before is called, so the total is 2 and not 3.
    adding->Invoke();
    EXPECT_EQ(victim->hits, 2);
}

// The typed call checks the number of arguments first and their types against its parameter. A
// wrong count or type raises an exception before the listener is entered.
TEST_F(ScriptFieldTests, TypedCallsCheckTheirArguments)
{
    Changer* changer = InstanceOf<Changer>(*AddField(*NewGameObject("changer"), "Changer"));
    // The call expects exactly one boxed 32-bit integer, the parameter type of TakeInt.
    auto* call = OrreryEngine::Events::InvokableCall1<int32_t>::New(
        changer, OrreryEngine::Events::MethodInfo::For(ChangerMethod("TakeInt")));
    struct Case
    {
        int length;
        bool wrongType;
        const char* raises;
    } cases[] = {{2, false, "ArgumentException"}, {1, true, "ArgumentException"}, {1, false, nullptr}};
    for (const Case& c : cases)
    {
        corvid::ArrayOf<corvid::Object*>* args = corvid::NewArray<corvid::Object*>(uintptr_t(c.length));
        for (int i = 0; i < c.length; ++i)
            args->Data()[i] =
                c.wrongType ? static_cast<corvid::Object*>(corvid::NewString("x")) : corvid::Box(int32_t(5));
        // Stays empty when nothing is raised, which is what the case without an expected exception
        // compares with.
        std::string raised;
        try
        {
            call->Invoke(args);
        }
        catch (const corvid::ManagedException& e)
        {
            raised = e.Get() ? e.Get()->klass->name : "?";
        }
        EXPECT_EQ(raised, c.raises ? c.raises : "") << c.length << c.wrongType;
    }
    // Of the three cases only the last one reached the listener, with the argument 5. A refused
    // call that still went through would have changed the sum.
    EXPECT_EQ(changer->calls, 5);
    // A null element of a reference parameter reaches the listener as null.
    auto* objectCall = OrreryEngine::Events::InvokableCall1<corvid::Object*>::New(
        changer, OrreryEngine::Events::MethodInfo::For(ChangerMethod("TakeObject")));
    // A new array of references starts with null, so this passes one null argument. TakeObject
    // accepts it and adds 100 to the 5 from before.
    objectCall->Invoke(corvid::NewArray<corvid::Object*>(1));
    EXPECT_EQ(changer->calls, 105);
}

// The first part only looks methods up: the listener's mode gives the parameter type to search
// for, and a method of the right name with another signature is not found. The second part invokes
// a listener whose type differs from that of its event.
TEST_F(ScriptFieldTests, PersistentListenerModesFindTheirMethods)
{
    Changer* changer = InstanceOf<Changer>(*AddField(*NewGameObject("changer"), "Changer"));
    using OrreryEngine::Events::PersistentListenerMode;
    struct Case
    {
        const char* method;
        PersistentListenerMode mode;
        bool found;
    } cases[] = {
        {"TakeInt", PersistentListenerMode::Int, true},
        {"TakeInt", PersistentListenerMode::Float, false},  // the parameter's type differs
        {"TakeObject", PersistentListenerMode::Int, false}, // a primitive against a non-primitive
        {"TakeObject", PersistentListenerMode::Object, true},
        {"AddVictim", PersistentListenerMode::Void, true},
        {"Missing", PersistentListenerMode::Void, false},
    };
    auto* event = OrreryEngine::Events::FloatEvent::New();
    for (const Case& c : cases)
    {
        auto* call = static_cast<PersistentCall*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
        call->Construct();
        call->m_Target = changer;
        call->m_MethodName = corvid::NewString(c.method);
        call->m_Mode = c.mode;
        // The calls in this loop are not added to the event, so nothing runs and the changer's
        // counter is still 0 for the part below.
        EXPECT_EQ(event->FindMethod(call) != nullptr, c.found) << c.method << int(c.mode);
    }
    // A float event with an integer listener: a cached call through the argument array.
    auto* call = static_cast<PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
    call->Construct();
    call->m_Target = changer;
    call->m_MethodName = corvid::NewString("TakeInt");
    call->m_Mode = PersistentListenerMode::Int;
    call->m_Arguments->m_IntArgument = 3;
    event->m_PersistentCalls->m_Calls->Add(call);
    // The event passes 0.75, but the listener's mode is Int, so TakeInt receives the stored 3.
    event->Invoke(0.75f);
    EXPECT_EQ(changer->calls, 3);
}
TEST_F(ScriptFieldTests, TwoArgumentAndColourEventsCallTheirListeners)
{
    Changer* changer = InstanceOf<Changer>(*AddField(*NewGameObject("changer"), "Changer"));
    auto* event = OrreryEngine::Events::OrreryEventN<2>::New();
    auto* call = static_cast<PersistentCall*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<PersistentCall>::Get())));
    call->Construct();
    call->m_Target = changer;
    call->m_MethodName = corvid::NewString("TakeTwo");
    // In this mode the listener takes the arguments of the event and no stored value, so its
    // signature has to fit the event's two parameters.
    call->m_Mode = OrreryEngine::Events::PersistentListenerMode::EventDefined;
    OrreryEngine::Events::BaseInvokableCall* runtime = call->GetRuntimeCall(event);
    ASSERT_NE(runtime, nullptr); // the event's own two reference arguments
    corvid::ArrayOf<corvid::Object*>* two = corvid::NewArray<corvid::Object*>(2);
    // Element 1 remains null, which is allowed for a reference parameter. The call goes through
    // and adds 10.
    two->Data()[0] = changer;
    runtime->Invoke(two);
    EXPECT_EQ(changer->calls, 10);
    bool raised = false;
    try
    {
        // One argument for a method with two must raise an exception and not read past the end of
        // the array.
        runtime->Invoke(corvid::NewArray<corvid::Object*>(1));
    }
    catch (const corvid::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
    auto* colours = OrreryEngine::Events::OrreryEvent1<OrreryEngine::Color>::New();
    colours->AddListener(corvid::Delegate::Create<OrreryEngine::Events::OrreryAction1<OrreryEngine::Color>>(
        changer, ChangerMethod("TakeColor")));
    // A value type of four floats is handed over by a typed delegate. The listener adds 5 to the
    // 10 from above.
    colours->Invoke(OrreryEngine::Color{0, 0.5f, 0, 1});
    EXPECT_EQ(changer->calls, 15);
}
AnimationCurve* NativeCurve(OrreryEngine::AnimationCurve* wrapper)
{
    return NativeOf<AnimationCurve>(wrapper);
}

// A curve field is written from the native record behind its wrapper. The source has one filled
// curve and one null array, so both cases are seen on writing and again on reading.
TEST_F(ScriptFieldTests, CurvesTravelAsTheirNativeValues)
{
    MonoBehaviour* source = AddField(*NewGameObject("holder"), "Curved");
    Curved* curved = InstanceOf<Curved>(*source);
    curved->curve = static_cast<OrreryEngine::AnimationCurve*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<OrreryEngine::AnimationCurve>::Get())));
    // Runs the constructor, which attaches the native curve: the allocation above does not, and
    // the AddKey calls below would otherwise have nothing to work on.
    corvid_runtime_object_init(curved->curve);
    ASSERT_NE(NativeCurve(curved->curve), nullptr);
    NativeCurve(curved->curve)->AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    NativeCurve(curved->curve)->AddKey(KeyframeTpl<float>(1.0f, 2.0f));
    std::vector<uint8_t> image = WriteImage(*source);
    EXPECT_EQ(curved->curves, nullptr); // writing leaves a null array null
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Curved");
    ReadImage(*copy, image);
    Curved* read = InstanceOf<Curved>(*copy);
    ASSERT_NE(read->curve, nullptr); // a null field receives a new curve filled from the stream
    ASSERT_NE(NativeCurve(read->curve), nullptr);
    ASSERT_EQ(NativeCurve(read->curve)->GetKeyCount(), 2);
    EXPECT_EQ(NativeCurve(read->curve)->GetKey(1).value, 2.0f);
    ASSERT_NE(read->curves, nullptr);
    // The null array was stored as a count of 0 and is read back as an empty array, like the
    // arrays of plain values.
    EXPECT_EQ(read->curves->Length(), 0u);
}

// The GUI module as a test publishes it: its style class is FieldScripts.TestStyle.
class TestGUIModule : public IIMGUI
{
public:
    // The lookup goes by name each time and keeps no class pointer between calls.
    ScriptingClass* GetGUIStyleScriptingClass() override
    {
        return scripting_class_from_fullname("FieldScripts.dll", "FieldScripts", "TestStyle");
    }
};

// Publishes the module and remakes the tables while it lives; the style row
// exists only in tables made while the module is there.
class PublishedGUIModule
{
public:
    PublishedGUIModule()
    {
        // The module is published before the tables are remade, because the style row is added
        // only if the module can be found at that moment.
        SetIIMGUI(&m_Module);
        RemakeTables();
    }
    ~PublishedGUIModule()
    {
        // The module is withdrawn first and the tables remade after it, so that no row for styles
        // is left. This also happens before m_Module, to which the published pointer leads, is
        // destroyed.
        SetIIMGUI(nullptr);
        RemakeTables();
    }

private:
    static void RemakeTables()
    {
        // The old rows are cleared first, so the tables contain only what fits the current state
        // of the module.
        ClearTransferFunctionScriptingTraitsCache();
        AddCommonTransferFunctionsToScriptingTraitsCache();
    }
    TestGUIModule m_Module;
};

TestStyle* NewStyle(const char* name)
{
    auto* style =
        static_cast<TestStyle*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestStyle>::Get())));
    // The constructor gives the wrapper its native style, which the next line dereferences without
    // a check.
    corvid_runtime_object_init(style);
    NativeOf<GUIStyle>(style)->m_Name = name;
    return style;
}

// The same class gives different queues depending on the tables: without the module the style
// fields are left out without disturbing their neighbours. The inner block sets how long the
// module is published, and the last check shows that the tables return to their former state.
TEST_F(ScriptFieldTests, StyleFieldsAreSerializedOnlyWithTheGUIModule)
{
    const std::vector<std::string> without{"before", "after"};
    EXPECT_EQ(QueueFieldNames("Styled", {kStreamedBinaryReadType, 0}), without);
    {
        PublishedGUIModule gui;
        EXPECT_EQ(QueueFieldNames("Styled", {kStreamedBinaryReadType, 0}),
                  (std::vector<std::string>{"before", "style", "styles", "after"}));
        // The style is the one row holding references: remapping visits it.
        EXPECT_EQ(QueueFieldNames("Styled", {kRemapPPtrType, 1}), (std::vector<std::string>{"style", "styles"}));
    }
    EXPECT_EQ(QueueFieldNames("Styled", {kStreamedBinaryReadType, 0}), without);
}

// Publishes the GUI module for the length of a test and prepares one Styled behaviour with a
// filled style, an array holding a null element, and plain fields before and behind them.
class ScriptFieldStyleTests : public ScriptFieldTests
{
protected:
    void SetUp() override
    {
        ScriptFieldTests::SetUp();
        // Has to come before the Styled behaviour is made, since its style fields are serialized
        // only while the tables contain the style row.
        m_GUI.reset(new PublishedGUIModule());
        m_Texture = NewGameObject("texture"); // stands in for the referenced texture and font
        m_Source = AddField(*NewGameObject("holder"), "Styled");
        Styled* styled = InstanceOf<Styled>(*m_Source);
        styled->style = NewStyle("Button");
        GUIStyle& native = *NativeOf<GUIStyle>(styled->style);
        // Only the instance ID counts in these tests: the reference is stored, read and remapped
        // but not loaded as a texture, so a plain game object will do.
        native.m_Hover.m_Background.SetInstanceID(m_Texture->GetInstanceID());
        native.m_OnFocused.m_TextColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
        native.m_Padding.left = 6;
        native.m_Overflow.bottom = -2;
        native.m_Font.SetInstanceID(m_Texture->GetInstanceID());
        native.m_FontSize = 14;
        native.m_WordWrap = true;
        native.m_RichText = false;
        native.m_ImagePosition = 2;
        native.m_ContentOffset = Vector2f(1.5f, -2.0f);
        native.m_FixedHeight = 20.0f;
        native.m_StretchHeight = true;
        styled->styles = corvid::NewArray<TestStyle*>(2);
        styled->styles->Data()[0] = NewStyle("Label"); // element 1 stays null
        // These two enclose the styles in the stream. If a style is read with the wrong length,
        // the field behind it shows it.
        styled->before = 3;
        styled->after = 5;
    }
    void TearDown() override
    {
        // The base class is torn down first, while the style rows are still in the tables. The
        // module is withdrawn afterwards.
        ScriptFieldTests::TearDown();
        m_GUI.reset();
    }

    // Expects the state that SetUp wrote, in an instance that has been read exactly once, since
    // the hook counters must be 1. Values that SetUp left alone, such as m_StretchWidth and the
    // normal background, are checked against their defaults.
    void ExpectStyles(Styled& s)
    {
        EXPECT_EQ(s.before, 3);
        EXPECT_EQ(s.after, 5); // the stream stays in step behind the styles
        ASSERT_NE(s.style, nullptr);
        const GUIStyle* style = NativeOf<GUIStyle>(s.style);
        ASSERT_NE(style, nullptr);
        EXPECT_STREQ(style->m_Name.c_str(), "Button");
        EXPECT_EQ(style->m_Hover.m_Background.GetInstanceID(), m_Texture->GetInstanceID());
        EXPECT_EQ(style->m_Normal.m_Background.GetInstanceID(), 0);
        EXPECT_EQ(style->m_OnFocused.m_TextColor.g, 0.25f);
        EXPECT_EQ(style->m_OnFocused.m_TextColor.a, 0.75f);
        EXPECT_EQ(style->m_Padding.left, 6);
        EXPECT_EQ(style->m_Overflow.bottom, -2);
        EXPECT_EQ(style->m_Font.GetInstanceID(), m_Texture->GetInstanceID());
        EXPECT_EQ(style->m_FontSize, 14);
        EXPECT_TRUE(style->m_WordWrap);
        EXPECT_FALSE(style->m_RichText);
        EXPECT_EQ(style->m_ImagePosition, 2);
        EXPECT_EQ(style->m_ContentOffset.y, -2.0f);
        EXPECT_EQ(style->m_FixedHeight, 20.0f);
        EXPECT_TRUE(style->m_StretchWidth);
        EXPECT_TRUE(style->m_StretchHeight);
        EXPECT_EQ(s.style->afterReads, 1);
        ASSERT_NE(s.styles, nullptr);
        ASSERT_EQ(s.styles->Length(), 2u);
        for (TestStyle* element : {s.styles->Data()[0], s.styles->Data()[1]})
        {
            ASSERT_NE(element, nullptr); // the null element reads as a new default style
            EXPECT_EQ(element->afterReads, 1);
        }
        EXPECT_STREQ(NativeOf<GUIStyle>(s.styles->Data()[0])->m_Name.c_str(), "Label");
        // A null style has no stored form of its own. It is written as a default style, so the
        // copy holds an empty name, an opaque text colour and rich text switched on, unlike the
        // Button style, which switches it off.
        const GUIStyle* fallback = NativeOf<GUIStyle>(s.styles->Data()[1]);
        EXPECT_STREQ(fallback->m_Name.c_str(), "");
        EXPECT_EQ(fallback->m_Normal.m_TextColor.a, 1.0f);
        EXPECT_TRUE(fallback->m_RichText);
    }

    // Held by pointer so that SetUp and TearDown decide when the module is published, and not the
    // construction of the fixture.
    std::unique_ptr<PublishedGUIModule> m_GUI;
    GameObject* m_Texture = nullptr;
    MonoBehaviour* m_Source = nullptr;
};

TEST_F(ScriptFieldStyleTests, StylesSurviveAWriteAndReadInBothByteOrdersAndRunTheirHook)
{
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        std::vector<uint8_t> image = WriteImage(*m_Source, flags);
        EXPECT_EQ(InstanceOf<Styled>(*m_Source)->style->afterReads, 0) << flags; // writing runs no hook
        MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Styled");
        // Equal sizes show that both styles, the null element and the trailing field were read
        // with exactly the length they were written with.
        EXPECT_EQ(ReadImage(*copy, image, flags), image.size()) << flags;
        ExpectStyles(*InstanceOf<Styled>(*copy));
    }
}

// Checks the style's part of the type tree name by name and then uses the same tree for a tolerant
// read, so the description is shown to fit the bytes as well as the expected list.
TEST_F(ScriptFieldStyleTests, StyleTreeNamesItsRecordAndTheTolerantReaderFollowsIt)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*m_Source, tree, kNoTransferInstructionFlags);
    TypeTreeIterator style;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (it.Name() == "style")
            style = it;
    ASSERT_FALSE(style.IsNull());
    EXPECT_EQ(style.Type(), "GUIStyle");
    std::vector<std::string> names;
    std::vector<std::string> types;
    TypeTreeIterator richText, contentOffset;
    for (TypeTreeIterator it = style.Children(); !it.IsNull(); it = it.Next())
    {
        names.push_back(std::string(it.Name().c_str()));
        types.push_back(std::string(it.Type().c_str()));
        if (it.Name() == "m_RichText")
            richText = it;
        if (it.Name() == "m_ContentOffset")
            contentOffset = it;
    }
    // The order of the names is the order of the data. The positions used below count into this
    // list: 9 is m_Border, 13 is m_Font and 21 is m_ContentOffset.
    const std::vector<std::string> expectedNames{
        "m_Name",         "m_Normal",       "m_Hover",         "m_Active",        "m_Focused",    "m_OnNormal",
        "m_OnHover",      "m_OnActive",     "m_OnFocused",     "m_Border",        "m_Margin",     "m_Padding",
        "m_Overflow",     "m_Font",         "m_FontSize",      "m_FontStyle",     "m_Alignment",  "m_WordWrap",
        "m_RichText",     "m_TextClipping", "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight",
        "m_StretchWidth", "m_StretchHeight"};
    EXPECT_EQ(names, expectedNames);
    ASSERT_EQ(types.size(), expectedNames.size());
    EXPECT_EQ(types[0], "string");
    EXPECT_EQ(types[1], "GUIStyleState");
    EXPECT_EQ(types[9], "RectOffset");
    EXPECT_EQ(types[13], "PPtr<Font>");
    EXPECT_EQ(types[21], "Vector2f");
    // Walks from m_Name to its neighbour m_Normal and then to that state's first child, the
    // background texture.
    EXPECT_EQ(std::string(style.Children().Next().Children().Type().c_str()), "PPtr<Texture2D>");
    // m_RichText is the second of two neighbouring flags, and the alignment flag sits on it so
    // that the fields behind start on an aligned position again.
    EXPECT_NE(richText.GetNode()->m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
    EXPECT_NE(contentOffset.GetNode()->m_MetaFlag & 0x200000u, 0u);

    SafeBinaryRead::InitializeStdConverters();
    std::vector<uint8_t> image = WriteImage(*m_Source);
    MonoBehaviour* copy = AddField(*NewGameObject("copy"), "Styled");
    ReadTolerant(*copy, tree, image);
    ExpectStyles(*InstanceOf<Styled>(*copy));
}

// Remapping visits the style records directly in the live instance. References to the old texture
// object change, the other fields are kept, and null styles are filled on the way, so the transfer
// is not free of side effects on the object.
TEST_F(ScriptFieldStyleTests, RemappingRewritesTheStylesReferencesAndFillsNullStyles)
{
    GameObject* replacement = NewGameObject("replacement");
    MapTo functor(m_Texture->GetInstanceID(), replacement->GetInstanceID());
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    m_Source->VirtualRedirectTransfer(remap);
    Styled& s = *InstanceOf<Styled>(*m_Source);
    const GUIStyle* style = NativeOf<GUIStyle>(s.style);
    EXPECT_EQ(style->m_Hover.m_Background.GetInstanceID(), replacement->GetInstanceID());
    EXPECT_EQ(style->m_Font.GetInstanceID(), replacement->GetInstanceID());
    EXPECT_STREQ(style->m_Name.c_str(), "Button"); // the rest of the record is kept
    ASSERT_NE(s.styles->Data()[1], nullptr);
    EXPECT_EQ(s.style->afterReads, 0); // remapping is no read

    // An instance with nothing assigned: remapping gives its null style field a default style,
    // recognised by the stretched width that is on from the start.
    MonoBehaviour* empty = AddField(*NewGameObject("empty"), "Styled");
    empty->VirtualRedirectTransfer(remap);
    ASSERT_NE(InstanceOf<Styled>(*empty)->style, nullptr);
    EXPECT_TRUE(NativeOf<GUIStyle>(InstanceOf<Styled>(*empty)->style)->m_StretchWidth);
}
} // namespace script_field_tests
