// Bytes -> a serialized file held in memory -> every object produced and read,
// then given the consistency and awake passes of a scene load; a time manager
// among them must hold settings in range and runs frames, so damaged clock
// settings that would hang the fixed-step loop are found.
//
//   SerializedFileFuzzer -write_serialized_seeds=/tmp/sf-seeds   // data-builder files and fixtures, then exits
//   SerializedFileFuzzer -max_total_time=600 /tmp/sf-corpus /tmp/sf-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(ORRERY_ALLOCATOR_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace serialized_file_fuzzer
{
const char* const kSeedFlag = "-write_serialized_seeds=";
// Far above the fixed steps of any frame with settings the consistency pass lets through.
const int kRunawayFixedSteps = (1 << 20) + 16;

[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "SerializedFileFuzzer: %s\n", what);
    abort();
}

// The frames a loaded time manager runs first: none may spin in its fixed-step catch-up.
void RunFrames(TimeManager& time)
{
    // What the consistency pass guarantees, whatever the file held.
    const float fixed = time.GetFixedDeltaTime();
    if (!(fixed >= 0.0001f && fixed <= 10.0f) || !(time.GetMaximumTimestep() >= fixed) ||
        !(time.GetMaximumParticleTimestep() >= fixed) ||
        !(time.GetTimeScale() >= 0.0f && time.GetTimeScale() <= 100.0f))
        Fail("a loaded time manager kept settings out of range");
    time.ResetTime(true);
    for (int frame = 0; frame < 4; ++frame)
    {
        time.Update();
        int steps = 0;
        while (time.StepFixedTime())
        {
            if (++steps == kRunawayFixedSteps)
                Fail("the fixed-step catch-up of a loaded time manager does not end");
        }
    }
}

void LoadObjects(SerializedFile& file)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<int> produced;
    for (const auto& entry : file.GetObjects())
    {
        const Orrery::Type* type = nullptr;
        LocalSerializedObjectIdentifier script;
        MemLabelId label = kMemBaseObject;
        if (!file.GetProduceData(entry.first, type, script, label) || type == nullptr || type->IsAbstract())
            continue;
        Object* object = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            continue;
        TypeTree* stored = nullptr;
        bool tolerant = false;
        file.ReadObject(entry.first, kCreateObjectDefault, false, &stored, &tolerant, *object);
        queue.Add(*object, stored, tolerant);
        produced.push_back(object->GetInstanceID());
    }
    // As a scene load integrates its objects.
    queue.PersistentManagerAwakeFromLoad();
    for (int id : produced)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->Is<TimeManager>())
            RunFrames(*static_cast<TimeManager*>(object));
    }
    for (int id : produced)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
    }
}

bool WriteFixture(const std::string& folder, int version, bool bigEndian, bool typeTrees)
{
    TimeManager* time = Object::Produce<TimeManager>();
    GameObject* gameObject = Object::Produce<GameObject>();
    Transform* transform = Object::Produce<Transform>();
    if (time == nullptr || gameObject == nullptr || transform == nullptr)
        return false;
    time->Reset();
    gameObject->SetName("Seed");
    gameObject->AddFirstTransformComponentInternal(transform);

    SerializedFileWriter writer;
    writer.SetFormatVersion(version);
    writer.SetBigEndian(bigEndian);
    writer.SetEnableTypeTrees(typeTrees);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    const uint8_t raw[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    const bool ok = writer.AddObject(1, *time) && writer.AddObject(2, *gameObject) && writer.AddObject(3, *transform) &&
                    writer.AddRawObject(4, 9999, raw, sizeof(raw)) && writer.WriteToMemory(image);
    DestroySingleObject(gameObject);
    DestroySingleObject(transform);
    DestroySingleObject(time);
    const std::string name =
        "fixture-v" + std::to_string(version) + (bigEndian ? "-be" : "-le") + (typeTrees ? "-trees" : "-notrees");
    return ok && WriteFuzzSeed(folder, name.c_str(), image.data(), image.size());
}

// The text and canvas records on one rect-transform object: a font, a text
// mesh, a screen-space canvas, a half-transparent group and a canvas renderer.
bool WriteTextAndCanvasFixture(const std::string& folder, bool typeTrees)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    UI::RectTransform* rect = Object::Produce<UI::RectTransform>();
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    TextRenderingPrivate::TextMesh* text = Object::Produce<TextRenderingPrivate::TextMesh>();
    UI::Canvas* canvas = Object::Produce<UI::Canvas>();
    UI::CanvasGroup* group = Object::Produce<UI::CanvasGroup>();
    UI::CanvasRenderer* renderer = Object::Produce<UI::CanvasRenderer>();
    bool ok = gameObject != nullptr && rect != nullptr && font != nullptr && text != nullptr && canvas != nullptr &&
              group != nullptr && renderer != nullptr;
    if (ok)
    {
        rect->Reset();
        gameObject->SetName("Seed");
        gameObject->AddFirstTransformComponentInternal(rect);
        font->Reset();
        font->SetName("Seed Font");
        text->Reset();
        text->SetFont(PPtr<TextRendering::Font>(font->GetInstanceID()));
        text->SetText("Seed <b>text</b>");
        canvas->Reset();
        canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
        group->Reset();
        group->SetAlpha(0.5f);
        renderer->Reset();
        SerializedFileWriter writer;
        writer.SetEnableTypeTrees(typeTrees);
        dynamic_array<uint8_t> image(kMemTempAlloc);
        ok = writer.AddObject(1, *gameObject) && writer.AddObject(2, *rect) && writer.AddObject(3, *font) &&
             writer.AddObject(4, *text) && writer.AddObject(5, *canvas) && writer.AddObject(6, *group) &&
             writer.AddObject(7, *renderer) && writer.WriteToMemory(image);
        const std::string name = std::string("text-and-canvas") + (typeTrees ? "-trees" : "-notrees");
        ok = ok && WriteFuzzSeed(folder, name.c_str(), image.data(), image.size());
    }
    for (Object* object : std::initializer_list<Object*>{renderer, group, canvas, text, font, gameObject, rect})
        if (object != nullptr)
            DestroySingleObject(object);
    return ok;
}

