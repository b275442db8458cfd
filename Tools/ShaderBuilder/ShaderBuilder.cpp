/*
 * Parses the line-based shader text into a serialized form plus a flat list of program texts, then
 * writes both out as a binary asset record. ParseShaderSource hands each block to a nested parser,
 * and these share one Parser, so the line position and the first error carry through the levels.
 * Passes refer to their programs by index into the flat list. BuildShaderRecord therefore packs
 * the programs of each platform in that same order, and WriteShaderRecord compresses the packed
 * blocks and streams them out behind the form.
 */
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Compression.h"
#include "Tools/ShaderBuilder/GpuProgramBlobWriter.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

using namespace Tintwork;

BuiltShaderSource::BuiltShaderSource() : form(new SerializedShader()) {}
// Defined here because the header only forward-declares SerializedShader; the delete needs the
// complete type to run its destructor.
BuiltShaderSource::~BuiltShaderSource()
{
    delete form;
}

namespace
{
// The position shared by the nested parsers. `line` is the one-based number of the current line, 0
// before the first, so loops advance it first and then read lines[line - 1]. A nested parser
// returns with it on its closing line, and the caller's next increment steps past that.
struct Parser
{
    std::vector<std::string> lines;
    size_t line = 0;
    std::string folder; // where GLSLFile texts are read, empty for none
    core::string error;

