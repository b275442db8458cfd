// Script objects through the JSON kinds' command queues: what each field kind
// writes, what a found, missing or ill-typed key does to it on reading, nested
// objects, references, native-record classes, styles and callbacks.
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Modules/JSONSerialize/Tests/JSONTestScripts.h"
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using FieldScripts::Callbacks;
using FieldScripts::Inner;
using FieldScripts::Kinds;
using FieldScripts::Styled;
using FieldScripts::TestStyle;
using JSONScripts::Simple;
using JSONScripts::Wide;

// Allocation and initialisation are two calls; an object given only the first would not have been
// through its initialiser, and several tests rely on the values a new object starts with.
template <class T> T* New()
{
    auto* object = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    corvid_runtime_object_init(object);
    return object;
}

// The same address under the bridge's pointer type: nothing is wrapped or copied, so comparing the
// results compares object identity.
ScriptingObjectPtr Obj(corvid::Object* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}

// The text is copied into a std::string before the temporary result goes away. Writing is not a
// pure read of the object: null nested objects get created in it and its callbacks run unless the
// flags suppress them.
std::string Write(corvid::Object* object, uint32_t flags = 0)
{
    return WriteScriptObjectToJSON(Obj(object), flags).c_str();
}

// False means the text could not be parsed. A key with a value of the wrong kind still gives true,
// so tests check the fields themselves for that.
bool Read(const char* text, corvid::Object* object, uint32_t flags = 0)
{
    return ReadScriptObjectFromJSON(text, Obj(object), flags);
}

// A null string gets a text of its own, so an expectation can tell it from an empty one.
std::string Text(const corvid::String* text)
{
    return text ? corvid::ToUTF8(text).c_str() : "(null)";
}

// The cast is unchecked: Native must be the record type that Wrapper really holds. A null wrapper
// gives null. Tests fetch the record again after each read rather than keep an earlier pointer.
template <class Native, class Wrapper> Native* NativeOf(Wrapper* wrapper)
{
    return wrapper ? static_cast<Native*>(wrapper->m_Ptr.value) : nullptr;
}

// The messages logged while it lives.
class LogCapture
{
public:
    // The lines are shared by all instances, so they are emptied before listening starts. Two
    // captures alive together would disturb each other: the second wipes what the first has
    // gathered.
    LogCapture()
    {
        Lines().clear();
        GlobalCallbacks::Get().logMessage.Register(&Record);
    }
    ~LogCapture() { GlobalCallbacks::Get().logMessage.Unregister(&Record); }
    // Counts messages, not occurrences: each line adds the bool of its search as 0 or 1, so a
    // message holding the text twice still counts once.
    size_t Count(const char* text) const
    {
        size_t n = 0;
        for (const std::string& line : Lines())
            n += line.find(text) != std::string::npos;
        return n;
    }

private:
    // Static because the registered callback is a plain function with no instance to reach; the
    // lines outlive a capture until the next one clears them.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }
    // Pushing into a vector of std::string copies the message, so it stays readable after the
    // callback returns.
    static void Record(const DebugStringToFileData& data, LogType, bool) { Lines().push_back(data.message); }
};

// The script runtime is started once for the whole suite, while game objects and garbage are
// cleared after each test. Objects are remembered by instance ID, not by pointer, so that a test
// may destroy one itself.
class JSONScriptFieldTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
    void TearDown() override
    {
        // An ID whose object is already gone looks up as null and is skipped, as happens after the
        // reference test destroys its target.
        for (int id : m_Made)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // The test's objects release their native records, as at a frame's finalizer point.
        corvid::heap::Collect();
        // Finalizers come after the collection, since it is the collection that finds which
        // wrappers are unreachable.
        corvid::heap::RunFinalizers();
    }
    // Objects made here are destroyed by TearDown; one created any other way would leak into the
    // following tests.
    GameObject* NewGameObject(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    std::vector<int> m_Made;
};

