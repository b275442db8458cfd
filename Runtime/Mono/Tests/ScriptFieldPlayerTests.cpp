// The player on scenes whose behaviours carry configured script fields, made by
// the data builder through the scripts' command queues: every field kind reaches
// the loaded instances, in little- and big-endian files, an older layout of one
// script loads through the tolerant reader, a copy of a scripted object points
// its references at the copies, and a persistent listener runs with its argument.
#include <gtest/gtest.h>

#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/EngineAssemblies.h"

#include <string>
#include <vector>

namespace script_field_player_tests
{
using namespace FieldScripts;
// SetUp hands this name to the test folder object. A threadsafe death-test child starts the test
// program again and runs SetUp itself, so parent and children construct the folder with the same
// name and must agree on one path.
const char* const kFolderVariable = "ORRERY_SCRIPT_FIELD_PLAYER_TEST_FOLDER";

// Allocation only: a caller that needs constructor-made state asks for it separately, as SetKinds
// does with Construct() before it writes through a PersistentCall's m_Arguments.
template <class T> T* ManagedNew()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// The data builder calls this through the fields hook set in FieldOptions. The indices into
// objects follow the order of the list built there: 0 is Holder, which owns this instance, and 1
// is Other. CheckLoadedScene repeats most of these values as literals, so change both together.
void SetKinds(ScriptingObjectPtr instance, const std::vector<GameObject*>& objects)
{
    Kinds& k = *reinterpret_cast<Kinds*>(instance);
    k.i8 = -8;
    // Above the signed maximum of 127: a reader that took the byte as signed would give -56.
    k.u8 = 200;
    k.i16 = -1600;
    k.u16 = 1600;
    // Four different bytes, so a missed byte swap cannot go unnoticed: it would read back as
    // 0x04030201.
    k.i32 = 0x01020304;
    k.u32 = 3200000000u;
    // The 64-bit values lie outside the 32-bit range, so losing the upper half in the file or the
    // reader changes them.
    k.i64 = -6400000000LL;
    k.u64 = 12800000000ULL;
    // 0.125 is exact in binary and 1e100 is far beyond the range of a 32-bit float, so the double
    // must travel at full width for the equality check to hold.
    k.f32 = 0.125f;
    k.f64 = 1e100;
    k.flag = true;
    k.letter = u'Q';
    k.text = corvid::NewString("scene text");
    k.mood = Mood::Eager;
    k.numbers = corvid::NewArray<int32_t>(2);
    k.numbers->Data()[0] = 5;
    k.numbers->Data()[1] = 6;
    k.weights = corvid::List<float>::New();
    k.weights->Add(0.5f);
    k.names = corvid::NewArray<corvid::String*>(1);
    k.names->Data()[0] = corvid::NewString("only");
    k.inner = ManagedNew<Inner>();
    k.inner->count = 12;
    k.inner->label = corvid::NewString("nested");
    k.pair = {3, 3.5f};
    k.pairs = corvid::List<Pair>::New();
    k.pairs->Add({8, 8.5f});
    // A reference out of the object. When Holder is cloned it must keep naming Other.
    k.target = reinterpret_cast<OrreryEngine::GameObject*>(Scripting::ScriptingWrapperFor(objects[1]));
    k.targets = corvid::NewArray<OrreryEngine::Object*>(1);
    // A reference back to the behaviour's own game object, in contrast to target: cloning Holder
    // must turn it into a reference to the copy.
    k.targets->Data()[0] = reinterpret_cast<OrreryEngine::Object*>(Scripting::ScriptingWrapperFor(objects[0]));
    k.v3 = {1, 2, 3};
    k.rotation = {0, 0, 0, 1};
    k.color = {1, 0.5f, 0.25f, 1};
    k.tint = {1, 2, 3, 4};
    k.area = {0, 0, 640, 480};
    k.box.m_Extents = {1, 2, 3};
    reinterpret_cast<float*>(&k.matrix)[4] = 7.0f; // column 1, row 0
    k.mask.m_Mask = 1 << 9;
    k.cell2 = {-3, 4};
    k.cell3 = {5, -6, 7};
    k.cells = {{1, 1, 1}, {8, 9, 10}};
    k.grid = {0, 0, 1024, -768};
    k.tag.id = 0x7EADBEEF;
    k.steps = corvid::NewArray<OrreryEngine::Vector3Int>(1);
    k.steps->Data()[0] = {0, -1, 2};
    k.padding = OrreryEngine::RectOffset::New();
    k.padding->set_top(12);
    k.paddings = corvid::NewArray<OrreryEngine::RectOffset*>(1);
    k.paddings->Data()[0] = OrreryEngine::RectOffset::New();
    k.paddings->Data()[0]->set_right(-3);
    // The second key, value 5 at time 2, is the one checked after loading: evaluating the curve
    // exactly at a key's time gives that key's value.
    corvid::ArrayOf<OrreryEngine::Keyframe>* keys = corvid::NewArray<OrreryEngine::Keyframe>(2);
    keys->Data()[0] = OrreryEngine::Keyframe(0.0f, 1.0f);
    keys->Data()[1] = OrreryEngine::Keyframe(2.0f, 5.0f);
    k.curve = OrreryEngine::AnimationCurve::New(keys);
    k.gradient = OrreryEngine::Gradient::New();
    // The colour is written straight into the native record behind the wrapper, so New() must
    // already have attached one.
    static_cast<Gradient*>(k.gradient->m_Ptr.value)->GetKey(0) = ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f);
    k.kept = 99;
    // A persistent listener on this instance, with a stored float.
    k.onHit = OrreryEngine::Events::OrreryEvent::New();
    auto* call = ManagedNew<OrreryEngine::Events::PersistentCall>();
    call->Construct();
    // The listener targets the very instance that owns the event. After loading, the reference
    // resolves to the loaded instance, and its lastAmount shows that the call arrived.
    call->m_Target = &k;
    call->m_MethodName = corvid::NewString("HitBy");
    // The mode picks which stored argument is passed: with Float, HitBy receives m_FloatArgument,
    // here 0.5.
    call->m_Mode = OrreryEngine::Events::PersistentListenerMode::Float;
    call->m_Arguments->m_FloatArgument = 0.5f;
    k.onHit->m_PersistentCalls->m_Calls->Add(call);
}

