// Bytes -> a serialized file held in memory -> every object produced and read.
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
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
    {
        for (const auto& entry : file->GetObjects())
        {
            const Orrery::Type* type = nullptr;
            LocalSerializedObjectIdentifier script;
            MemLabelId label = kMemBaseObject;
            if (!file->GetProduceData(entry.first, type, script, label) || type == nullptr || type->IsAbstract())
                continue;
            Object* object = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
            if (object == nullptr)
                continue;
            TypeTree* stored = nullptr;
            bool tolerant = false;
            file->ReadObject(entry.first, kCreateObjectDefault, false, &stored, &tolerant, *object);
            DestroySingleObject(object);
        }
    }
    file->Release();
    return 0;
}