TEST_F(JSONScriptFieldTest, TablesJoinAtScriptingStartUpAndCachesGainBothQueues)
{
    // The script manager's start-up ran the module's listener.
    ASSERT_NE(nullptr, GetScriptingTraitsForTransferType(kJSONReadType));
    // Both tables must exist before the cache is filled below, as the queues are built from them.
    ASSERT_NE(nullptr, GetScriptingTraitsForTransferType(kJSONWriteType));
    // A local cache filled by a direct call keeps the check apart from whatever caches the runtime
    // has already built for this class.
    CachedSerializationData cache;
    bool warned = false;
    WriteQueueForJSONTransferFunctionsIntoCache(scripting_object_get_class(Obj(New<Simple>())), cache, warned);
    ASSERT_NE(nullptr, cache.Get({kJSONReadType, 0}));
    ASSERT_NE(nullptr, cache.Get({kJSONWriteType, 0}));
    // One read command for each of the five fields a to e.
    EXPECT_EQ(5u, cache.Get({kJSONReadType, 0})->size());
    EXPECT_FALSE(warned);
}

// Whole texts are compared here, so key order and the compact layout are checked along with the
// values.
TEST_F(JSONScriptFieldTest, FieldsAToEWriteAndReadBack)
{
    Simple* simple = New<Simple>();
    simple->a = 1;
    simple->b = 0.5f;
    simple->c = true;
    // An empty array, not a null one; the null case is checked separately further down and gives
    // the same text.
    simple->e = corvid::NewArray<int32_t>(0);
    EXPECT_EQ("{\"a\":1,\"b\":0.5,\"c\":true,\"d\":\"\",\"e\":[]}", Write(simple));

    Simple* back = New<Simple>();
    ASSERT_TRUE(Read("{\"a\":1,\"b\":0.5,\"c\":true,\"d\":\"\",\"e\":[]}", back));
    EXPECT_EQ(1, back->a);
    EXPECT_EQ(0.5f, back->b);
    EXPECT_TRUE(back->c);
    EXPECT_EQ("", Text(back->d));
    ASSERT_NE(nullptr, back->e);
    EXPECT_EQ(0u, back->e->Length());

    // A null array writes []; the field stays null.
    Simple* empty = New<Simple>();
    // A null string likewise writes as an empty one, and the float zero keeps its decimal point.
    EXPECT_EQ("{\"a\":0,\"b\":0.0,\"c\":false,\"d\":\"\",\"e\":[]}", Write(empty));
    EXPECT_EQ(nullptr, empty->e);
    EXPECT_FALSE(Read("{\"a\":", back)); // unparsable: nothing read
    // Still 1 from the successful read above: the failed one left the object as it was.
    EXPECT_EQ(1, back->a);
}

// Shows which conversions shape the number texts, and that a script's 64-bit field is written as a
// plain number.
TEST_F(JSONScriptFieldTest, NumberTextsAndTheHexadecimalFlagOnlyWhereFlagged)
{
    Wide* wide = New<Wide>();
    wide->big = 1;
    // A float is widened to double before it is written, so 0.1f shows the float's rounding as
    // 0.10000000149011612, while the double 0.1 below prints as 0.1.
    wide->f = 0.1f;
    wide->h = 0.1;
    // Written as the bare word NaN, which standard JSON does not have. It comes before h in the
    // text although it is assigned later: the output follows field order.
    wide->g = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ("{\"big\":1,\"f\":0.10000000149011612,\"g\":NaN,\"h\":0.1}", Write(wide));
    // The string "ab", U+0000, "cd" is written up to the NUL.
    Simple* simple = New<Simple>();
    // The length is passed explicitly, as the NUL in the middle is part of the string. The writer
    // takes text as a C string, so only "ab" comes out.
    const char16_t units[] = {u'a', u'b', 0, u'c', u'd'};
    simple->d = corvid::NewStringUTF16(units, 5);
    EXPECT_NE(std::string::npos, Write(simple).find("\"d\":\"ab\""));
}

