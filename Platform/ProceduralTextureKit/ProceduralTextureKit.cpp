#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

// Package:  "OPKG", u32 version 1, u32 graph count, then per graph: u16 name
//           length + name, u32 input count, u32 output count, inputs (u32 uid,
//           u32 type, u16 length + identifier), outputs (5 x u32).
// Binary:   "OLNK", u32 version 1, u32 input count, inputs (u32 uid, u32 type,
//           u16 length + identifier), u32 constant count, constants (u32 uid,
//           4 x i32), u32 source count, sources (5 x u32), u32 output count,
//           outputs (u32 uid, u32 format, u32 mips, 68-byte shuffle record).
namespace procedural_texture_kit_detail
{
const uint32_t kPackageMagic = 0x474B504Fu; // "OPKG"
const uint32_t kBinaryMagic = 0x4B4E4C4Fu;  // "OLNK"
const uint32_t kFormatVersion = 1;
const uint32_t kMaxCount = 4096;
const uint32_t kMaxSide = 4096;

struct Input
{
    uint32_t uid = 0;
    uint32_t type = 0;
    std::string identifier;
};

struct Source
{
    uint32_t uid = 0;
    uint32_t kind = 0;
    uint32_t colorA = 0;
    uint32_t colorB = 0;
    uint32_t parameter = 0;
};

struct MadeOutput
{
    uint32_t uid = 0;
    uint32_t format = 0;
    uint32_t mips = 0;
    SubstanceShuffleRecord shuffle{};
    bool selected = false;
};

class Writer
{
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Text(const std::string& text)
    {
        const size_t length = std::min<size_t>(text.size(), 0xFFFF);
        bytes.push_back(uint8_t(length));
        bytes.push_back(uint8_t(length >> 8));
        bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
    }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<uint8_t> bytes;
};

class Reader
{
public:
    Reader(const void* data, size_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(data ? size : 0) {}
    bool U32(uint32_t& v)
    {
        if (m_Size - m_Offset < 4)
            return Fail();
        v = uint32_t(m_Data[m_Offset]) | (uint32_t(m_Data[m_Offset + 1]) << 8) |
            (uint32_t(m_Data[m_Offset + 2]) << 16) | (uint32_t(m_Data[m_Offset + 3]) << 24);
        m_Offset += 4;
        return true;
    }
    bool Count(uint32_t& v) { return U32(v) && (v <= kMaxCount || Fail()); }
    bool Text(std::string& text)
    {
        if (m_Size - m_Offset < 2)
            return Fail();
        const size_t length = size_t(m_Data[m_Offset]) | (size_t(m_Data[m_Offset + 1]) << 8);
        m_Offset += 2;
        if (m_Size - m_Offset < length)
            return Fail();
        text.assign(reinterpret_cast<const char*>(m_Data + m_Offset), length);
        m_Offset += length;
        return true;
    }
    bool Raw(void* out, size_t size)
    {
        if (m_Size - m_Offset < size)
            return Fail();
        std::memcpy(out, m_Data + m_Offset, size);
        m_Offset += size;
        return true;
    }
    bool AtEnd() const { return m_Offset == m_Size; }

private:
    bool Fail()
    {
        m_Offset = m_Size;
        return false;
    }
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

bool ReadSource(Reader& reader, Source& source)
{
    return reader.U32(source.uid) && reader.U32(source.kind) && reader.U32(source.colorA) &&
           reader.U32(source.colorB) && reader.U32(source.parameter) && source.kind < kSubstanceOutputKindCount;
}

bool ReadInput(Reader& reader, Input& input)
{
    return reader.U32(input.uid) && reader.U32(input.type) && reader.Text(input.identifier) && input.type <= 10 &&
           input.type != 7;
}

// 0..1 float of channel c (0 R ... 3 A) of an RGBA8 colour.
float Channel(uint32_t color, uint32_t c)
{
    return float((color >> (8 * (c & 3))) & 0xFF) / 255.0f;
}

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Value noise in 0..1, smooth between lattice points `cell` pixels apart.
float Noise(uint32_t seed, float x, float y, uint32_t cell)
{
    const float scale = 1.0f / float(std::max<uint32_t>(cell, 1));
    const float fx = x * scale, fy = y * scale;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    auto lattice = [seed](int a, int b)
    {
        return float(Hash(seed * 0x9E3779B9u ^ Hash(uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u)) & 0xFFFF) /
               65535.0f;
    };
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * sx;
    const float bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

struct RenderValues
{
    uint32_t seed = 0;
    float time = 0;
};

// One channel of a source drawing at pixel (x, y) of a width x height level.
float SampleSource(const Source& source, const RenderValues& values, int x, int y, int width, int height,
                   uint32_t channel)
{
    switch (source.kind)
    {
    case kSubstanceOutputSolid:
        return Channel(source.colorA, channel);
    case kSubstanceOutputChecker:
    {
        const uint32_t cells = std::max<uint32_t>(source.parameter, 1);
        const int cx = int(uint64_t(x) * cells / uint64_t(width)), cy = int(uint64_t(y) * cells / uint64_t(height));
        return Channel(((cx + cy) & 1) != 0 ? source.colorB : source.colorA, channel);
    }
    case kSubstanceOutputGradient:
    {
        float t = width > 1 ? float(x) / float(width - 1) : 0.0f;
        t = t + values.time - std::floor(t + values.time);
        return Channel(source.colorA, channel) +
               (Channel(source.colorB, channel) - Channel(source.colorA, channel)) * t;
    }
    case kSubstanceOutputNoise:
    {
        const float t = Noise(values.seed, float(x), float(y), source.parameter);
        return Channel(source.colorA, channel) +
               (Channel(source.colorB, channel) - Channel(source.colorA, channel)) * t;
    }
    default:
    {
        if (channel == 3)
            return 1.0f;
        // The normal of the noise height field, by central differences.
        const float dx = Noise(values.seed, float(x + 1), float(y), source.parameter) -
                         Noise(values.seed, float(x - 1), float(y), source.parameter);
        const float dy = Noise(values.seed, float(x), float(y + 1), source.parameter) -
                         Noise(values.seed, float(x), float(y - 1), source.parameter);
        float n[3] = {-dx * 4.0f, -dy * 4.0f, 1.0f};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        return n[channel] / length * 0.5f + 0.5f;
    }
    }
}

uint8_t ToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

uint64_t LevelBytes(uint32_t format, int width, int height)
{
    if (format == kSubstancePixelFormatPVRTC4)
        return uint64_t(std::max(width, 8)) * uint64_t(std::max(height, 8)) / 2;
    return uint64_t(width) * uint64_t(height) * 4;
}

int FullChain(int width, int height)
{
    int count = 1;
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++count;
    return count;
}

uint32_t MortonBlock(int xBlocks, int yBlocks, int bx, int by)
{
    int m = 0;
    while ((1 << (m + 1)) <= std::min(xBlocks, yBlocks))
        ++m;
    uint32_t number = 0;
    for (int i = 0; i < m; ++i)
    {
        number |= uint32_t((by >> i) & 1) << (2 * i);
        number |= uint32_t((bx >> i) & 1) << (2 * i + 1);
    }
    number |= uint32_t(yBlocks >= xBlocks ? by >> m : bx >> m) << (2 * m);
    return number;
}

// The simple PVRTC 4-bit encoder: each block carries its mean colour as both
// colours (opaque form) with zero modulation, so decoding interpolates the
// block means.
void EncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* out)
{
    const int paddedW = std::max(width, 8), paddedH = std::max(height, 8);
    const int xBlocks = paddedW / 4, yBlocks = paddedH / 4;
    for (int by = 0; by < yBlocks; ++by)
        for (int bx = 0; bx < xBlocks; ++bx)
        {
            uint32_t sum[3] = {0, 0, 0};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const int px = std::min(bx * 4 + x, width - 1), py = std::min(by * 4 + y, height - 1);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgba[(size_t(py) * size_t(width) + size_t(px)) * 4 + size_t(c)];
                }
            const uint32_t r = sum[0] / 16 >> 3, g = sum[1] / 16 >> 3, b = sum[2] / 16 >> 3;
            const uint32_t colourA = 0x8000u | (r << 10) | (g << 5) | ((b >> 1) << 1);
            const uint32_t colourB = 0x8000u | (r << 10) | (g << 5) | b;
            const uint32_t colour = colourA | (colourB << 16);
            uint8_t* block = out + 8 * size_t(MortonBlock(xBlocks, yBlocks, bx, by));
            std::memset(block, 0, 4);
            for (int i = 0; i < 4; ++i)
                block[4 + i] = uint8_t(colour >> (8 * i));
        }
}
} // namespace procedural_texture_kit_detail

using namespace procedural_texture_kit_detail;

struct SubstanceLinkerContext
{
    SubstanceLinkerUIDCallback uidCallback = nullptr;
};

struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    std::vector<Input> inputs;
    std::map<uint32_t, Source> sources;
    std::map<uint32_t, std::vector<int32_t>> constants;
    std::vector<MadeOutput> outputs;
    std::set<uint32_t> selectedSources;
    std::vector<uint8_t> linked;
    uint32_t nextUID = 1;
};