// The instance passed in is a Kinds although the script entry is Evolved, because FieldOptions
// sets layoutClass for this behaviour. The second parameter is unused and is there to match the
// hook's signature.
void SetOldLayout(ScriptingObjectPtr instance, const std::vector<GameObject*>&)
{
    // Written as "Kinds"; the script is "Evolved" now.
    Kinds& k = *reinterpret_cast<Kinds*>(instance);
    k.i32 = 4321; // now "renamed", formerly "i32"
    k.i16 = -99;  // now a 64-bit integer
    k.f32 = 6.5f; // unchanged
    k.text = corvid::NewString("removed since");
}

// Describes one scene with Holder, Other and Director, plus Old in the big-endian variant.
// Behaviours name their script by its index in options.scripts, so reordering the scripts below
// means renumbering the behaviours.
DataBuilderOptions FieldOptions(bool bigEndian)
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string("Game.dll"));
    options.assemblies.push_back(core::string("FieldScripts.dll"));
    options.scripts.push_back({"Kinds", "FieldScripts", "FieldScripts.dll", 0});
    options.scripts.push_back({"Evolved", "FieldScripts", "FieldScripts.dll", 0});
    options.scripts.push_back({"Director", "Game", "Game.dll", 0});
    DataBuilderGameObject holder;
    holder.name = "Holder";
    // The 0 selects the first entry of options.scripts, Kinds, which is the class SetKinds casts
    // its instance to.
    DataBuilderBehaviour kinds{0, true};
    kinds.fields = &SetKinds;
    holder.behaviours.push_back(kinds);
    DataBuilderGameObject other;
    other.name = "Other";
    DataBuilderGameObject director;
    director.name = "Director";
    director.behaviours.push_back({2, true});
    // SetKinds relies on this order for its references. Old is appended behind these three, so
    // indices 0 and 1 mean the same objects in both variants.
    std::vector<DataBuilderGameObject> objects{holder, other, director};
    if (bigEndian)
    {
        // The tolerant reader needs the stored tree: only the big-endian scene has trees.
        options.bigEndianScenes = true;
        options.sceneTypeTrees = true;
        DataBuilderGameObject old;
        old.name = "Old";
        DataBuilderBehaviour evolved{1, true};
        evolved.fields = &SetOldLayout;
        // The fields are laid out and written as Kinds while the script entry still names Evolved.
        // This gives the file an outdated layout that no longer matches the class it is bound to.
        evolved.layoutClass = "FieldScripts.Kinds";
        old.behaviours.push_back(evolved);
        objects.push_back(old);
    }
    options.sceneObjects = {objects};
    return options;
}