// One row: the text to read and the four field values expected afterwards.
struct ScalarCase
{
    const char* json;
    int32_t i32;
    bool flag;
    char16_t letter;
    const char* text;
};

// Each row reads into a new object whose fields start as 7, true and 'x', values that differ from
// zero, so a field left alone can be told from one reset.
TEST_F(JSONScriptFieldTest, ScalarFieldsFromFoundMissingAndIllTypedKeys)
{
    // Null gives 0 and an empty string. A string is parsed for an integer ("12" gives 12) but not
    // for a bool or a character: "true" gives false and "A" gives 0, while the number 65 gives
    // 'A'. Numbers turn into text for a string field, and 2.7 is cut to 2.
    const ScalarCase cases[] = {
        {"{}", 7, true, u'x', "(null)"}, // absent keys keep the fields
        {"{\"i32\":null,\"flag\":1,\"letter\":65,\"text\":null}", 0, true, u'A', ""},
        {"{\"i32\":\"12\",\"flag\":\"true\",\"letter\":\"A\",\"text\":5}", 12, false, 0, "5"},
        {"{\"i32\":2.7,\"flag\":true,\"letter\":66,\"text\":\"fish\"}", 2, true, u'B', "fish"},
    };
    for (const ScalarCase& c : cases)
    {
        // A failure names the text of its row, since all rows share the same expectations.
        SCOPED_TRACE(c.json);
        Kinds* kinds = New<Kinds>();
        kinds->i32 = 7;
        kinds->flag = true;
        kinds->letter = u'x';
        ASSERT_TRUE(Read(c.json, kinds));
        EXPECT_EQ(c.i32, kinds->i32);
        EXPECT_EQ(c.flag, kinds->flag);
        EXPECT_EQ(c.letter, kinds->letter);
        EXPECT_EQ(c.text, Text(kinds->text));
    }
}

TEST_F(JSONScriptFieldTest, ArrayAndListFields)
{
    Kinds* kinds = New<Kinds>();
    ASSERT_TRUE(Read("{}", kinds));
    EXPECT_EQ(nullptr, kinds->numbers); // absent: a null array stays null
    ASSERT_NE(nullptr, kinds->weights); // ...but a null list becomes an empty one
    EXPECT_EQ(0, kinds->weights->Count());

    // A null value is not the same as a missing key: it makes an empty array where the missing key
    // left the field null.
    ASSERT_TRUE(Read("{\"numbers\":null}", kinds));
    ASSERT_NE(nullptr, kinds->numbers);
    EXPECT_EQ(0u, kinds->numbers->Length());
    {
        LogCapture log;
        // Reset first, so that the empty array found afterwards must come from this read and not
        // from the one before.
        kinds->numbers = nullptr;
        ASSERT_TRUE(Read("{\"numbers\":{}}", kinds));
        EXPECT_EQ(1u, log.Count("Unexpected node type."));
        ASSERT_NE(nullptr, kinds->numbers);
        EXPECT_EQ(0u, kinds->numbers->Length());
    }
    ASSERT_TRUE(Read("{\"numbers\":[1,2,3]}", kinds));
    // Kept to compare identity: three elements over three reuse the array, two elements need a new
    // one because an array's length is fixed.
    corvid::ArrayOf<int32_t>* three = kinds->numbers;
    ASSERT_TRUE(Read("{\"numbers\":[4,5,6]}", kinds));
    EXPECT_EQ(three, kinds->numbers); // same length: overwritten in place
    EXPECT_EQ(6, kinds->numbers->Data()[2]);
    ASSERT_TRUE(Read("{\"numbers\":[8,9]}", kinds));
    EXPECT_NE(three, kinds->numbers);
    ASSERT_EQ(2u, kinds->numbers->Length());

    // Elements follow the same rules as single fields: the number 1 becomes "1" in a string array
    // and null becomes an empty string.
    ASSERT_TRUE(Read("{\"weights\":[0.5,1,2],\"names\":[\"a\",1,null]}", kinds));
    ASSERT_EQ(3, kinds->weights->Count());
    EXPECT_EQ(2.0f, kinds->weights->Get(2));
    ASSERT_EQ(3u, kinds->names->Length());
    EXPECT_EQ("1", Text(kinds->names->Data()[1]));
    EXPECT_EQ("", Text(kinds->names->Data()[2]));
    const std::string written = Write(kinds);
    // The numbers are still 8 and 9 from an earlier read, as the last text did not name that key.
    // Matching the three keys together also checks their order.
    EXPECT_NE(std::string::npos, written.find("\"numbers\":[8,9],\"weights\":[0.5,1.0,2.0],\"names\":[\"a\",\"1\",\"\"]"));
}

