#pragma once
// Shared pieces of the serialized-file tests: a test asset class with one field
// of each layout kind, a reference mapper that turns (file index, path id) into
// fake instance ids, a memory block source and a byte builder for hand-made files.
//
//   serialized_file_tests::SetUpTestAsset();
//   SFTestAsset* asset = serialized_file_tests::NewAsset();
//   serialized_file_tests::FakeFilePersistence persistence;   // (f, id) -> 1000 * f + id
//   SerializedFile* file = serialized_file_tests::OpenInMemory(bytes, result);
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace serialized_file_tests
{
class SFTestAsset : public EditorExtension
{
public:
    typedef EditorExtension Super;
    static Orrery::Type& TypeRecord()
    {
        static Orrery::Type s_Type;
        return s_Type;
    }
    static const Orrery::Type* GetTypeStatic() { return &TypeRecord(); }
    static const char* GetTypeString() { return "SFTestAsset"; }
    const Orrery::Type* GetTypeVirtualInternal() const override { return GetTypeStatic(); }
    DECLARE_OBJECT_SERIALIZE()
public:
    SFTestAsset(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_Values(kMemDefault) {}

    int32_t m_Int = 0;
    bool m_Flag = false;
    int16_t m_Short = 0;
    float m_Float = 0;
    core::string m_Text;
    dynamic_array<int32_t> m_Values;
    PPtr<Object> m_Local;
    PPtr<Object> m_External;
    int64_t m_Big = 0;
};

enum
{
    kTestAssetClassID = 31001 // fits the 16-bit class field of versions before 16
};

void SetUpTestAsset();
SFTestAsset* NewAsset();
void FillAsset(SFTestAsset& asset);

// (file index, path id) <-> 1000 * file index + path id; nothing else.
class FakeFilePersistence : public IObjectPersistence
{
public:
    FakeFilePersistence() : m_Previous(GetObjectPersistence()) { SetObjectPersistence(this); }
    ~FakeFilePersistence() override { SetObjectPersistence(m_Previous); }
    bool IsObjectAvailable(int) override { return false; }
    Object* ReadObject(int, int) override { return nullptr; }
    void MakeObjectUnpersistent(int, int) override {}
    Object* PreallocateObjectThreaded(int) override { return nullptr; }
    Object* GetPartiallyLoadedObject(int) override { return nullptr; }
    void InstanceIDToLocalSerializedObjectIdentifier(int, LocalSerializedObjectIdentifier& identifier) override
    {
        identifier = LocalSerializedObjectIdentifier();
    }
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        return int(1000 * identifier.localSerializedFileIndex + identifier.localIdentifierInFile);
    }

private:
    IObjectPersistence* m_Previous;
};

// A contiguous image served as equally sized blocks; the file owns the cacher, the test the bytes.
struct MemoryImage
{
    explicit MemoryImage(const uint8_t* data, size_t size, size_t blockSize = 256) : bytes(data, data + size)
    {
        bytes.resize(size + blockSize); // the last block may be read whole
        for (size_t offset = 0; offset < size || offset == 0; offset += blockSize)
            blocks.push_back(bytes.data() + offset);
        length = size;
        cacheSize = blockSize;
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    size_t length;
    size_t cacheSize;
};

// Opens the image; the file is released and null returned when opening fails.
SerializedFile* OpenInMemory(MemoryImage& image, int& result, uint32_t flags = 0, uint32_t readOffset = 0,
                             int64_t readableSize = -1);

// Builds bytes by hand, in a chosen byte order.
class Bytes
{
public:
    explicit Bytes(bool bigEndian = false) : m_BigEndian(bigEndian) {}
    template <class T> Bytes& Put(T value)
    {
        for (size_t i = 0; i < sizeof(T); i++)
        {
            const size_t shift = 8 * (m_BigEndian ? sizeof(T) - 1 - i : i);
            data.push_back(uint8_t(uint64_t(value) >> shift));
        }
        return *this;
    }
    Bytes& BE32(uint32_t value)
    {
        data.push_back(uint8_t(value >> 24));
        data.push_back(uint8_t(value >> 16));
        data.push_back(uint8_t(value >> 8));
        data.push_back(uint8_t(value));
        return *this;
    }
    Bytes& Text(const char* text)
    {
        data.insert(data.end(), text, text + strlen(text) + 1);
        return *this;
    }
    Bytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Bytes& Append(const std::vector<uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& Align4(size_t origin)
    {
        while ((data.size() - origin) % 4 != 0)
            data.push_back(0);
        return *this;
    }
    void PatchBE32(size_t at, uint32_t value)
    {
        data[at] = uint8_t(value >> 24);
        data[at + 1] = uint8_t(value >> 16);
        data[at + 2] = uint8_t(value >> 8);
        data[at + 3] = uint8_t(value);
    }
    std::vector<uint8_t> data;

private:
    bool m_BigEndian;
};
} // namespace serialized_file_tests