// Runs in a death-test child, so that starting the engine and the script runtime leaves the test
// process untouched. The steps are chained through ok: the first failure skips the remaining
// guarded steps and ends in exit code 3, which SetUp's expectation of 0 reports.
[[noreturn]] void BuildFieldDataAndExit(const std::string& dataFolder, bool bigEndian)
{
    bool ok = InitializeEngineNoGraphics();
    // Start a file system just when engine start-up has not already provided one.
    if (ok && GetFileSystem() == nullptr)
        ok = FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    // The assemblies are registered before the runtime is initialised below, and && stops at the
    // first one that fails.
    ok = ok && RegisterEngineScriptAssemblies() && RegisterTestScriptAssembly() && RegisterFieldTestScriptAssembly();
    const char* arguments[1] = {""};
    ok = ok && InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments);
    if (ok)
        RegisterValueTypeBindings(); // the curves, gradients and offsets the fields configure
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), FieldOptions(bigEndian));
    // _exit does not flush stdio buffers, so without this line buffered output explaining a failed
    // build would be lost.
    std::fflush(stdout);
    _exit(ok ? 0 : 3);
}

// Null when no active object has that path or when it carries no MonoBehaviour. The objects built
// here carry at most one, so there is no question of which is returned.
MonoBehaviour* FindBehaviour(const char* objectName)
{
    Transform* transform = FindActiveTransformWithPath(objectName);
    return transform ? transform->GetGameObject().QueryComponent<MonoBehaviour>() : nullptr;
}

// References are compared by instance ID, which ties a managed wrapper to the native object it
// stands for.
int IDOf(void* wrapper)
{
    return Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(wrapper));
}

// Filled by Check during the player's frame and read by RunPlayerChild after the player has
// returned, both in the same child process.
std::vector<std::string>& Findings()
{
    static std::vector<std::string> s_Findings;
    return s_Findings;
}

// Records the failure and carries on, so a single player run can report several broken field
// kinds. Code that would dereference a missing object needs its own guard.
void Check(bool condition, const std::string& what)
{
    if (!condition)
        Findings().push_back(what);
}