struct SubstanceContext
{
    SubstanceCallbacks callbacks{};
};

struct SubstanceHandle_
{
    SubstanceContext* context = nullptr;
    std::vector<Input> inputs;
    std::vector<std::array<float, 4>> floatValues;
    uint32_t publicInputs = 0; // the first inputs; constants follow them
    std::map<uint32_t, Source> sources;
    std::vector<MadeOutput> outputs;
    std::vector<uint32_t> pushedOutputs;
    uint64_t memoryBudget = 0;
};

int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t, uint32_t)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    *context = new (std::nothrow) SubstanceLinkerContext();
    return *context != nullptr ? kSubstanceKitOK : kSubstanceKitOutOfMemory;
}

int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, SubstanceLinkerUIDCallback callback)
{
    if (context == nullptr || kind != kSubstanceLinkerCallbackUIDCollision)
        return kSubstanceKitInvalidArgument;
    context->uidCallback = callback;
    return kSubstanceKitOK;
}

int substanceLinkerContextRelease(SubstanceLinkerContext* context)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    delete context;
    return kSubstanceKitOK;
}

int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (handle == nullptr || context == nullptr)
        return kSubstanceKitInvalidArgument;
    *handle = new (std::nothrow) SubstanceLinkerHandle();
    if (*handle == nullptr)
        return kSubstanceKitOutOfMemory;
    (*handle)->context = context;
    return kSubstanceKitOK;
}

