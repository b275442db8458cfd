#pragma once
// Everything one sprite draws with: its texture (and separate alpha texture),
// the rectangle of its texels, the packing settings, and its geometry as a
// small reference-counted mesh of positions and texture coordinates with
// 16-bit indices. The first eight fields have the form of an atlas entry
// (SpriteAtlasData) and are overwritten when the sprite binds to an atlas.
//
//   SpriteRenderData rd;                       // fresh blocks under "Sprites", both change flags set
//   SetSpriteMeshVertexCount(*rd.meshData, 4); // channels 0 and 3 only
//   SetSpriteMeshIndexCount(*rd.meshData, 6);  // 12 zeroed index bytes
//   rd.MainThreadCleanup();                    // safe twice
//
// Main thread; the mesh blocks reach jobs only through their reference counts.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Texture2D;
class SharedMeshRenderingData;

enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingsPacked = 1u << 0,
    kSpriteSettingsRectanglePacking = 1u << 1
};

// The head that an atlas entry shares with the render data, in the entry's
// memory order.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteAtlasData"; }
};

// The vertex record of the first stored layout.
struct SpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteVertex"; }
};

// The head is the atlas entry itself, so that binding copies it whole.
class SpriteRenderData : public SpriteAtlasData
{
public:
    SpriteRenderData();
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Unloads the device buffers and drops both blocks; harmless when repeated.
    void MainThreadCleanup();
    // Takes a private copy of the mesh block when another holder shares it.
    void UnshareData();
    void SetChanged() { changeFlags[0] = changeFlags[1] = 1; }
    // Copies the atlas entry's eight fields over this data's head; the mesh stays.
    void ApplyAtlasData(const SpriteAtlasData& data);

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteRenderData"; }

    SharedMeshData* meshData = nullptr;
    SharedMeshRenderingData* renderingData = nullptr;
    uint8_t changeFlags[2] = {1, 1};
};

// Resizes to `count` vertices holding exactly channels 0 (position) and 3 (uv 0).
void SetSpriteMeshVertexCount(SharedMeshData& mesh, uint32_t count);
// `count` 16-bit indices; bytes the call exposes are zero, so a mesh drawn
// before they are written indexes vertex 0 instead of arbitrary vertices.
void SetSpriteMeshIndexCount(SharedMeshData& mesh, uint32_t count);
