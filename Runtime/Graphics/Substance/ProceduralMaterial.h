#pragma once
// A material whose textures the procedural-texture kit generates from a
// package (SubstanceArchive) and named inputs: its record, the rules for its
// inputs (lookup, clamping, change tracking, animation), cloning, and the
// linking of queued materials into kit binaries (PackSubstances, worker).
//
//   material->SetSubstanceVector("$randomseed", Vector4f(7, 0, 0, 0));
//   material->RebuildTextures();                 // the next pass regenerates
//   ProceduralMaterial::ReloadAll(true, true);   // after a device reset
//
// Main thread, except PackSubstances and the UID callback (the worker), which
// see only snapshots (ProceduralMaterialData).
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <vector>

class ProceduralTexture;
class SubstanceArchive;

enum ProceduralLoadingBehavior
{
    kProceduralGenerateOnRequest = 0,
    kProceduralGenerateAtLoad = 1,
    kProceduralBaked = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralCacheAtLoad = 4,
    kProceduralCacheOnRequest = 5,
};

enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLoadAtStartupOldFlag = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralCloneTexturesPending = 0x8,
    kProceduralConstSizeAndSeed = 0x20,
    kProceduralGenerateAfterLinking = 0x40,
    kProceduralClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralAwaitingFirstOutputs = 0x8000,
    kProceduralOutputsCached = 0x10000,
    kProceduralInputsChanged = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralRegenerateAll = 0x80000,
};

class ProceduralMaterial : public Material
{
    DECLARE_RUNTIME_CLASS(ProceduralMaterial, Material)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override {}

    void AwakeDependencies();
    void FixAlphaSourcesUIDs();
    ProceduralMaterial* Clone();
    void RebuildClone(bool setNames);
    void RebuildTextures();
    void Clean();
    void SetData(const ProceduralMaterialData& data);
    void UpdateAnimation(float time);
    static void ReloadAll(bool unload, bool load);

    SubstanceInput* FindSubstanceInput(const core::string& name);
    void SetSubstanceVector(const core::string& name, const Vector4f& value);
    void Callback_SetSubstanceInput(SubstanceInput* input, SubstanceValue& value);
    bool CheckIfInputModificationIsAllowedAndWarnIfNot();
    // True (with the error logged) when the material is frozen.
    bool ThrowOrWarnIfMaterialIsFrozen(const char* operation);
    // Every saved texture slot that binds the device id `previous` binds `texture` instead.
    void ReplaceTextureID(TextureID previous, Texture* texture);

    // Worker: links the materials queued in one frame.
    static void PackSubstances(std::vector<ProceduralMaterialData*>& list);
    static void SetMaterialsBroken(std::vector<ProceduralMaterialData*>& list);
    static bool AddSubstanceGraphData(SubstanceData* data, const void* bytes, size_t size,
                                      std::vector<ProceduralMaterialData*>& packed);

    ProceduralMaterialData& GetMaterialData() { return m_MaterialData; }
    const ProceduralMaterialData& GetMaterialData() const { return m_MaterialData; }
    uint32_t GetFlags() const { return m_MaterialData.m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_MaterialData.m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on)
    {
        m_MaterialData.m_Flags = on ? (m_MaterialData.m_Flags | flag) : (m_MaterialData.m_Flags & ~flag);
    }
    int GetLoadingBehavior() const { return m_MaterialData.m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_MaterialData.m_LoadingBehavior = behavior; }
    bool IsBroken() const { return HasFlag(kProceduralBroken); }
    int GetPendingGenerationCount() const { return m_PendingGenerationCount; }
    void ChangePendingGenerationCount(int delta) { m_PendingGenerationCount += delta; }
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    std::vector<SubstanceInput>& GetInputs() { return m_MaterialData.m_Inputs; }
    void SetSubstancePackage(SubstanceArchive* package);
    SubstanceArchive* GetSubstancePackage() const;
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    void SetPrototypeName(const core::string& name) { m_MaterialData.m_PrototypeName = name; }
    void SetHash(const Hash128& hash) { m_MaterialData.m_Hash = hash; }

    // Read by the linker's UID callback during one pack (worker only).
    static ProceduralMaterialData* m_PackedSubstance;

private:
    int m_PendingGenerationCount = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int m_Width = 9;
    int m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_MaterialData;
    int m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0;
};