int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size)
{
    if (handle == nullptr || bytes == nullptr)
        return kSubstanceKitInvalidArgument;
    // The whole package is read before anything is added, so a damaged one changes nothing.
    Reader reader(bytes, size);
    uint32_t magic = 0, version = 0, graphCount = 0;
    if (!reader.U32(magic) || magic != kPackageMagic || !reader.U32(version) || version != kFormatVersion ||
        !reader.Count(graphCount) || graphCount == 0)
        return kSubstanceKitInvalidData;
    std::vector<Input> inputs;
    std::vector<Source> sources;
    for (uint32_t g = 0; g < graphCount; ++g)
    {
        std::string name;
        uint32_t inputCount = 0, outputCount = 0;
        if (!reader.Text(name) || !reader.Count(inputCount) || !reader.Count(outputCount))
            return kSubstanceKitInvalidData;
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            Input input;
            if (!ReadInput(reader, input))
                return kSubstanceKitInvalidData;
            inputs.push_back(input);
        }
        for (uint32_t i = 0; i < outputCount; ++i)
        {
            Source source;
            if (!ReadSource(reader, source))
                return kSubstanceKitInvalidData;
            sources.push_back(source);
        }
    }
    if (!reader.AtEnd())
        return kSubstanceKitInvalidData;

    auto taken = [handle](uint32_t uid)
    {
        if (handle->sources.count(uid) != 0)
            return true;
        for (const Input& input : handle->inputs)
            if (input.uid == uid)
                return true;
        for (const MadeOutput& output : handle->outputs)
            if (output.uid == uid)
                return true;
        return false;
    };
    auto fresh = [handle, &taken]()
    {
        while (taken(handle->nextUID))
            ++handle->nextUID;
        return handle->nextUID++;
    };
    for (Input& input : inputs)
    {
        if (taken(input.uid))
        {
            const uint32_t previous = input.uid;
            input.uid = fresh();
            if (handle->context->uidCallback != nullptr)
                handle->context->uidCallback(handle, 1, previous, input.uid);
        }
        handle->inputs.push_back(input);
    }
    for (Source& source : sources)
    {
        if (taken(source.uid))
        {
            const uint32_t previous = source.uid;
            source.uid = fresh();
            if (handle->context->uidCallback != nullptr)
                handle->context->uidCallback(handle, 0, previous, source.uid);
        }
        handle->sources[source.uid] = source;
    }
    return kSubstanceKitOK;
}