    // The result is false in each case, so a parser can record the message and leave with one
    // return statement.
    bool Fail(const std::string& what)
    {
        error = Format("line %d: %s", int(line), what.c_str()).c_str();
        return false;
    }
};

// Words of a line; a quoted text is one word without its quotes.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')
        {
            ++i;
            continue;
        }
        // Tested only where a word starts, so "//" inside quotes or in the middle of a word stays
        // part of that word.
        if (text.compare(i, 2, "//") == 0)
            break;
        if (text[i] == '"')
        {
            // A quote that is not closed takes the rest of the line as its word.
            const size_t end = text.find('"', i + 1);
            words.push_back(text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r')
            ++end;
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

struct Named
{
    const char* name;
    int value;
};

// Names match without regard to case and come first; a word not in the table must be a number from
// end to end. With kCompare, "lequal" and "4" both give 4, while "4x" fails. On failure `out`
// keeps its value.
bool Lookup(const Named* table, size_t count, const std::string& word, float& out)
{
    for (size_t i = 0; i < count; ++i)
        if (strcasecmp(table[i].name, word.c_str()) == 0)
        {
            out = float(table[i].value);
            return true;
        }
    char* end = nullptr;
    const float number = std::strtof(word.c_str(), &end);
    if (word.empty() || *end != '\0')
        return false;
    out = number;
    return true;
}

template <size_t N> bool Value(const Named (&table)[N], const std::string& word, SerializedShaderFloatValue& out)
{
    // A bracketed word names a material property: "[_Cull]" stores the name _Cull and leaves `val`
    // as it was. "[]" is too short for this, so it goes on to Lookup and is refused there.
    if (word.size() > 2 && word.front() == '[' && word.back() == ']')
    {
        out.name.Init(word.substr(1, word.size() - 2).c_str());
        return true;
    }
    return Lookup(table, N, word, out.val);
}

// The table for settings that take plain numbers. Value deduces its size from an array, and C++
// has no arrays of length zero, so it needs an entry.
const Named kNumbers[] = {{"", 0}};
const Named kCull[] = {{"Off", 0}, {"Front", 1}, {"Back", 2}};
const Named kCompare[] = {{"Disabled", 0}, {"Never", 1},    {"Less", 2},   {"Equal", 3}, {"LEqual", 4},
                          {"Greater", 5},  {"NotEqual", 6}, {"GEqual", 7}, {"Always", 8}};
const Named kOnOff[] = {{"Off", 0}, {"On", 1}};
const Named kBlend[] = {{"Zero", 0},
                        {"One", 1},
                        {"DstColor", 2},
                        {"SrcColor", 3},
                        {"OneMinusDstColor", 4},
                        {"SrcAlpha", 5},
                        {"OneMinusSrcColor", 6},
                        {"DstAlpha", 7},
                        {"OneMinusDstAlpha", 8},
                        {"SrcAlphaSaturate", 9},
                        {"OneMinusSrcAlpha", 10}};
const Named kStencilOp[] = {{"Keep", 0},    {"Zero", 1},   {"Replace", 2},  {"IncrSat", 3},
                            {"DecrSat", 4}, {"Invert", 5}, {"IncrWrap", 6}, {"DecrWrap", 7}};
// A bit mask: A is bit 0 and RGB the three bits above it, so RGBA is 14 + 1 = 15. Other
// combinations can be given as a number.
const Named kColorMask[] = {{"0", 0}, {"A", 1}, {"RGB", 14}, {"RGBA", 15}};
const Named kTexDim[] = {{"Any", 1}, {"2D", 2}, {"3D", 3}, {"Cube", 4}, {"2DArray", 5}, {"CubeArray", 6}};

// What a pass gathers before its programs are made: one list of keyword names per variant, and a
// single GLSL text that the variants share.
struct PassSource
{
    std::vector<std::vector<std::string>> variants;
    std::string glsl;
};

bool ParseState(Parser& p, const std::vector<std::string>& w, SerializedShaderState& state)
{
    const std::string& key = w[0];
    // When words are missing, this records the error and yields false, so the matching branch is
    // not entered and the chain runs on to its end. The check for an empty error there keeps this
    // message from being replaced by "unknown pass statement".
    auto need = [&](size_t n) { return w.size() >= n ? true : p.Fail(key + " needs more values"); };
    auto bad = [&](const std::string& word) { return p.Fail("unknown value '" + word + "' for " + key); };
    if (key == "Name" && need(2))
        state.m_Name = w[1].c_str();
    else if (key == "Cull" && need(2))
        return Value(kCull, w[1], state.culling) || bad(w[1]);
    else if (key == "ZTest" && need(2))
        return Value(kCompare, w[1], state.zTest) || bad(w[1]);
    else if (key == "ZWrite" && need(2))
        return Value(kOnOff, w[1], state.zWrite) || bad(w[1]);
    else if (key == "ZClip" && need(2))
        return Value(kOnOff, w[1], state.zClip) || bad(w[1]);
    else if (key == "AlphaToMask" && need(2))
        return Value(kOnOff, w[1], state.alphaToMask) || bad(w[1]);
    else if (key == "Lighting" && need(2))
    {
        // Lighting is stored as a plain flag, not as a number-or-property value, so the word is
        // parsed into a temporary first.
        SerializedShaderFloatValue v;
        if (!Value(kOnOff, w[1], v))
            return bad(w[1]);
        state.lighting = v.val != 0;
    }
    else if (key == "Offset" && need(3))
        return (Value(kNumbers, w[1], state.offsetFactor) && Value(kNumbers, w[2], state.offsetUnits)) || bad(w[1]);
    else if (key == "ColorMask" && need(2))
        return Value(kColorMask, w[1], state.rtBlend[0].colMask) || bad(w[1]);
    else if (key == "Blend" && need(2))
    {
        SerializedShaderRTBlendState& rt = state.rtBlend[0];
        if (w[1] == "Off")
        {
            // One and Zero: the source colour replaces what is in the target, which is the same as
            // no blending.
            rt.srcBlend = rt.srcBlendAlpha = SerializedShaderFloatValue(1.0f);
            rt.destBlend = rt.destBlendAlpha = SerializedShaderFloatValue(0.0f);
            return true;
        }
        // `need` has already set the error if a word is missing; only then is w[2] absent, so the
        // message that reads it is built just for unknown factors.
        if (!need(3) || !Value(kBlend, w[1], rt.srcBlend) || !Value(kBlend, w[2], rt.destBlend))
            return p.error.empty() ? bad(w[1] + " " + w[2]) : false;
        // The statement has a single pair of factors, so alpha blends with the same pair as
        // colour, property names included.
        rt.srcBlendAlpha = rt.srcBlend;
        rt.destBlendAlpha = rt.destBlend;
    }
    else if (key == "Stencil")
    {
        // Settings come as key and value pairs in any order. Those left out keep what the pass
        // defaults or an earlier Stencil line gave them.
        for (size_t i = 1; i + 1 < w.size(); i += 2)
        {
            const std::string& k = w[i];
            const std::string& v = w[i + 1];
            bool ok = false;
            if (k == "Ref")
                ok = Value(kNumbers, v, state.stencilRef);
            else if (k == "ReadMask")
                ok = Value(kNumbers, v, state.stencilReadMask);
            else if (k == "WriteMask")
                ok = Value(kNumbers, v, state.stencilWriteMask);
            else if (k == "Comp")
                ok = Value(kCompare, v, state.stencilOp.comp);
            else if (k == "Pass")
                ok = Value(kStencilOp, v, state.stencilOp.pass);
            else if (k == "Fail")
                ok = Value(kStencilOp, v, state.stencilOp.fail);
            else if (k == "ZFail")
                ok = Value(kStencilOp, v, state.stencilOp.zFail);
            if (!ok)
                return p.Fail("bad stencil setting '" + k + " " + v + "'");
        }
        // The source form has no separate settings for the two faces, so both get a copy of the
        // shared ones. The copy comes after the loop so that it holds all the pairs of this line.
        state.stencilOpFront = state.stencilOpBack = state.stencilOp;
    }
    else if (key == "Tag" && need(3))
        state.m_Tags.tags[shadertag::GetShaderTagID(w[1].c_str())] = shadertag::GetShaderTagID(w[2].c_str());
    else if (p.error.empty())
        return p.Fail("unknown pass statement '" + key + "'");
    return p.error.empty();
}

// Called with the parser on the "Pass" line; it consumes lines up to and including EndPass. It
// fills the state and gathers the sources, while the caller creates the programs, since their
// indices run across the whole shader.
bool ParsePass(Parser& p, SerializedPass& pass, PassSource& source)
{
    pass.m_Type = kSerializedPassNormal;
    // A pass draws with depth testing and writing unless it says otherwise.
    pass.m_State.zTest.val = 4;
    pass.m_State.zWrite.val = 1;
    // These numbers are the table values: culling 2 is Back, depth test 4 is LEqual. The stencil
    // comparison 8 below is Always and the masks of 255 keep all eight bits, so the stencil test
    // passes unless the source changes it.
    pass.m_State.culling.val = 2;
    pass.m_State.zClip.val = 1;
    pass.m_State.stencilReadMask.val = pass.m_State.stencilWriteMask.val = 255;
    pass.m_State.stencilOp.comp.val = pass.m_State.stencilOpFront.comp.val = pass.m_State.stencilOpBack.comp.val = 8;
    while (++p.line <= p.lines.size())
    {
        const std::vector<std::string> w = Words(p.lines[p.line - 1]);
        if (w.empty())
            continue;
        if (w[0] == "EndPass")
        {
            pass.m_Name = pass.m_State.m_Name;
            if (source.glsl.empty())
                return p.Fail("pass without GLSL");
            // One empty keyword list stands for the plain variant; without it the caller's loop
            // would make no program for this pass.
            if (source.variants.empty())
                source.variants.emplace_back();
            return true;
        }
        if (w[0] == "Variant")
        {
            // The words after "Variant" are its keywords. A bare "Variant" line adds an empty
            // list, which is how a source with keyword variants also asks for one without them.
            source.variants.emplace_back(w.begin() + 1, w.end());
            continue;
        }
        if (w[0] == "GLSLFile" && w.size() >= 2)
        {
            // A plain file name beside the source: no folders, so a source cannot reach elsewhere.
            if (p.folder.empty() || w[1].find('/') != std::string::npos || w[1].find('\\') != std::string::npos ||
                w[1].compare(0, 1, ".") == 0)
                return p.Fail("GLSLFile takes a file name beside the source");
            std::ifstream file(p.folder + "/" + w[1], std::ios::binary);
            if (!file)
                return p.Fail("cannot read " + w[1]);
            std::ostringstream text;
            text << file.rdbuf();
            // Appended, not assigned: GLSLFile and GLSL statements join in source order, so shared
            // text can come before or after the pass's own.
            source.glsl += text.str();
            continue;
        }
        if (w[0] == "GLSL")
        {
            // Lines are copied raw, with comments and indentation, because Words would break up
            // the code. It is used only to spot the end, so ENDGLSL may be indented or followed by
            // a comment. The shared line counter moves along too, which keeps the numbers in later
            // messages right.
            while (++p.line <= p.lines.size() && Words(p.lines[p.line - 1]) != std::vector<std::string>{"ENDGLSL"})
                source.glsl += p.lines[p.line - 1] + "\n";
            if (p.line > p.lines.size())
                return p.Fail("GLSL without ENDGLSL");
            continue;
        }
        if (!ParseState(p, w, pass.m_State))
            return false;
    }
    return p.Fail("Pass without EndPass");
}

bool ParseProperty(Parser& p, const std::vector<std::string>& w, SerializedShader& form)
{
    if (w.size() < 4)
        return p.Fail("Property needs a name, a kind and a description");
    SerializedProperty prop;
    prop.m_Name = w[1].c_str();
    prop.m_Description = w[3].c_str();
    const Named kinds[] = {{"Color", 0}, {"Vector", 1}, {"Float", 2}, {"Range", 3}, {"Texture", 4}};
    float kind = 0;
    // Lookup also takes plain numbers, so the result must be checked: "3" passes as Range, but
    // "2.5" and "7" are refused before the cast.
    if (!Lookup(kinds, 5, w[2], kind) || kind != float(int(kind)) || kind < 0 || kind > 4)
        return p.Fail("unknown property kind '" + w[2] + "'");
    prop.m_Type = int32_t(kind);
    if (prop.m_Type == kSerializedPropertyTexture)
    {
        if (w.size() < 6)
            return p.Fail("Texture property needs a default texture and a dimension");
        prop.m_DefTexture.m_DefaultName = w[4].c_str();
        float dim = 0;
        if (!Lookup(kTexDim, sizeof(kTexDim) / sizeof(kTexDim[0]), w[5], dim))
            return p.Fail("unknown texture dimension '" + w[5] + "'");
        prop.m_DefTexture.m_TexDim = int32_t(dim);
    }
    else
    {
        // Color and Vector need four numbers, in words 4 to 7, so at least 8 words on the line;
        // Float and Range need one, so at least 5.
        const size_t count = prop.m_Type <= kSerializedPropertyVector ? 4 : 1;
        if (w.size() < 4 + count)
            return p.Fail("property needs its default value");
        for (size_t i = 0; i < count; ++i)
            if (!Lookup(kNumbers, 0, w[4 + i], prop.m_DefValue[i]))
                return p.Fail("bad number '" + w[4 + i] + "'");
    }
    form.m_PropInfo.m_Props.push_back(std::move(prop));
    return true;
}

// The variant's program: the keyword defines after the "#version" line.
std::string VariantProgram(const std::string& glsl, const std::vector<std::string>& keywordNames)
{
    std::string defines;
    for (const std::string& k : keywordNames)
        defines += "#define " + k + " 1\n";
    // GLSL wants "#version" ahead of other code, so the defines cannot simply go first. With
    // FOG_LINEAR, "#version 300 es" stays on top and "#define FOG_LINEAR 1" becomes the next line.
    // Only a "#version" that opens the joined text counts; otherwise the defines go in front of
    // everything.
    const size_t start = glsl.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && glsl.compare(start, 8, "#version") == 0)
    {
        const size_t eol = glsl.find('\n', start);
        return glsl.substr(0, eol + 1) + defines + glsl.substr(eol + 1);
    }
    return defines + glsl;
}

// The sub-shader is built in a local and moved into the form at EndSubShader, so a failed parse
// adds no partial sub-shader. Programs of its finished passes may already be in `out` by then.
bool ParseSubShader(Parser& p, BuiltShaderSource& out)
{
    SerializedSubShader sub;
    while (++p.line <= p.lines.size())
    {
        const std::vector<std::string> w = Words(p.lines[p.line - 1]);
        if (w.empty())
            continue;
        if (w[0] == "EndSubShader")
        {
            out.form->m_SubShaders.push_back(std::move(sub));
            return true;
        }
        if (w[0] == "Tag" && w.size() >= 3)
            sub.m_Tags.tags[shadertag::GetShaderTagID(w[1].c_str())] = shadertag::GetShaderTagID(w[2].c_str());
        else if (w[0] == "LOD" && w.size() >= 2)
            sub.m_LOD = std::atoi(w[1].c_str());
        else if (w[0] == "UsePass" && w.size() >= 2)
        {
            SerializedPass pass;
            pass.m_Type = kSerializedPassUse;
            pass.m_UseName = w[1].c_str();
            sub.m_Passes.push_back(std::move(pass));
        }
        else if (w[0] == "GrabPass")
        {
            SerializedPass pass;
            pass.m_Type = kSerializedPassGrab;
            if (w.size() >= 2)
                pass.m_TextureName = w[1].c_str();
            sub.m_Passes.push_back(std::move(pass));
        }
        else if (w[0] == "Pass")
        {
            SerializedPass pass;
            PassSource source;
            if (!ParsePass(p, pass, source))
                return false;
            // Bits 1 and 2 mark the m_Programs slots filled below: 1 for the vertex stage, 2 for
            // the fragment stage. The mask and the slots must change together.
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            for (const std::vector<std::string>& keywordNames : source.variants)
            {
                SerializedSubProgram vs, fs;
                for (const std::string& k : keywordNames)
                {
                    // A variant for GPU instancing lets the pass's draws be instanced.
                    if (k == "INSTANCING_ON")
                        pass.m_HasInstancingVariant = true;
                    // Registers the keyword under its name and gives the bit that stands for it in
                    // the set; a negative result means that no bit could be had.
                    const int bit = keywords::Create(k.c_str());
                    if (bit < 0)
                        return p.Fail("too many keywords");
                    vs.m_KeywordSet.set(size_t(bit));
                }
                fs.m_KeywordSet = vs.m_KeywordSet;
                // The index is taken before the push, so it is the place the text is about to get.
                // Each variant uses two places: a first pass with two variants takes 0 to 3, and
                // the next pass starts at 4. `programs` and `programKeywords` must grow together,
                // as they are read by the same index.
                vs.m_BlobIndex = uint32_t(out.programs.size());
                out.programs.push_back(VariantProgram(source.glsl, keywordNames));
                out.programKeywords.push_back(vs.m_KeywordSet);
                fs.m_BlobIndex = uint32_t(out.programs.size());
                // The fragment stage gets an empty text but still takes an index and a keyword
                // set, so both stages have the same list of variants.
                out.programs.emplace_back();
                out.programKeywords.push_back(vs.m_KeywordSet);
                pass.m_Programs[1].m_SubPrograms.push_back(std::move(vs));
                pass.m_Programs[2].m_SubPrograms.push_back(std::move(fs));
            }
            sub.m_Passes.push_back(std::move(pass));
        }
        else
            return p.Fail("unknown sub-shader statement '" + w[0] + "'");
    }
    return p.Fail("SubShader without EndSubShader");
}
} // namespace

// Expects a fresh `out`, since sub-shaders, properties and programs are appended to what it holds.
// Parsing stops at the first error, and `out` may then be partly filled. A null text is read as an
// empty one and fails for want of a Shader name.
bool ParseShaderSource(const char* text, BuiltShaderSource& out, core::string& error, const char* folder)
{
    Parser p;
    p.folder = folder != nullptr ? folder : "";
    std::istringstream stream(text != nullptr ? text : "");
    for (std::string l; std::getline(stream, l);)
        p.lines.push_back(l);
    bool named = false;
    while (++p.line <= p.lines.size())
    {
        const std::vector<std::string> w = Words(p.lines[p.line - 1]);
        bool ok = true;
        if (w.empty())
            continue;
        if (w[0] == "Shader" && w.size() >= 2)
        {
            out.form->m_Name = w[1].c_str();
            named = true;
        }
        else if (w[0] == "Fallback" && w.size() >= 2)
            out.form->m_FallbackName = w[1].c_str();
        else if (w[0] == "Dependency" && w.size() >= 2)
        {
            Tintwork::SerializedShaderDependency dependency;
            dependency.from = w[1].c_str();
            dependency.to = w.size() >= 3 ? w[2].c_str() : "";
            out.form->m_Dependencies.push_back(dependency);
        }
        else if (w[0] == "Property")
            ok = ParseProperty(p, w, *out.form);
        else if (w[0] == "SubShader")
            ok = ParseSubShader(p, out);
        else
            ok = p.Fail("unknown statement '" + w[0] + "'");
        if (!ok)
        {
            error = p.error;
            return false;
        }
    }
    if (!named)
    {
        error = "the source names no shader (Shader \"Name\")";
        return false;
    }
    return true;
}

const std::vector<ShaderBuilderPlatform>& GetShaderBuilderPlatforms()
{
    // OpenGL ES 3 devices, then OpenGL ES 2.
    static const std::vector<ShaderBuilderPlatform> platforms = {{9, kShaderGpuProgramGLES3},
                                                                 {5, kShaderGpuProgramGLES}};
    return platforms;
}

// Entry i of `platforms` belongs to block i of `rawBlocks`, and the three tables built here follow
// the same order. The transfers below set the byte layout of the record, so their order and the
// Align calls are part of the format.
std::vector<uint8_t> WriteShaderRecord(const char* objectName, SerializedShader& form,
                                       const std::vector<uint32_t>& platforms,
                                       const std::vector<std::vector<uint8_t>>& rawBlocks, bool baked)
{
    std::vector<uint32_t> offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> blob;
    Lz4Compressor lz4;
    for (const std::vector<uint8_t>& raw : rawBlocks)
    {
        std::vector<uint8_t> packed(lz4.CalculateCompressedBufferSize(raw.size()));
        // `size` goes in as the room in the buffer and comes back as the compressed length; only
        // that many bytes are kept.
        size_t size = packed.size();
        lz4.CompressMemory(raw.data(), raw.size(), packed.data(), &size, kCompressionLevelNormal);
        // Taken before the block is appended, so it is the block's start in the joined blob.
        // Blocks that compress to 100 and 60 bytes get offsets 0 and 100. The raw length is stored
        // beside it to tell a reader how much room to set aside.
        offsets.push_back(uint32_t(blob.size()));
        compressedLengths.push_back(uint32_t(size));
        decompressedLengths.push_back(uint32_t(raw.size()));
        blob.insert(blob.end(), packed.begin(), packed.begin() + long(size));
    }
    std::vector<uint32_t> platformIDs = platforms;
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite w;
    w.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    core::string name(objectName);
    w.Transfer(name, "m_Name");
    w.Transfer(form, "m_ParsedForm");
    w.Transfer(platformIDs, "platforms");
    w.Align();
    w.Transfer(offsets, "offsets");
    w.Align();
    w.Transfer(compressedLengths, "compressedLengths");
    w.Align();
    w.Transfer(decompressedLengths, "decompressedLengths");
    w.Align();
    w.Transfer(blob, "compressedBlob");
    w.Align();
    int32_t dependencies = 0;
    w.Transfer(dependencies, "m_Dependencies");
    w.Transfer(baked, "m_ShaderIsBaked");
    w.Align();
    // Finishes the cached write before the sink's length and blocks are read below.
    w.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink holds its data in blocks of equal size, so each byte is found by division: with
    // blocks of 1000 bytes, byte 2500 is byte 500 of block 2. The copy makes one continuous
    // record.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

// The source is parsed once and the platforms share its texts, differing only in the program type.
// `record` is assigned only after a successful parse, so a failure leaves it untouched.
bool BuildShaderRecord(const char* text, std::vector<uint8_t>& record, core::string& error, const char* folder)
{
    BuiltShaderSource source;
    if (!ParseShaderSource(text, source, error, folder))
        return false;
    std::vector<uint32_t> platforms;
    std::vector<std::vector<uint8_t>> blocks;
    for (const ShaderBuilderPlatform& platform : GetShaderBuilderPlatforms())
    {
        std::vector<std::vector<uint8_t>> programs;
        // Keeps the order of source.programs, empty fragment texts included. Skipping or sorting
        // entries would make the m_BlobIndex values in the form point at the wrong programs.
        for (size_t i = 0; i < source.programs.size(); ++i)
        {
            const std::string& code = source.programs[i];
            SerializedSubProgram program;
            program.m_KeywordSet = source.programKeywords[i];
            program.m_GpuProgramType = platform.programType;
            program.m_Code.assign(code.begin(), code.end());
            programs.emplace_back();
            WriteGpuProgramBlob(program, kGpuProgramBlobMultisampledVersion, programs.back());
        }
        platforms.push_back(platform.platform);
        blocks.push_back(PackProgramBlock(programs));
    }
    record = WriteShaderRecord(source.form->m_Name.c_str(), *source.form, platforms, blocks, true);
    return true;
}

// The file is read in binary mode, so its line endings arrive unchanged; Words treats a carriage
// return as a space. `text` is set only on success.
bool ReadBuiltinShaderSource(const char* resourceName, std::string& text)
{
    const std::string name = resourceName != nullptr ? resourceName : "";
    // Resource names are plain file names; nothing outside the sources folder is read.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
        return false;
    std::ifstream file(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + name, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream stream;
    stream << file.rdbuf();
    text = stream.str();
    return true;
}

// A source that cannot be read gives false without a message, so callers can probe for a name;
// only one that is found but fails to build is logged. The sources folder is passed along so that
// GLSLFile statements work in built-in shaders.
bool BuildBuiltinShaderRecord(const char* resourceName, std::vector<uint8_t>& record)
{
    std::string text;
    if (!ReadBuiltinShaderSource(resourceName, text))
        return false;
    core::string error;
    if (BuildShaderRecord(text.c_str(), record, error, ORRERY_BUILTIN_SHADER_SOURCES))
        return true;
    ErrorStringMsg("Built-in shader %s does not build: %s", resourceName, error.c_str());
    return false;
}
