#pragma once
// The output textures the kit writes its solved lighting through: CPU memory the
// runtime manager owns (an atlas texture's pixels at a system's place), read by
// the manager after the kit's update, so the update operations do nothing.
#include "Platform/GIKit/EnlightenUpdateManager.h"

#include <cstdint>

class OrreryGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // colorSpace: the active colour space (0 gamma, 1 linear).
    static OrreryGPUTextureUpdater* Create(int format, int rowPitch, void* data, int width, int height, int colorSpace,
                                           int outputTextureType);
    void Release() override;
    ~OrreryGPUTextureUpdater() override {}
    void* GetCpuAccessiblePointer(int) override { return m_Data; }
    int GetRowPitch() const override { return m_RowPitch; }
    int GetSlicePitch() const override { return 0; }
    int GetNumMipLevels() const override { return 1; }
    void Update() override {}
    void Update(int, int, int, int) override {}
    void UpdateOnWorkerThread() override {}
    void UpdateOnWorkerThread(int, int, int, int) override {}
    bool IsFormat(int format) const override { return format == m_Format; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetOutputTextureType() const { return m_OutputTextureType; }

private:
    int m_Format = 0;
    int32_t m_RowPitch = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_Data = nullptr;
    int m_ColorSpace = 0;
    int m_OutputTextureType = 0;
};

class OrreryGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Owns the updater; null for a null updater.
    static OrreryGPUTexture* Create(OrreryGPUTextureUpdater* updater);
    void Release() override;
    ~OrreryGPUTexture() override {}
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    OrreryGPUTextureUpdater* m_Updater = nullptr;
};