int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* newUID, int pixelFormat, int mipmapCount,
                                      int, const SubstanceShuffleRecord* shuffle)
{
    if (handle == nullptr || newUID == nullptr || shuffle == nullptr || mipmapCount < 0)
        return kSubstanceKitInvalidArgument;
    if (pixelFormat != kSubstancePixelFormatRGBA8 && pixelFormat != kSubstancePixelFormatPVRTC4)
        return kSubstanceKitUnsupported;
    for (const SubstanceShuffleChannel& channel : shuffle->channels)
        if (handle->sources.count(channel.sourceUID) == 0 || channel.sourceChannel > 3)
            return kSubstanceKitNotFound;
    MadeOutput output;
    output.format = uint32_t(pixelFormat);
    output.mips = uint32_t(mipmapCount);
    output.shuffle = *shuffle;
    uint32_t uid = handle->nextUID;
    for (;; ++uid)
    {
        bool used = handle->sources.count(uid) != 0;
        for (const Input& input : handle->inputs)
            used = used || input.uid == uid;
        for (const MadeOutput& made : handle->outputs)
            used = used || made.uid == uid;
        if (!used)
            break;
    }
    handle->nextUID = uid + 1;
    output.uid = uid;
    handle->outputs.push_back(output);
    *newUID = uid;
    return kSubstanceKitOK;
}

int substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t values[4])
{
    if (handle == nullptr || values == nullptr)
        return kSubstanceKitInvalidArgument;
    for (const Input& input : handle->inputs)
        if (input.uid == inputUID)
        {
            handle->constants[inputUID] = std::vector<int32_t>(values, values + 4);
            return kSubstanceKitOK;
        }
    return kSubstanceKitNotFound;
}

int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int mode, uint32_t uid)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    if (mode == 2)
    {
        handle->selectedSources.clear();
        return kSubstanceKitOK;
    }
    if (mode != 1)
        return kSubstanceKitInvalidArgument;
    if (handle->sources.count(uid) == 0)
        return kSubstanceKitNotFound;
    handle->selectedSources.insert(uid);
    return kSubstanceKitOK;
}

int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** bytes, size_t* size)
{
    if (handle == nullptr || bytes == nullptr || size == nullptr)
        return kSubstanceKitInvalidArgument;
    // A made output is kept when its red channel's source is selected.
    std::vector<const MadeOutput*> kept;
    std::set<uint32_t> usedSources;
    for (const MadeOutput& output : handle->outputs)
        if (handle->selectedSources.count(output.shuffle.channels[0].sourceUID) != 0)
        {
            kept.push_back(&output);
            for (const SubstanceShuffleChannel& channel : output.shuffle.channels)
                usedSources.insert(channel.sourceUID);
        }
    if (kept.empty())
        return kSubstanceKitNothingToLink;
    Writer writer;
    writer.U32(kBinaryMagic);
    writer.U32(kFormatVersion);
    std::vector<const Input*> inputs;
    for (const Input& input : handle->inputs)
        if (handle->constants.count(input.uid) == 0)
            inputs.push_back(&input);
    writer.U32(uint32_t(inputs.size()));
    for (const Input* input : inputs)
    {
        writer.U32(input->uid);
        writer.U32(input->type);
        writer.Text(input->identifier);
    }
    // Constants travel with the identifier so that the engine still reads them by name.
    writer.U32(uint32_t(handle->constants.size()));
    for (const auto& constant : handle->constants)
    {
        std::string identifier;
        for (const Input& input : handle->inputs)
            if (input.uid == constant.first)
                identifier = input.identifier;
        writer.Text(identifier);
        for (int32_t v : constant.second)
            writer.U32(uint32_t(v));
    }
    writer.U32(uint32_t(usedSources.size()));
    for (uint32_t uid : usedSources)
    {
        const Source& source = handle->sources[uid];
        writer.U32(source.uid);
        writer.U32(source.kind);
        writer.U32(source.colorA);
        writer.U32(source.colorB);
        writer.U32(source.parameter);
    }
    writer.U32(uint32_t(kept.size()));
    for (const MadeOutput* output : kept)
    {
        writer.U32(output->uid);
        writer.U32(output->format);
        writer.U32(output->mips);
        writer.Raw(&output->shuffle, sizeof(output->shuffle));
    }
    handle->linked = std::move(writer.bytes);
    *bytes = handle->linked.data();
    *size = handle->linked.size();
    return kSubstanceKitOK;
}

