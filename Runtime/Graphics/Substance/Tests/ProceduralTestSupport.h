#pragma once
// Procedural materials made in code over the kit stand-in's packages: a package
// of one or two graphs, its archive asset, the material's textures and inputs.
//
//   ProceduralScene scene;                                   // device, objects
//   ProceduralMaterial* m = scene.MakeMaterial(scene.MakeArchive(CheckerPackage()), 2);
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"

#include <vector>

namespace procedural_test_support
{
const uint32_t kRed = 0xFF0000FFu; // RGBA8, red in the low byte
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kBlue = 0xFFFF0000u;
const uint32_t kWhite = 0xFFFFFFFFu;
const uint32_t kCheckerUID = 10;
const uint32_t kNoiseUID = 11;

// Inputs "$outputsize" (uid 1, two integers), "$randomseed" (uid 2) and "tint" (uid 3,
// a float); outputs a checker of four cells per side (uid 10) and seeded noise (uid 11).
inline std::vector<uint8_t> CheckerPackage(uint32_t colorA = kRed, uint32_t colorB = kGreen, int graphs = 1)
{
    static const SubstancePackageInput inputs[] = {
        {1, kSubstanceInputInteger2, "$outputsize"}, {2, kSubstanceInputInteger, "$randomseed"}, {3, 0, "tint"}};
    const SubstancePackageOutput outputs[] = {{kCheckerUID, kSubstanceOutputChecker, colorA, colorB, 4},
                                              {kNoiseUID, kSubstanceOutputNoise, 0xFF000000u, kWhite, 8}};
    const SubstancePackageOutput otherOutputs[] = {{20, kSubstanceOutputSolid, kBlue, 0, 0}};
    static const SubstancePackageInput otherInputs[] = {{21, kSubstanceInputInteger2, "$outputsize"}};
    SubstancePackageGraph graph[2] = {{"checker", inputs, 3, outputs, 2}, {"solid", otherInputs, 1, otherOutputs, 1}};
    std::vector<uint8_t> bytes(substanceWritePackage(graph, uint32_t(graphs), nullptr, 0));
    substanceWritePackage(graph, uint32_t(graphs), bytes.data(), bytes.size());
    return bytes;
}

inline SubstanceInput MakeInput(const char* name, int internalType, uint32_t index, uint32_t uid, float x, float y,
                                std::set<uint32_t> altered)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.internalIndex = index;
    input.internalIdentifier = uid;
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    input.alteredTexturesUID = std::move(altered);
    return input;
}

class ProceduralScene : public testing::Test
{
protected:
    template <class T> T* Make()
    {
        T* object = Object::Produce<T>();
        m_Ids.push_back(object->GetInstanceID());
        return object;
    }
    void TearDown() override
    {
        GetSubstanceKit() = MakeStandInSubstanceKit();
        // Objects a test destroyed itself are gone from the map.
        for (size_t i = m_Ids.size(); i-- > 0;)
            if (Object* object = Object::IDToPointer(m_Ids[i]))
                DestroySingleObject(object);
    }

    SubstanceArchive* MakeArchive(const std::vector<uint8_t>& package)
    {
        SubstanceArchive* archive = Make<SubstanceArchive>();
        archive->SetPackageBytes(package);
        return archive;
    }

    // A texture per output UID (Format 1: raw, RGBA32), owned by no material yet.
    ProceduralTexture* MakeTexture(uint32_t packageUID, int format = 1)
    {
        ProceduralTexture* texture = Make<ProceduralTexture>();
        ProceduralTextureData& output = texture->GetOutputData();
        output.substanceTextureUID = uint64_t(packageUID) << 32;
        output.format = format;
        output.mipmaps = 1;
        output.alphaSourceIsGrayscale = false; // the alpha channel of its own output
        texture->AwakeFromLoad(kDidLoadFromDisk);
        return texture;
    }

    // A material of the checker graph: "$outputsize" log2 (size, size), the checker
    // output (and the noise output when asked), loading behaviour `behavior`.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, int size = 3, int behavior = 1, bool noise = false,
                                     const char* prototype = "checker")
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName(prototype);
        material->SetPrototypeName(prototype);
        material->SetSubstancePackage(archive);
        material->SetLoadingBehavior(behavior);
        std::set<uint32_t> outputs = {kCheckerUID};
        if (noise)
            outputs.insert(kNoiseUID);
        std::vector<SubstanceInput>& inputs = material->GetInputs();
        inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, 0, 1, float(size), float(size), outputs));
        inputs.push_back(MakeInput("$randomseed", kSubstanceInputInteger, 1, 2, 0, 0, outputs));
        inputs.push_back(MakeInput("tint", 0, 2, 3, 0.5f, 0, outputs));
        material->GetTextures().push_back(MakeTexture(kCheckerUID));
        if (noise)
            material->GetTextures().push_back(MakeTexture(kNoiseUID));
        return material;
    }

    TextureTestDevice m_Device;
    std::vector<int> m_Ids;
};
} // namespace procedural_test_support