// The data builder's player files, copied flat into the seed folder; scene 0
// also holds a trigger box, a mesh collider, a text mesh and a quad drawn by a
// procedural material (its package, material and texture records in the shared assets),
// and a rig with an Animator and a bobber with a legacy Animation (their clips and
// controller in the shared assets).
bool WriteBuilderSeeds(const std::string& folder)
{
    const std::string data = folder + "/.data-builder";
    DataBuilderOptions options;
    std::vector<DataBuilderGameObject> objects(6);
    objects[0].name = "Gate";
    objects[0].boxSize = Vector3f(2.0f, 0.5f, 2.0f);
    objects[0].boxIsTrigger = true;
    objects[1].name = "Slab";
    objects[1].position = Vector3f(4.0f, 0.0f, 0.0f);
    objects[1].mesh = "Cube.fbx";
    objects[1].meshCollider = true;
    objects[2].name = "Label";
    objects[2].position = Vector3f(0.0f, 2.0f, 0.0f);
    objects[2].text = "Seed";
    objects[3].name = "Rig";
    objects[4].name = "Tip";
    objects[4].parent = 3;
    objects[5].name = "Bobber";
    options.sceneObjects = {objects};
    options.proceduralPackage = "Checker";
    options.animatorFixture = true;
    if (!BuildPlayerDataFolder(core::string(data.c_str()), options))
        return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data, error))
    {
        if (!entry.is_regular_file())
            continue;
        const std::string target = folder + "/builder-" + entry.path().filename().string();
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return false;
    }
    std::filesystem::remove_all(data, error);
    return !error;
}

// Handles -write_serialized_seeds=DIR before libFuzzer sees the arguments.
void WriteSeedsIfAsked(int argc, char** argv)
{
    std::string folder;
    if (!FindSeedFolder(argc, argv, kSeedFlag, folder))
        return;
    if (GetFileSystem() == nullptr && !FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()))
        Fail("the file system did not start");
#if defined(ORRERY_ALLOCATOR_ASAN)
    // The data builder leaves its managers (physics, renderer scene, built-in
    // resources) for the process's lifetime, and this mode exits right after.
    __lsan_disable();
#endif
    bool ok = WriteBuilderSeeds(folder);
    for (bool typeTrees : {true, false})
        ok = ok && WriteTextAndCanvasFixture(folder, typeTrees);
    // Version 3 stores no meta flags, so it cannot hold the aligned records.
    for (int version : {2, 5, 8, 9, 10, 11, 13, 14, 15, 16, 17})
        for (bool bigEndian : {false, true})
        {
            ok = ok && WriteFixture(folder, version, bigEndian, true);
            if (version >= 13)
                ok = ok && WriteFixture(folder, version, bigEndian, false);
        }
    fprintf(stderr,
            ok ? "SerializedFileFuzzer: seeds written to %s\n" : "SerializedFileFuzzer: could not write seeds to %s\n",
            folder.c_str());
    exit(ok ? 0 : 1);
}
} // namespace serialized_file_fuzzer

#if defined(ORRERY_ALLOCATOR_ASAN)
// The physics library is not instrumented, so its pair cache's tables, grown
// while the builder's world lives, are not traced back to it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:btHashedOverlappingPairCache::growTables\n";
}
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    serialized_file_fuzzer::WriteSeedsIfAsked(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t kBlock = 256;
    // Whole blocks, so the last one may be served complete.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.resize((size / kBlock + 1) * kBlock);
    std::vector<uint8_t*> blocks;
    for (size_t offset = 0; offset < bytes.size(); offset += kBlock)
        blocks.push_back(bytes.data() + offset);

    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    CacheReaderBase* cacher = ORRERY_NEW(MemoryCacherReadBlocks, kMemSerialization)(blocks.data(), size, kBlock);
    ResourceImageGroup group;
    if (file->InitializeReadFromCacher(cacher, group, 0, 0, -1) == 0)
        serialized_file_fuzzer::LoadObjects(*file);
    file->Release();
    return 0;
}