int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    delete handle;
    return kSubstanceKitOK;
}

int substanceContextInit(SubstanceContext** context, const SubstanceCallbacks& callbacks)
{
    if (context == nullptr || callbacks.allocate == nullptr || callbacks.outputCompleted == nullptr)
        return kSubstanceKitInvalidArgument;
    *context = new (std::nothrow) SubstanceContext();
    if (*context == nullptr)
        return kSubstanceKitOutOfMemory;
    (*context)->callbacks = callbacks;
    return kSubstanceKitOK;
}

int substanceContextRelease(SubstanceContext* context)
{
    if (context == nullptr)
        return kSubstanceKitInvalidArgument;
    delete context;
    return kSubstanceKitOK;
}

namespace
{
struct NamedConstant
{
    std::string identifier;
    int32_t values[4];
};
} // namespace

int substanceHandleInit(SubstanceHandle_** handle, SubstanceContext* context, const void* bytes, size_t size, void*)
{
    if (handle == nullptr || context == nullptr || bytes == nullptr)
        return kSubstanceKitInvalidArgument;
    Reader reader(bytes, size);
    uint32_t magic = 0, version = 0, inputCount = 0, constantCount = 0, sourceCount = 0, outputCount = 0;
    if (!reader.U32(magic) || magic != kBinaryMagic || !reader.U32(version) || version != kFormatVersion ||
        !reader.Count(inputCount))
        return kSubstanceKitInvalidData;
    SubstanceHandle_* made = new (std::nothrow) SubstanceHandle_();
    if (made == nullptr)
        return kSubstanceKitOutOfMemory;
    made->context = context;
    bool ok = true;
    for (uint32_t i = 0; ok && i < inputCount; ++i)
    {
        Input input;
        ok = ReadInput(reader, input);
        made->inputs.push_back(input);
    }
    ok = ok && reader.Count(constantCount);
    std::vector<NamedConstant> constants;
    for (uint32_t i = 0; ok && i < constantCount; ++i)
    {
        NamedConstant constant;
        ok = reader.Text(constant.identifier);
        for (int v = 0; ok && v < 4; ++v)
        {
            uint32_t word = 0;
            ok = reader.U32(word);
            constant.values[v] = int32_t(word);
        }
        constants.push_back(constant);
    }
    ok = ok && reader.Count(sourceCount);
    for (uint32_t i = 0; ok && i < sourceCount; ++i)
    {
        Source source;
        ok = ReadSource(reader, source);
        made->sources[source.uid] = source;
    }
    ok = ok && reader.Count(outputCount);
    for (uint32_t i = 0; ok && i < outputCount; ++i)
    {
        MadeOutput output;
        ok = reader.U32(output.uid) && reader.U32(output.format) && reader.U32(output.mips) &&
             reader.Raw(&output.shuffle, sizeof(output.shuffle));
        for (const SubstanceShuffleChannel& channel : output.shuffle.channels)
            ok = ok && made->sources.count(channel.sourceUID) != 0 && channel.sourceChannel <= 3;
        ok = ok && (output.format == kSubstancePixelFormatRGBA8 || output.format == kSubstancePixelFormatPVRTC4);
        made->outputs.push_back(output);
    }
    if (!ok || !reader.AtEnd())
    {
        delete made;
        return kSubstanceKitInvalidData;
    }
    made->floatValues.assign(made->inputs.size(), std::array<float, 4>{0, 0, 0, 0});
    // Constants become inputs that no description lists.
    for (const NamedConstant& constant : constants)
    {
        Input input;
        input.type = kSubstanceInputInteger2;
        input.identifier = constant.identifier;
        made->inputs.push_back(input);
        made->floatValues.push_back({float(constant.values[0]), float(constant.values[1]), float(constant.values[2]),
                                     float(constant.values[3])});
    }
    made->publicInputs = inputCount;
    *handle = made;
    return kSubstanceKitOK;
}