TEST_F(JSONScriptFieldTest, NestedObjectsAreFoundOrCreatedAndKeepWhatTheTextLacks)
{
    Kinds* kinds = New<Kinds>();
    ASSERT_TRUE(Read("{}", kinds));
    ASSERT_NE(nullptr, kinds->inner); // created although the text does not name it
    // Set count, a and b by hand, then name only weight and b in the text: count must stay 9 and a
    // must stay 4.
    kinds->inner->count = 9;
    kinds->pair.a = 4;
    kinds->pair.b = 1.5f;
    ASSERT_TRUE(Read("{\"inner\":{\"weight\":2},\"pair\":{\"b\":3}}", kinds));
    EXPECT_EQ(9, kinds->inner->count);
    EXPECT_EQ(2.0f, kinds->inner->weight);
    EXPECT_EQ(4, kinds->pair.a);
    EXPECT_EQ(3.0f, kinds->pair.b);

    ASSERT_TRUE(Read("{\"inners\":[{\"count\":1},{\"count\":2}]}", kinds));
    ASSERT_EQ(2u, kinds->inners->Length());
    Inner* first = kinds->inners->Data()[0];
    ASSERT_TRUE(Read("{\"inners\":[{\"count\":5},{}]}", kinds));
    EXPECT_EQ(first, kinds->inners->Data()[0]); // same length: the same objects
    EXPECT_EQ(5, first->count);
    // Three elements over two change the length, so the array and its objects are made anew; the
    // element objects of the old array are not carried over.
    ASSERT_TRUE(Read("{\"inners\":[{},null,{\"count\":6}]}", kinds));
    ASSERT_EQ(3u, kinds->inners->Length());
    EXPECT_NE(first, kinds->inners->Data()[0]);
    ASSERT_NE(nullptr, kinds->inners->Data()[1]); // a null element is a new object
    // 3 is the starting count of a new Inner, the same value a freshly created nested object
    // writes below.
    EXPECT_EQ(3, kinds->inners->Data()[1]->count);
    EXPECT_EQ(6, kinds->inners->Data()[2]->count);
    {
        LogCapture log;
        // Unlike the number array, which became empty on a wrong kind of value, an array of nested
        // objects stays the very same array.
        corvid::ArrayOf<Inner*>* kept = kinds->inners;
        ASSERT_TRUE(Read("{\"inners\":5}", kinds));
        EXPECT_EQ(1u, log.Count("Unexpected node type."));
        EXPECT_EQ(kept, kinds->inners);
    }
    // Written inline, in field order; a null nested object is created and written.
    Kinds* fresh = New<Kinds>();
    // The write itself fills in the null inner object, so the field is no longer null afterwards.
    const std::string text = Write(fresh);
    ASSERT_NE(nullptr, fresh->inner);
    EXPECT_NE(std::string::npos, text.find("\"inner\":{\"count\":3,\"weight\":0.5,\"label\":\"\"},\"pair\":{\"a\":0"));
    EXPECT_NE(std::string::npos, text.find("\"inners\":[],\"pairs\":[]"));
}

