/*
 * Turns a line-based text description of a compute shader into the bytes of a serialized
 * ComputeShader record. Parsing first collects targets, constant buffers, kernels and one GLSL
 * text, with the currently open CBuffer or Kernel block deciding which keywords are accepted. Then
 * one variant is built per target, each kernel getting the whole GLSL with its own define added,
 * and a temporary engine object is transferred into memory blocks that are copied to the caller's
 * vector. The built-in entry point finds the text by resource name and passes it through the same
 * path.
 */
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
// Splits on whitespace only, so quotes do not hold words together. A blank line gives an empty
// list, which the parser uses to skip it.
std::vector<std::string> ComputeWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The whole text must be one decimal integer: "12x" and "0x10" stop at the x and are refused. On
// failure `out` keeps its old value.
bool ComputeNumber(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

std::string ComputeUnquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// GLSL wants #version ahead of other code, so the define goes on the line after it, or at the very
// top when there is none. For kernel "Blur" the added line is "#define KERNEL_Blur 1", which lets
// one source hold several kernels.
std::string ComputeKernelProgram(const std::string& glsl, const std::string& kernel)
{
    const std::string define = "#define KERNEL_" + kernel + " 1\n";
    const size_t version = glsl.find("#version");
    if (version == std::string::npos)
        return define + glsl;
    const size_t eol = glsl.find('\n', version);
    if (eol == std::string::npos)
        return glsl + "\n" + define;
    return glsl.substr(0, eol + 1) + define + glsl.substr(eol + 1);
}
} // namespace