namespace
{
uint32_t PublicInputCount(const SubstanceHandle_* handle)
{
    return handle->publicInputs;
}

bool FindValue(const SubstanceHandle_* handle, const char* identifier, std::array<float, 4>& value)
{
    for (size_t i = 0; i < handle->inputs.size(); ++i)
        if (handle->inputs[i].identifier == identifier)
        {
            value = handle->floatValues[i];
            return true;
        }
    return false;
}
} // namespace

int substanceHandleGetInputDesc(SubstanceHandle_* handle, uint32_t index, SubstanceInputDesc* desc)
{
    if (handle == nullptr || desc == nullptr)
        return kSubstanceKitInvalidArgument;
    if (index >= PublicInputCount(handle))
        return kSubstanceKitNotFound;
    desc->uid = handle->inputs[index].uid;
    desc->type = handle->inputs[index].type;
    desc->identifier = handle->inputs[index].identifier.c_str();
    return kSubstanceKitOK;
}

int substanceHandlePushSetInput(SubstanceHandle_* handle, uint32_t flags, uint32_t index, int type, const void* value,
                                void*)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    if (index >= PublicInputCount(handle) || int(handle->inputs[index].type) != type)
        return kSubstanceKitNotFound;
    if ((flags & 0x800u) != 0)
        return kSubstanceKitOK;
    if (value == nullptr)
        return kSubstanceKitInvalidArgument;
    std::array<float, 4>& stored = handle->floatValues[index];
    if (type <= 3)
        std::memcpy(stored.data(), value, sizeof(float) * size_t(type + 1));
    else if (type == kSubstanceInputInteger || type >= kSubstanceInputInteger2)
    {
        const int count = type == kSubstanceInputInteger ? 1 : type - 6;
        int32_t ints[4] = {0, 0, 0, 0};
        std::memcpy(ints, value, sizeof(int32_t) * size_t(count));
        for (int i = 0; i < count; ++i)
            stored[size_t(i)] = float(ints[i]);
    }
    // Images and strings are taken as given; no drawing reads them.
    return kSubstanceKitOK;
}

int substanceHandlePushOutputs(SubstanceHandle_* handle, uint32_t flags, const uint32_t* uids, uint32_t count, void*)
{
    if (handle == nullptr || (uids == nullptr && count != 0))
        return kSubstanceKitInvalidArgument;
    if ((flags & 0x800u) != 0)
        return kSubstanceKitOK;
    for (uint32_t i = 0; i < count; ++i)
    {
        bool known = false;
        for (const MadeOutput& output : handle->outputs)
            known = known || output.uid == uids[i];
        if (!known)
            return kSubstanceKitNotFound;
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), uids[i]) ==
            handle->pushedOutputs.end())
            handle->pushedOutputs.push_back(uids[i]);
    }
    return kSubstanceKitOK;
}