TEST_F(JSONScriptFieldTest, ReferencesResolveToLiveObjectsOfTheFieldsClass)
{
    GameObject* go = NewGameObject("target");
    Kinds* kinds = New<Kinds>();
    // In the text m_FileID carries the object's instance ID; on writing, m_PathID follows it as 0.
    const std::string live = "{\"target\":{\"m_FileID\":" + std::to_string(go->GetInstanceID()) + "}}";
    ASSERT_TRUE(Read(live.c_str(), kinds));
    // Compared with the wrapper that belongs to the game object, so the read must yield that same
    // wrapper and not a second one.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(go), Obj(reinterpret_cast<corvid::Object*>(kinds->target)));
    EXPECT_NE(std::string::npos, Write(kinds).find("\"target\":{\"m_FileID\":" + std::to_string(go->GetInstanceID()) +
                                                   ",\"m_PathID\":0}"));

    // The ID of a live object, but a Transform, which does not fit the field's class.
    const std::string wrongClass =
        "{\"target\":{\"m_FileID\":" + std::to_string(go->QueryComponentByType(TypeOf<Transform>())->GetInstanceID()) + "}}";
    // Each of these must end as null: a zero ID, a missing one, null, a plain number, the key
    // native records use for references, and an object of the wrong class. The last entry points
    // into wrongClass, which has to outlive the array.
    const char* nulls[] = {"{\"target\":{\"m_FileID\":0}}", "{\"target\":{}}", "{\"target\":null}",
                           "{\"target\":5}", "{\"target\":{\"instanceID\":1}}", wrongClass.c_str()};
    for (const char* text : nulls)
    {
        SCOPED_TRACE(text);
        // The field is set to a live object before each case, so that null afterwards shows the
        // text cleared it.
        ASSERT_TRUE(Read(live.c_str(), kinds));
        ASSERT_NE(nullptr, kinds->target);
        ASSERT_TRUE(Read(text, kinds));
        EXPECT_EQ(nullptr, kinds->target);
    }
    // An element that is no object becomes null but still holds its place, so the length stays 2.
    const std::string array = "{\"targets\":[{\"m_FileID\":" + std::to_string(go->GetInstanceID()) + "},7]}";
    ASSERT_TRUE(Read(array.c_str(), kinds));
    ASSERT_EQ(2u, kinds->targets->Length());
    EXPECT_NE(nullptr, kinds->targets->Data()[0]);
    EXPECT_EQ(nullptr, kinds->targets->Data()[1]);

    ASSERT_TRUE(Read(live.c_str(), kinds));
    // The field still holds its wrapper after this; the write must notice that the native object
    // is gone and put 0 as the ID.
    DestroyObjectHighLevel(go);
    EXPECT_NE(std::string::npos, Write(kinds).find("\"target\":{\"m_FileID\":0,\"m_PathID\":0}"));
}