// Runs once, inside a frame of the player. It checks the loaded fields first, then the event, then
// a clone of Holder, and last, for big-endian data, the object stored in the older layout.
void CheckLoadedScene(bool bigEndian)
{
    MonoBehaviour* behaviour = FindBehaviour("Holder");
    Check(behaviour && behaviour->IsInstanceAlive(), "the Holder behaviour has its instance");
    if (!behaviour || !behaviour->IsInstanceAlive())
        return;
    Kinds& k = *reinterpret_cast<Kinds*>(behaviour->GetInstance());
    Check(k.i8 == -8 && k.u8 == 200 && k.i16 == -1600 && k.u16 == 1600, "8- and 16-bit integers");
    Check(k.i32 == 0x01020304 && k.u32 == 3200000000u, "32-bit integers");
    Check(k.i64 == -6400000000LL && k.u64 == 12800000000ULL, "64-bit integers");
    Check(k.f32 == 0.125f && k.f64 == 1e100 && k.flag && k.letter == u'Q', "floats, bool and char");
    Check(corvid::ToUTF8(k.text) == "scene text" && k.mood == Mood::Eager, "string and enum");
    Check(k.numbers && k.numbers->Length() == 2 && k.numbers->Data()[1] == 6, "int array");
    Check(k.weights && k.weights->Count() == 1 && (*k.weights)[0] == 0.5f, "float list");
    Check(k.names && k.names->Length() == 1 && corvid::ToUTF8(k.names->Data()[0]) == "only", "string array");
    Check(k.inner && k.inner->count == 12 && corvid::ToUTF8(k.inner->label) == "nested", "nested class");
    Check(k.pair.a == 3 && k.pair.b == 3.5f, "nested struct");
    Check(k.pairs && k.pairs->Count() == 1 && (*k.pairs)[0].a == 8, "list of structs");
    // Stays null when Other was not loaded. The checks below test it first, so a missing object
    // becomes a finding and not a crash.
    GameObject* other =
        FindActiveTransformWithPath("Other") ? &FindActiveTransformWithPath("Other")->GetGameObject() : nullptr;
    Check(other && IDOf(k.target) == other->GetInstanceID(), "reference to another scene object");
    Check(k.targets && k.targets->Length() == 1 &&
              IDOf(k.targets->Data()[0]) == behaviour->GetGameObject().GetInstanceID(),
          "array of references");
    Check(k.v3.z == 3.0f && k.rotation.w == 1.0f && k.color.g == 0.5f, "vector, rotation and colour");
    Check(k.tint.r == 1 && k.tint.a == 4 && k.area.width == 640.0f && k.box.m_Extents.y == 2.0f,
          "colour32, rect and bounds");
    Check(reinterpret_cast<float*>(&k.matrix)[4] == 7.0f && k.mask.m_Mask == (1 << 9), "matrix and layer mask");
    Check(k.cell2.m_X == -3 && k.cell3.m_Y == -6 && k.cells.m_Size.m_Z == 10 && k.grid.m_Height == -768,
          "integer vectors, bounds and rect");
    Check(k.tag.id == 0x7EADBEEF, "property name");
    Check(k.steps && k.steps->Length() == 1 && k.steps->Data()[0].m_Z == 2, "array of integer vectors");
    Check(k.padding && k.padding->get_top() == 12 && k.paddings && k.paddings->Length() == 1 && k.paddings->Data()[0] &&
              k.paddings->Data()[0]->get_right() == -3,
          "rectangle offsets");
    Check(k.curve && k.curve->get_length() == 2 && k.curve->Evaluate(2.0f) == 5.0f, "animation curve");
    Check(k.gradient && k.gradient->m_Ptr.value && static_cast<Gradient*>(k.gradient->m_Ptr.value)->GetKey(0).g == 0.5f,
          "gradient");
    // SetKinds never writes hidden, so 11 is the value a new instance starts with.
    Check(k.kept == 99 && k.hidden == 11, "private fields: SerializeField kept, the others not stored");
    // The persistent listener, resolved on the first invocation.
    Check(k.onHit != nullptr, "the event field");
    if (k.onHit)
    {
        // No argument is passed here: the 0.5 that HitBy receives comes from the value stored in
        // the listener.
        k.onHit->Invoke();
        Check(k.lastAmount == 0.5f, "the persistent listener ran with its stored argument");
    }
    // A copy of the scripted object: its fields copied, its self-references at the copy.
    Object* clone = CloneObject(behaviour->GetGameObject());
    GameObject* copy = dynamic_pptr_cast<GameObject*>(clone);
    MonoBehaviour* copied = copy ? copy->QueryComponent<MonoBehaviour>() : nullptr;
    Check(copied && copied->IsInstanceAlive(), "the copy is bound");
    if (copied && copied->IsInstanceAlive())
    {
        Kinds& c = *reinterpret_cast<Kinds*>(copied->GetInstance());
        // The addresses are compared as well, since equal field values would also be seen if both
        // behaviours shared one instance.
        Check(&c != &k && c.i32 == k.i32 && corvid::ToUTF8(c.text) == "scene text", "the copy's fields");
        Check(c.targets && IDOf(c.targets->Data()[0]) == copy->GetInstanceID(), "the copy refers to itself");
        // Other is not part of the cloned object, so this reference has no copy to move to.
        Check(other && IDOf(c.target) == other->GetInstanceID(), "outside references stay");
    }
    if (bigEndian)
    {
        MonoBehaviour* old = FindBehaviour("Old");
        Check(old && old->IsInstanceAlive(), "the older layout is bound to its current class");
        if (old && old->IsInstanceAlive())
        {
            Evolved& e = *reinterpret_cast<Evolved*>(old->GetInstance());
            Check(e.renamed == 4321, "a renamed field is read under its former name");
            Check(e.i16 == -99, "a widened field is converted");
            Check(e.f32 == 6.5f, "an unchanged field");
            Check(e.added == 42, "an added field keeps its initial value");
        }
    }
}