int substanceHandleStart(SubstanceHandle_* handle, int)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    std::array<float, 4> size{8, 8, 0, 0}, seed{0, 0, 0, 0}, time{0, 0, 0, 0};
    FindValue(handle, "$outputsize", size);
    FindValue(handle, "$randomseed", seed);
    FindValue(handle, "$time", time);
    // "$outputsize" holds log2 of each side.
    const int log2W = std::clamp(int(size[0]), 0, 12), log2H = std::clamp(int(size[1]), 0, 12);
    const int width = 1 << log2W, height = 1 << log2H;
    RenderValues values;
    values.seed = uint32_t(int32_t(seed[0]));
    values.time = time[0];
    int result = kSubstanceKitOK;
    for (uint32_t uid : handle->pushedOutputs)
    {
        const MadeOutput* output = nullptr;
        for (const MadeOutput& made : handle->outputs)
            if (made.uid == uid)
                output = &made;
        const int mips =
            output->mips == 0 ? FullChain(width, height) : std::min(int(output->mips), FullChain(width, height));
        uint64_t total = 0;
        for (int level = 0; level < mips; ++level)
            total += LevelBytes(output->format, std::max(width >> level, 1), std::max(height >> level, 1));
        uint8_t* buffer = static_cast<uint8_t*>(handle->context->callbacks.allocate(size_t(total), 16));
        if (buffer == nullptr)
        {
            result = kSubstanceKitOutOfMemory;
            continue;
        }
        std::vector<uint8_t> rgba;
        uint8_t* cursor = buffer;
        for (int level = 0; level < mips; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            rgba.resize(size_t(w) * size_t(h) * 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (uint32_t c = 0; c < 4; ++c)
                    {
                        const SubstanceShuffleChannel& channel = output->shuffle.channels[c];
                        // Levels are drawn in level-0 coordinates so that every level shows the same picture.
                        const int sx = int((uint64_t(x) * uint64_t(width)) / uint64_t(w));
                        const int sy = int((uint64_t(y) * uint64_t(height)) / uint64_t(h));
                        float v = SampleSource(handle->sources[channel.sourceUID], values, sx, sy, width, height,
                                               channel.sourceChannel);
                        if (output->shuffle.useLevels != 0)
                            v = channel.levelLow + (channel.levelHigh - channel.levelLow) * v;
                        rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + c] = ToByte(v);
                    }
            if (output->format == kSubstancePixelFormatPVRTC4)
                EncodePVRTC4(rgba.data(), w, h, cursor);
            else
                std::memcpy(cursor, rgba.data(), rgba.size());
            cursor += LevelBytes(output->format, w, h);
        }
        SubstanceTexture_ texture;
        texture.buffer = buffer;
        texture.level0Width = uint16_t(width);
        texture.level0Height = uint16_t(height);
        texture.pixelFormat = uint8_t(output->format);
        texture.channelsOrder = 0;
        texture.mipmapCount = uint8_t(output->mips == 0 ? 0 : mips);
        handle->context->callbacks.outputCompleted(handle, uid, texture);
    }
    handle->pushedOutputs.clear();
    return result;
}

int substanceHandleFlush(SubstanceHandle_* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    handle->pushedOutputs.clear();
    return kSubstanceKitOK;
}

int substanceHandleSwitchHard(SubstanceHandle_* handle, int, const SubstanceHardwareRecord* record, void*, int)
{
    if (handle == nullptr || record == nullptr)
        return kSubstanceKitInvalidArgument;
    uint64_t budget = 0;
    for (int i = 0; i < 8; ++i)
        budget |= uint64_t(record->bytes[72 + i]) << (8 * i);
    handle->memoryBudget = budget;
    return kSubstanceKitOK;
}

int substanceHandleRelease(SubstanceHandle_* handle)
{
    if (handle == nullptr)
        return kSubstanceKitInvalidArgument;
    delete handle;
    return kSubstanceKitOK;
}

uint64_t substanceHandleGetMemoryBudget(const SubstanceHandle_* handle)
{
    return handle != nullptr ? handle->memoryBudget : 0;
}

size_t substanceWritePackage(const SubstancePackageGraph* graphs, uint32_t graphCount, uint8_t* bytes, size_t capacity)
{
    Writer writer;
    writer.U32(kPackageMagic);
    writer.U32(kFormatVersion);
    writer.U32(graphCount);
    for (uint32_t g = 0; g < graphCount; ++g)
    {
        const SubstancePackageGraph& graph = graphs[g];
        writer.Text(graph.name != nullptr ? graph.name : "");
        writer.U32(graph.inputCount);
        writer.U32(graph.outputCount);
        for (uint32_t i = 0; i < graph.inputCount; ++i)
        {
            writer.U32(graph.inputs[i].uid);
            writer.U32(graph.inputs[i].type);
            writer.Text(graph.inputs[i].identifier != nullptr ? graph.inputs[i].identifier : "");
        }
        for (uint32_t i = 0; i < graph.outputCount; ++i)
        {
            const SubstancePackageOutput& output = graph.outputs[i];
            writer.U32(output.uid);
            writer.U32(output.kind);
            writer.U32(output.colorA);
            writer.U32(output.colorB);
            writer.U32(output.parameter);
        }
    }
    if (bytes != nullptr && writer.bytes.size() <= capacity)
        std::memcpy(bytes, writer.bytes.data(), writer.bytes.size());
    return writer.bytes.size();
}