// Native records differ from nested script objects here: a read starts from a default record, so
// members the text lacks lose their former values.
TEST_F(JSONScriptFieldTest, NativeRecordClassesTakeTheDefaultsOfWhatTheTextLacks)
{
    Kinds* kinds = New<Kinds>();
    ASSERT_TRUE(Read("{\"padding\":{\"m_Right\":7,\"m_Top\":8}}", kinds));
    ASSERT_NE(nullptr, kinds->padding);
    // The first read set right to 7 and top to 8; this one names only left, and both must be back
    // at 0.
    ASSERT_TRUE(Read("{\"padding\":{\"m_Left\":3}}", kinds));
    const RectOffset* offset = NativeOf<RectOffset>(kinds->padding);
    EXPECT_EQ(3, offset->left);
    EXPECT_EQ(0, offset->right);
    EXPECT_EQ(0, offset->top);

    ASSERT_TRUE(Read("{\"curve\":{}}", kinds));
    const AnimationCurve* curve = NativeOf<AnimationCurve>(kinds->curve);
    EXPECT_EQ(0, curve->GetKeyCount());
    EXPECT_EQ(2, curve->GetPreInfinityInternal());
    EXPECT_EQ(2, curve->GetPostInfinityInternal());
    EXPECT_EQ(4, curve->GetRotationOrder());
    // The times go 2, then 1, on purpose: sorting would put 1 first.
    ASSERT_TRUE(Read("{\"curve\":{\"m_Curve\":[{\"time\":2,\"value\":1},{\"time\":1}]}}", kinds));
    curve = NativeOf<AnimationCurve>(kinds->curve);
    ASSERT_EQ(2, curve->GetKeyCount());
    EXPECT_EQ(2.0f, curve->GetKey(0).time); // left in the order given
    // Versions are written as decimal strings, once for the curve and once more inside each key.
    EXPECT_NE(std::string::npos, Write(kinds).find("\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"2\",\"time\":2.0,\"value\":1.0"));

    // The older gradient form holds packed colours; the newer one float colours.
    ASSERT_TRUE(Read("{\"gradient\":{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255},\"m_NumColorKeys\":1}}", kinds));
    // With no serializedVersion the text is read as the older form, so the byte 255 becomes 1.0.
    // The single colour key is raised to two, the second at time 65535.
    const Gradient* gradient = NativeOf<Gradient>(kinds->gradient);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient->GetKey(0));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), gradient->GetKey(1)); // fewer than two keys: key 1 takes key 0's colour
    EXPECT_EQ(2, gradient->GetNumColorKeys());
    EXPECT_EQ(65535, gradient->GetColorTime(1));
    ASSERT_TRUE(Read("{\"gradient\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":255},\"m_Mode\":1,"
                     "\"m_NumColorKeys\":200,\"m_NumAlphaKeys\":3}}",
                     kinds));
    gradient = NativeOf<Gradient>(kinds->gradient);
    // Version 2 takes components as floats without scaling, so 255 stays 255.0.
    EXPECT_EQ(255.0f, gradient->GetKey(0).r);
    EXPECT_EQ(1.0f, gradient->GetKey(1).r); // the defaults, not the previous record
    EXPECT_EQ(kGradientModeFixed, gradient->GetMode());
    EXPECT_EQ(8, gradient->GetNumColorKeys()); // a count beyond the record's slots is cut to them
    // A count within the slots is kept as given: 3 stays 3, whereas 200 was cut to 8.
    EXPECT_EQ(3, gradient->GetNumAlphaKeys());

    // A null field is written as a default record and stays null.
    Kinds* fresh = New<Kinds>();
    const std::string text = Write(fresh);
    EXPECT_EQ(nullptr, fresh->padding);
    EXPECT_NE(std::string::npos, text.find("\"padding\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}"));
    EXPECT_NE(std::string::npos, text.find("\"gradient\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0"));

    ASSERT_TRUE(Read("{\"paddings\":[{\"m_Left\":1},null]}", kinds));
    ASSERT_EQ(2u, kinds->paddings->Length());
    EXPECT_EQ(1, NativeOf<RectOffset>(kinds->paddings->Data()[0])->left);
    // A null element is filled with a default record, just as a null nested object is.
    ASSERT_NE(nullptr, kinds->paddings->Data()[1]);
    EXPECT_EQ(0, NativeOf<RectOffset>(kinds->paddings->Data()[1])->left);
}