// The parameter is the byte order: true builds and loads big-endian scenes with type trees, false
// little-endian ones without.
class ScriptFieldPlayerTest : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // In this style a death-test child runs the test program afresh up to its own EXPECT_EXIT
        // and passes over the others. The child that runs the player therefore goes through SetUp
        // without rebuilding the data, and depends on finding the folder its parent filled.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-fields-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        // The data goes to app/Data below the folder, and RunPlayerChild passes app as the
        // application directory. The two paths have to stay in step.
        EXPECT_EXIT(BuildFieldDataAndExit(m_Folder->Path() + "/app/Data", GetParam()), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    // Runs the whole player in the child, with the checks hooked into one of its frames, and turns
    // the outcome into the exit code that the test expects to be 0.
    [[noreturn]] void RunPlayerChild(bool bigEndian)
    {
        const std::string app = m_Folder->Path() + "/app";
        const std::string root = m_Folder->Path() + "/root";
        const std::vector<std::string> switches{"-applicationDir", app, "-dataRoot", root, "-virtualClock"};
        // The frame callback below captures nothing, so it shares its state with this function
        // through statics.
        static bool s_Checked = false;
        static bool s_BigEndian = false;
        s_BigEndian = bigEndian;
        test_scripts::g_OnFrame = [](int frame)
        {
            // The flag keeps the checks to one run even if frame 2 is reported again, which
            // matters because CheckLoadedScene clones an object.
            if (frame == 2 && !s_Checked)
            {
                s_Checked = true;
                CheckLoadedScene(s_BigEndian);
            }
        };
        // Posted before the player starts, since Run returns only once the player has ended and
        // this script is what ends it.
        UIControlInput::postScript("wait 1\nterminate\n");
        const int status = test_player::Run(switches,
                                            []
                                            {
                                                RegisterTestScriptAssembly();
                                                RegisterFieldTestScriptAssembly();
                                            });
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        // Without this, a player that quit before frame 2 would leave Findings() empty and pass as
        // a success.
        checks.Expect(s_Checked, "the scene ran its frames");
        for (const std::string& finding : Findings())
            checks.Expect(false, finding);
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_P(ScriptFieldPlayerTest, LoadedScenesCarryEveryFieldKind)
{
    EXPECT_EXIT(RunPlayerChild(GetParam()), testing::ExitedWithCode(0), "");
}

// The suffix replaces the parameter's index in the test names, so a failure shows its byte order
// at once.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ScriptFieldPlayerTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info)
                         { return info.param ? "BigEndian" : "LittleEndian"; });
} // namespace script_field_player_tests
