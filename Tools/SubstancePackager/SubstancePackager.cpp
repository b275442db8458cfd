/*
 * Parses a line-based text into graphs with inputs and outputs, then has substanceWritePackage
 * turn them into bytes. Lines apply to the latest graph, so a graph line must come before any
 * input or output. The structures given to the writer hold plain pointers into the parsed graphs
 * and identifier strings, which therefore stay alive and unmoved until the package is written.
 */
#include "Tools/SubstancePackager/SubstancePackager.h"

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>

namespace substance_packager_detail
{
struct Graph
{
    std::string name;
    std::vector<SubstancePackageInput> inputs;
    std::vector<SubstancePackageOutput> outputs;
};

// Accepts a word only when strtoul consumes all of it, and sets value only on success. The empty
// word needs its own test, since strtoul would stop at its terminator and yield 0.
bool ParseNumber(const std::string& word, uint32_t& value, int base)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(word.c_str(), &end, base);
    if (*end != '\0' || parsed > 0xFFFFFFFFul)
        return false;
    value = uint32_t(parsed);
    return true;
}

// RRGGBBAA -> RGBA8 with red in the low byte.
bool ParseColor(const std::string& word, uint32_t& color)
{
    uint32_t value = 0;
    if (word.size() != 8 || !ParseNumber(word, value, 16))
        return false;
    // 11223344 is parsed as 0x11223344 and its bytes are reversed to 0x44332211, so red 0x11 ends
    // up lowest.
    color = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    return true;
}

int FindName(const char* const* names, int count, const std::string& word)
{
    for (int i = 0; i < count; ++i)
        if (names[i] != nullptr && word == names[i])
            return i;
    return -1;
}

// The index is the type number stored in input.type, so the order matters; slot 7 has no name and
// FindName skips it.
const char* const kTypes[11] = {"float",  "float2", "float3", "float4", "int", "image",
                                "string", nullptr,  "int2",   "int3",   "int4"};
const char* const kDrawings[kSubstanceOutputKindCount] = {"solid", "checker", "gradient", "noise", "normalmap"};
} // namespace substance_packager_detail

// package is changed only on success and error only on failure.
bool BuildSubstancePackage(const std::string& text, std::vector<uint8_t>& package, std::string& error)
{
    using namespace substance_packager_detail;
    std::vector<Graph> graphs;
    // Identifiers live here while the package is written.
    std::deque<std::string> identifiers;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.resize(comment);
        std::istringstream words(line);
        std::vector<std::string> word;
        for (std::string w; words >> w;)
            word.push_back(w);
        if (word.empty())
            continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        if (word[0] == "graph" && word.size() == 2)
        {
            graphs.push_back(Graph{word[1], {}, {}});
            continue;
        }
        if (graphs.empty())
        {
            error = at + "expected 'graph <name>' first";
            return false;
        }
        // An input line with the wrong number of words matches nothing here and ends at the
        // unknown line error.
        if (word[0] == "input" && word.size() == 4)
        {
            SubstancePackageInput input{};
            const int type = FindName(kTypes, 11, word[2]);
            if (!ParseNumber(word[1], input.uid, 10))
            {
                error = at + "bad uid '" + word[1] + "'";
                return false;
            }
            if (type < 0)
            {
                error = at + "unknown type '" + word[2] + "'";
                return false;
            }
            input.type = uint32_t(type);
            identifiers.push_back(word[3]);
            // A deque does not move its elements on push_back, so this pointer survives later
            // identifiers; in a vector, growth could move the strings.
            input.identifier = identifiers.back().c_str();
            graphs.back().inputs.push_back(input);
            continue;
        }
        if (word[0] == "output" && (word.size() == 5 || word.size() == 6))
        {
            // Zeroed, so an omitted parameter stays 0.
            SubstancePackageOutput output{};
            const int drawing = FindName(kDrawings, kSubstanceOutputKindCount, word[2]);
            if (!ParseNumber(word[1], output.uid, 10) || drawing < 0 || !ParseColor(word[3], output.colorA) ||
                !ParseColor(word[4], output.colorB) ||
                (word.size() == 6 && !ParseNumber(word[5], output.parameter, 10)))
            {
                error = at + "expected 'output <uid> <drawing> <RRGGBBAA> <RRGGBBAA> [parameter]'";
                return false;
            }
            output.kind = uint32_t(drawing);
            graphs.back().outputs.push_back(output);
            continue;
        }
        error = at + "unknown line '" + word[0] + "'";
        return false;
    }
    if (graphs.empty())
    {
        error = "no graph";
        return false;
    }
    // Built after parsing, when the graphs and their vectors no longer grow and their addresses
    // are final.
    std::vector<SubstancePackageGraph> records;
    for (const Graph& graph : graphs)
        records.push_back({graph.name.c_str(), graph.inputs.data(), uint32_t(graph.inputs.size()), graph.outputs.data(),
                           uint32_t(graph.outputs.size())});
    package.resize(substanceWritePackage(records.data(), uint32_t(records.size()), nullptr, 0));
    // The call with a null buffer returned the size; this one fills the package.
    substanceWritePackage(records.data(), uint32_t(records.size()), package.data(), package.size());
    return true;
}
