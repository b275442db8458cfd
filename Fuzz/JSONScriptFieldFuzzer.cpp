// JSON text -> a script class's JSON read queue: a behaviour with fields of every
// kind (numbers, enums, strings, arrays, lists, nested objects and structs,
// references, curves, gradients, offsets), one with curves, the a-to-e class
// and a class whose nesting runs in a cycle. Whatever the text, the fields read
// as what it says or keep their values, nothing crashes or allocates without
// bound, and the object writes back out.
//
// Input: byte 0 picks the class (modulo 4), then the text.
//
//   JSONScriptFieldFuzzer -write_json_field_seeds=/tmp/jsonfield-seeds   // written objects, then exits
//   JSONScriptFieldFuzzer -max_total_time=600 /tmp/jsonfield-corpus /tmp/jsonfield-seeds
#include "Fuzz/FuzzEngine.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/Tests/JSONTestScripts.h"
#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "corvid/Heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Curves, gradients and offsets own native records that only their managed
// wrappers point to, in the collector's heap, which the leak checker does not
// scan (finalisers free them).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace json_script_field_fuzzer
{
const char* const kSeedFlag = "-write_json_field_seeds=";
const int kClassCount = 4;

template <class T> corvid::Object* New()
{
    auto* object = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    corvid_runtime_object_init(object);
    return object;
}

corvid::Object* NewOfKind(int kind)
{
    switch (kind % kClassCount)
    {
    case 0:
        return New<FieldScripts::Kinds>();
    case 1:
        return New<FieldScripts::Curved>();
    case 2:
        return New<JSONScripts::Simple>();
    default:
        return New<FieldScripts::Cyclic>();
    }
}

ScriptingObjectPtr Obj(corvid::Object* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}

// Each class's fields as its own write queue prints them, pretty and compact.
bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (int kind = 0; kind < kClassCount; ++kind)
        for (bool pretty : {false, true})
        {
            const core::string text = WriteScriptObjectToJSON(Obj(NewOfKind(kind)), 0, pretty);
            std::string seed(1, char(kind));
            seed += text.c_str();
            char name[32];
            std::snprintf(name, sizeof(name), "class-%d-%s", kind, pretty ? "pretty" : "compact");
            ok = ok && WriteFuzzSeed(folder, name, seed.data(), seed.size());
        }
    return ok;
}
} // namespace json_script_field_fuzzer

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace json_script_field_fuzzer;
    StartFuzzEngine(*argc, *argv);
    if (!StartWebServicesScripts())
        abort();
    std::string folder;
    if (FindSeedFolder(*argc, *argv, kSeedFlag, folder))
        exit(WriteSeeds(folder) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace json_script_field_fuzzer;
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    corvid::Object* object = NewOfKind(data[0]);
    ReadScriptObjectFromJSON(text.c_str(), Obj(object));
    // A second read over what the first left, as a reused object would be.
    ReadScriptObjectFromJSON(text.c_str(), Obj(object));
    WriteScriptObjectToJSON(Obj(object));
    // Unreachable objects and their native records go, as at a frame's finalizer point.
    static unsigned s_Runs = 0;
    if (++s_Runs % 256 == 0)
    {
        corvid::heap::Collect();
        corvid::heap::RunFinalizers();
    }
    return 0;
}
