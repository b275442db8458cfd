/*
 * Turns shader source into Metal functions and feeds a draw's parameter values to the device. A
 * blob is split into entry name and source, the program stores both, and the default remapping is
 * compiled at once to show whether the shader works. Other remappings compile on their first
 * GetShader call, which caches them in m_Functions. Applying a program is a separate path through
 * a packed byte stream, where each step starts at the position the previous one returned.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace gpu_program_metal_detail
{
uint32_t Mix(uint32_t w)
{
    w = (w + 0x7ED55D16u) + (w << 12);
    w = (w ^ 0xC761C23Cu) ^ (w >> 19);
    w = (w + 0x165667B1u) + (w << 5);
    w = (w + 0xD3A2646Cu) ^ (w << 9);
    w = (w + 0xFD7046C5u) + (w << 3);
    return w;
}

void PrintLineByLine(const std::string& text)
{
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        printf_console("%s\n", line.c_str());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}
} // namespace gpu_program_metal_detail

using namespace gpu_program_metal_detail;

// The shift by 16 folds each mixed word's high half into its low half for bucket choice. States
// that share a hash are told apart by operator==.
size_t MetalIORemapStateHash::operator()(const MetalIORemapState& state) const
{
    const uint32_t a = Mix(state.input), b = Mix(state.output);
    return a ^ (a >> 16) ^ b ^ (b >> 16);
}

// Returns a library the caller must own, as GetShader does through Adopt. Null comes back without
// a device or when no library was made.
MTLLibrary* CreateMTLLibraryFromSource(const char* source, size_t length, bool fastMath, const MetalIORemapState& key)
{
    MTLDevice* device = metal::Device();
    if (device == nullptr)
        return nullptr;
    MTLCompileOptions options;
    options.fastMathEnabled = fastMath;
    std::string text;
    if (key.IsDefault())
        text.assign(source != nullptr ? source : "", source != nullptr ? length : 0);
    else
    {
        // The source read up to its NUL, but never past the given length.
        const size_t bounded = source != nullptr ? strnlen(source, length) : 0;
        char defines[160];
        int n[16];
        for (int i = 0; i < 8; ++i)
        {
            // Index 0 takes the lowest four bits, so an input of 0x76543210 prints as
            // 0,1,2,3,4,5,6,7.
            n[i] = int((key.input >> (4 * i)) & 0xF);
            n[8 + i] = int((key.output >> (4 * i)) & 0xF);
        }
        // A nibble is at most 15, two digits, so both lines together need at most 91 characters
        // and a NUL.
        std::snprintf(defines, sizeof(defines),
                      "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
                      n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14],
                      n[15]);
        text = std::string(defines) + "\n" + std::string(source != nullptr ? source : "", bounded);
    }
    MTLNSError error;
    MTLLibrary* library = device->newLibraryWithSource(text, options, &error);
    // The error text decides about logging, not the library pointer, so messages from a compile
    // that still gave a library are shown too. Printing text rather than source keeps the two
    // added lines in view.
    if (!error.localizedDescription.empty())
    {
        printf_console("%s\n%s\n\n", error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
        PrintLineByLine(text);
    }
    return library;
}

// The returned pointer is borrowed, since m_Functions holds the reference. Failures are not
// cached, so a key that gives no function is compiled and logged again at the next call.
MTLFunction* GpuProgramMetal::GetShader(const MetalIORemapState& key)
{
    auto it = m_Functions.find(key);
    if (it != m_Functions.end())
        return it->second.get();
    MTLRef<MTLLibrary> library =
        MTLRef<MTLLibrary>::Adopt(CreateMTLLibraryFromSource(m_Source.data(), m_Source.size(), true, key));
    if (!library)
        return nullptr;
    MTLRef<MTLFunction> function = MTLRef<MTLFunction>::Adopt(library->newFunctionWithName(m_Entry));
    if (!function)
    {
        printf_console("Metal: Failed to get shader entry point '%s'\n", m_Entry.c_str());
        return nullptr;
    }
    // Read before the move, which empties the local reference.
    MTLFunction* result = function.get();
    m_Functions.emplace(key, std::move(function));
    return result;
}

void GpuProgramMetal::CreateFromTintworkSource(ShaderGpuProgramType type, const std::string& entry, const char* source,
                                               size_t length)
{
    m_Stage = type == kShaderGpuProgramMetalVS ? kShaderVertex : kShaderFragment;
    m_Source.assign(source, length);
    m_Entry = entry;
    if (GetShader(MetalIORemapState()) == nullptr)
        m_NotSupported = 1;
}

// Reports failure only by its result, while CreateFromTintworkSource sets m_NotSupported. Both
// expect a program with no cached functions, because GetShader looks in m_Functions before it uses
// the source.
bool GpuProgramMetal::CreateFromSource(ShaderType stage, const char* source, size_t length, const std::string& entry)
{
    m_Stage = stage;
    m_Source.assign(source, length);
    m_Entry = entry;
    return GetShader(MetalIORemapState()) != nullptr;
}

GpuProgramMetal* CreateMetalShaderTintwork(ShaderGpuProgramType type, const GfxProgramBlob& blob)
{
    GpuProgramMetal* program = new GpuProgramMetal();
    if (blob.size() == 0)
        return program;
    uint32_t sourceOffset = 0;
    if (blob.size() < 4)
    {
        program->m_NotSupported = 1;
        return program;
    }
    std::memcpy(&sourceOffset, blob.data(), 4);
    if (sourceOffset >= blob.size())
        return program;
    // The entry name must end (NUL) before the source starts.
    const char* name = reinterpret_cast<const char*>(blob.data()) + 4;
    // With a source offset of 16 the name has bytes 4 to 15, so room is 12 and at most 11
    // characters fit before the NUL. An offset of 4 or less gives room 0, which the test below
    // rejects.
    const size_t room = sourceOffset > 4 ? sourceOffset - 4 : 0;
    const size_t nameLength = strnlen(name, room);
    if (nameLength == room)
    {
        ErrorString("Metal: program blob's entry-point name does not end before its source");
        program->m_NotSupported = 1;
        return program;
    }
    program->CreateFromTintworkSource(type, std::string(name, nameLength),
                                      reinterpret_cast<const char*>(blob.data()) + sourceOffset,
                                      blob.size() - sourceOffset);
    return program;
}

const uint8_t* GpuProgramMetal::ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& params,
                                                const uint8_t* data, const uint8_t* end)
{
    ConstantBuffersMetal& cbs = device.GetConstantBuffers();
    // A negative cbIndex still walks the block, so data moves past it, but no value is written.
    auto apply = [&](const std::vector<GpuProgramParameters::ValueParameter>& list, int cbIndex)
    {
        return ReadPreparedValueBlock(data, end, list,
                                      [&](const PreparedValue& value)
                                      {
                                          if (cbIndex < 0)
                                              return;
                                          const GpuProgramParameters::ValueParameter& param = *value.param;
                                          const float* floats = static_cast<const float*>(value.data);
                                          // Counted in floats. Three columns take four floats
                                          // each, so two such elements give 8, while flag bit 0
                                          // gives 16 per element.
                                          uint32_t count;
                                          if (param.m_Flags & 1)
                                              count = 16 * value.count;
                                          else if (param.m_ColCount == 1)
                                              count = value.count;
                                          else if (param.m_ColCount == 2)
                                              count = 2 * value.count;
                                          else
                                              count = 4 * value.count;
                                          WriteToCB(cbs, cbIndex, param.m_Type, uint32_t(param.m_Index), floats, count);
                                      });
    };
    data = apply(params.GetValueParams(), -1);
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        if (data == nullptr)
            return nullptr;
        data = apply(cb.m_ValueParams, cbs.FindCbIndex(cb.GetKey()));
    }
    if (data == nullptr || end - data < 4)
        return nullptr;
    uint32_t textureCount;
    std::memcpy(&textureCount, data, 4);
    // The product is formed in 64 bits, as a count of 0x10000000 times 16 would wrap to 0 in 32
    // bits and pass. data stays on the count, which ApplyTextureParameters is handed too.
    if (uint64_t(end - data - 4) < uint64_t(textureCount) * 16)
        return nullptr;
    data = GpuProgram::ApplyTextureParameters(data, device, m_Stage);
    // Buffer pairs (parameter index, compute buffer id), ended by -1.
    while (data != nullptr && end - data >= 4)
    {
        int32_t index;
        std::memcpy(&index, data, 4);
        data += 4;
        // No id follows the marker, so the returned position is right behind it. Running out of
        // bytes also ends the loop.
        if (index == -1)
            break;
        if (end - data < 4)
            return nullptr;
        data += 4;
    }
    return data;
}