// On failure `record` is left as it was and `error` starts with the number of the last line read.
// Null text counts as empty and fails for want of a name.
bool BuildComputeShaderRecord(const char* text, std::vector<uint8_t>& record, core::string& error)
{
    std::istringstream in(text != nullptr ? text : "");
    std::string line, name, glsl;
    std::vector<std::pair<int32_t, int32_t>> targets;
    std::vector<ComputeShaderCB> cbs;
    std::vector<ComputeShaderKernel> kernels;
    // The open block, or null outside one. Both point at the last element of their vector and are
    // set again straight after it grows, so reallocation leaves no stale pointer in use.
    ComputeShaderCB* cb = nullptr;
    ComputeShaderKernel* kernel = nullptr;
    int lineNumber = 0;
    auto fail = [&](const std::string& why)
    {
        error = core::string(("line " + std::to_string(lineNumber) + ": " + why).c_str());
        return false;
    };
    while (std::getline(in, line))
    {
        ++lineNumber;
        const size_t comment = line.find("//");
        // Comments are cut here only for the word split; GLSL lines are read by the inner loop
        // below and keep theirs.
        const std::vector<std::string> w = ComputeWords(comment == std::string::npos ? line : line.substr(0, comment));
        if (w.empty())
            continue;
        const std::string& key = w[0];
        int32_t a = 0, b = 0, c = 0, d = 0;
        // Takes the rest of the line instead of one word, so "My Shader" in quotes keeps its
        // space. In the branches that parse numbers in their condition, a bad number falls through
        // to the "unexpected" error.
        if (key == "ComputeShader" && w.size() >= 2)
            name = ComputeUnquote(line.substr(line.find(w[1])));
        else if (key == "Target" && w.size() == 3 && ComputeNumber(w[1], a) && ComputeNumber(w[2], b))
            targets.emplace_back(a, b);
        else if (key == "CBuffer" && kernel == nullptr && w.size() == 3 && ComputeNumber(w[2], a) && a >= 0)
        {
            // Outside a kernel, CBuffer declares a layout and its number is a byte size; inside
            // one, the same keyword binds a buffer and the number is a bind point.
            cbs.emplace_back();
            cb = &cbs.back();
            cb->name.Init(w[1].c_str());
            cb->byteSize = a;
        }
        else if (key == "Param" && cb != nullptr && (w.size() == 6 || w.size() == 7))
        {
            // Word order is name, type, offset, rows, columns and an optional array size, which
            // keeps its default when left out.
            ComputeShaderParam p;
            p.name.Init(w[1].c_str());
            if (w[2] == "Float")
                p.type = kShaderParamFloat;
            else if (w[2] == "Int")
                p.type = kShaderParamInt;
            else if (w[2] == "UInt")
                p.type = kShaderParamUInt;
            else
                return fail("unknown parameter type '" + w[2] + "'");
            if (!ComputeNumber(w[3], p.offset) || !ComputeNumber(w[4], p.rowCount) ||
                !ComputeNumber(w[5], p.colCount) || (w.size() == 7 && !ComputeNumber(w[6], p.arraySize)))
                return fail("bad parameter numbers");
            cb->params.push_back(p);
        }
        else if (key == "EndCBuffer" && cb != nullptr)
            cb = nullptr;
        else if (key == "Kernel" && kernel == nullptr && cb == nullptr && w.size() == 2)
        {
            kernels.emplace_back();
            kernel = &kernels.back();
            kernel->name.Init(w[1].c_str());
        }
        else if (kernel != nullptr && (key == "CBuffer" || key == "Texture" || key == "Input" || key == "Output") &&
                 (w.size() == 3 || ((key == "Input" || key == "Output") && w.size() == 5)) && ComputeNumber(w[2], a))
        {
            ComputeShaderResource r;
            r.name.Init(w[1].c_str());
            r.bindPoint = a;
            // Only Input and Output can have five words; the last two describe the counter, which
            // otherwise keeps its defaults.
            if (w.size() == 5)
            {
                if (!ComputeNumber(w[3], c) || !ComputeNumber(w[4], d))
                    return fail("bad counter numbers");
                r.counter.offset = c;
                r.counter.bindIndex = d;
            }
            (key == "CBuffer"   ? kernel->cbs
             : key == "Texture" ? kernel->textures
             : key == "Input"   ? kernel->inBuffers
                                : kernel->outBuffers)
                .push_back(r);
        }
        else if (kernel != nullptr && key == "Sampler" && w.size() == 3 && ComputeNumber(w[1], a) &&
                 ComputeNumber(w[2], b))
            kernel->builtinSamplers.push_back({uint32_t(a), b});
        else if (key == "EndKernel" && kernel != nullptr)
            kernel = nullptr;
        else if (key == "GLSL" && w.size() == 1)
        {
            // Ends at a line whose only word is ENDGLSL. Lines are still counted so that later
            // errors point to the right place, and a second GLSL block is appended to the first.
            bool closed = false;
            while (std::getline(in, line))
            {
                ++lineNumber;
                if (ComputeWords(line) == std::vector<std::string>{"ENDGLSL"})
                {
                    closed = true;
                    break;
                }
                glsl += line + "\n";
            }
            if (!closed)
                return fail("GLSL without ENDGLSL");
        }
        else
            return fail("unexpected '" + line + "'");
    }
    if (cb != nullptr || kernel != nullptr)
        return fail(cb != nullptr ? "CBuffer without EndCBuffer" : "Kernel without EndKernel");
    if (name.empty())
        return fail("no ComputeShader name");
    if (kernels.empty())
        return fail("no Kernel");
    if (glsl.empty())
        return fail("no GLSL");
    if (targets.empty())
        targets.emplace_back(11, 3);

    // Written through its own transfer, so the record is what the player reads.
    ComputeShader& shader = *Object::Produce<ComputeShader>();
    // Parse errors have all returned by now, so the object has to be destroyed on this path only.
    shader.SetName(name.c_str());
    for (const auto& target : targets)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = target.first;
        variant.targetLevel = target.second;
        // Kernels are copied per variant and the code is filled into the copies: 2 targets and 3
        // kernels give 6 stored programs.
        variant.kernels = kernels;
        for (ComputeShaderKernel& k : variant.kernels)
        {
            const std::string program = ComputeKernelProgram(glsl, k.name.GetName());
            // Stored without a terminating zero.
            k.code.assign(program.begin(), program.end());
        }
        variant.constantBuffers = cbs;
        shader.GetVariants().push_back(variant);
    }
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite w;
    w.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    w.Transfer(shader, "Base");
    // Writing must be completed before the length and blocks of the sink are read.
    w.GetCachedWriter().CompleteWriting();
    DestroySingleObject(&shader);
    record.resize(sink.GetFileLength());
    // The sink holds fixed-size blocks, not one run of memory. With blocks of 4 bytes, byte 10
    // would be in block 2 at offset 2.
    for (size_t i = 0; i < record.size(); i++)
        record[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return true;
}

// A source that cannot be read returns false without a message here; one that does not build is
// logged with its parse error.
bool BuildBuiltinComputeShaderRecord(const char* resourceName, std::vector<uint8_t>& record)
{
    std::string text;
    if (!ReadBuiltinShaderSource(resourceName, text))
        return false;
    core::string error;
    if (BuildComputeShaderRecord(text.c_str(), record, error))
        return true;
    ErrorStringMsg("Built-in compute shader %s does not build: %s", resourceName, error.c_str());
    return false;
}