TEST_F(JSONScriptFieldTest, ValueStructFields)
{
    Kinds* kinds = New<Kinds>();
    // Starting values for the merge: the text names only x, so y must still be 8 afterwards.
    kinds->v3.x = 7;
    kinds->v3.y = 8;
    kinds->v3.z = 9;
    kinds->mask.m_Mask = 1;
    ASSERT_TRUE(Read("{\"v3\":{\"x\":1},\"mask\":{\"m_Bits\":32},\"cell2\":{\"x\":2.7,\"y\":\"5\"},"
                     "\"tint\":{\"r\":300,\"a\":7},\"matrix\":{\"e03\":5},\"tag\":{\"id\":7}}",
                     kinds));
    EXPECT_EQ(1.0f, kinds->v3.x);
    EXPECT_EQ(8.0f, kinds->v3.y);
    // A mask without a version has its upper 16 bits set on reading: 32 is 0x20 and gives
    // 0xFFFF0020. The earlier value 1 is replaced, not merged.
    EXPECT_EQ(0xFFFF0020u, uint32_t(kinds->mask.m_Mask));
    EXPECT_EQ(2, kinds->cell2.m_X);
    EXPECT_EQ(5, kinds->cell2.m_Y);
    // The component is a byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(44, kinds->tint.r);
    EXPECT_EQ(7, kinds->tint.a);
    // The matrix keys name row, then column: e03 is row 0, column 3.
    EXPECT_EQ(5.0f, kinds->matrix.m03);
    EXPECT_EQ(7, kinds->tag.id);
    const std::string text = Write(kinds);
    // 0xFFFF0020 as an unsigned number; a signed write would give a negative one.
    EXPECT_NE(std::string::npos, text.find("\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":4294901792}"));
    EXPECT_NE(std::string::npos, text.find("\"tint\":{\"r\":44,\"g\":0,\"b\":0,\"a\":7}"));
    Kinds* back = New<Kinds>();
    ASSERT_TRUE(Read(text.c_str(), back));
    // Compared byte by byte, so the floats must come back exactly and not just nearly.
    EXPECT_EQ(0, std::memcmp(&kinds->matrix, &back->matrix, sizeof(back->matrix)));
    EXPECT_EQ(0, std::memcmp(&kinds->box, &back->box, sizeof(back->box)));
    EXPECT_EQ(uint32_t(kinds->mask.m_Mask), uint32_t(back->mask.m_Mask));
}

// The counters are fields of the object but do not appear in its text, so reading and writing
// leave them to the callbacks alone.
TEST_F(JSONScriptFieldTest, CallbacksRunBeforeWritingAndAfterReadingUnlessSuppressed)
{
    Callbacks* callbacks = New<Callbacks>();
    ASSERT_TRUE(Read("{\"value\":3}", callbacks));
    EXPECT_EQ(3, callbacks->value);
    EXPECT_EQ(1, callbacks->after);
    EXPECT_EQ(0, callbacks->before);
    EXPECT_EQ("{\"value\":3}", Write(callbacks));
    EXPECT_EQ(1, callbacks->before);
    EXPECT_EQ(1, callbacks->after);
    // The flag 0x80 suppresses the callbacks in both directions; the value is still transferred,
    // and both counters stay at 1.
    ASSERT_TRUE(Read("{\"value\":4}", callbacks, 0x80));
    Write(callbacks, 0x80);
    EXPECT_EQ(1, callbacks->before);
    EXPECT_EQ(1, callbacks->after);
}

TEST_F(JSONScriptFieldTest, LeftOutFieldsAreNeitherWrittenNorRead)
{
    // The unsigned 64-bit field's table row carries no flag; a flagged value in
    // a native record is written in hexadecimal.
    Wide* wide = New<Wide>();
    wide->big = 5;
    ASSERT_TRUE(Read("{\"big\":\"0100000000000000\"}", wide));
    // The field starts at 5, so 0 shows that an unusable string overwrites it rather than being
    // skipped.
    EXPECT_EQ(0u, wide->big); // not a number: the integer rule gives 0
    uint64_t flagged = 1;
    // A value is left out only when the writer has this instruction flag and the value carries the
    // matching meta flag; either one alone lets it through.
    JSONWrite writer(kJSONInstructionLeaveOutFlagged);
    // The hexadecimal text lists the bytes lowest first: 1 is byte 01 followed by seven 00 bytes.
    writer.Transfer(flagged, "v", kJSONMetaHex64);
    writer.Transfer(flagged, "gone", kJSONMetaLeftOut);
    core::string text;
    writer.OutputToString(text);
    EXPECT_STREQ("{\"v\":\"0100000000000000\"}", text.c_str());
}

// The GUI module as the tests publish it; its style class is FieldScripts.TestStyle.
class TestGUIModule : public IIMGUI
{
public:
    // Looked up by name on each call, with nothing cached here.
    ScriptingClass* GetGUIStyleScriptingClass() override
    {
        return scripting_class_from_fullname("FieldScripts.dll", "FieldScripts", "TestStyle");
    }
};

// Publishes the module and remakes the JSON tables while it lives.
class PublishedGUIModule
{
public:
    // The order matters: the tables are remade after the module is published, so that they can
    // pick up its style class.
    PublishedGUIModule()
    {
        SetIIMGUI(&m_Module);
        CreateJSONTransferFunctionScriptingTraits();
    }
    // The module is withdrawn first and the tables remade after it, so later tests find no style
    // support. The body runs before m_Module is destroyed, so the published pointer never outlives
    // it.
    ~PublishedGUIModule()
    {
        SetIIMGUI(nullptr);
        CreateJSONTransferFunctionScriptingTraits();
    }

private:
    TestGUIModule m_Module;
};

TEST_F(JSONScriptFieldTest, StylesOnlyWithTheGUIModule)
{
    Styled* styled = New<Styled>();
    // Without the module both style fields are absent from the text, and only the plain fields
    // around them are written.
    EXPECT_EQ("{\"before\":0,\"after\":0}", Write(styled));
    PublishedGUIModule gui;
    // Tables are in place from here to the end of the test. An empty object yields a style with
    // its default values, not a zeroed record.
    ASSERT_TRUE(Read("{\"style\":{}}", styled));
    ASSERT_NE(nullptr, styled->style);
    EXPECT_EQ(1, styled->style->afterReads);
    const GUIStyle* style = NativeOf<GUIStyle>(styled->style);
    EXPECT_TRUE(style->m_RichText);
    EXPECT_TRUE(style->m_StretchWidth);
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), style->m_Hover.m_TextColor);

    ASSERT_TRUE(Read("{\"style\":{\"m_Name\":\"Button\",\"m_Font\":{\"instanceID\":12},\"m_FontSize\":14,"
                     "\"m_Normal\":{\"m_Background\":{\"instanceID\":3},\"m_TextColor\":{\"g\":0.5}}},"
                     "\"styles\":[{},{\"m_WordWrap\":true}]}",
                     styled));
    style = NativeOf<GUIStyle>(styled->style);
    EXPECT_STREQ("Button", style->m_Name.c_str());
    // No object with ID 12 has to exist, as the ID is kept without being resolved.
    EXPECT_EQ(12, style->m_Font.GetInstanceID()); // stored as read
    EXPECT_EQ(3, style->m_Normal.m_Background.GetInstanceID());
    EXPECT_EQ(0.5f, style->m_Normal.m_TextColor.g);
    EXPECT_EQ(14, style->m_FontSize);
    // The count went from 1 to 2, so the second read reused the same style object; each element of
    // the new array has been read once and stands at 1.
    EXPECT_EQ(2, styled->style->afterReads);
    ASSERT_EQ(2u, styled->styles->Length());
    EXPECT_EQ(1, styled->styles->Data()[0]->afterReads);
    EXPECT_TRUE(NativeOf<GUIStyle>(styled->styles->Data()[1])->m_WordWrap);
    const std::string text = Write(styled);
    // Only g was given in the text; r comes out as the default 0.0.
    EXPECT_NE(std::string::npos, text.find("\"style\":{\"m_Name\":\"Button\",\"m_Normal\":{\"m_Background\":{"
                                           "\"instanceID\":3},\"m_TextColor\":{\"r\":0.0,\"g\":0.5"));
    EXPECT_NE(std::string::npos, text.find("\"m_Font\":{\"instanceID\":12},\"m_FontSize\":14"));
}
} // namespace
