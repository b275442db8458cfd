#pragma once
// What the texture classes read from outside their layer: the current quality
// level's texture values and whether the project renders in linear space. The
// owners install their answers; until they do, a new quality level's values
// and gamma rendering are answered.
//
//   SetTextureQualityProvider([] { return TextureQualityValues{1, 2, 2, 4}; });
//   int mib = GetTextureQualityValues().asyncUploadBufferSize;
//
// Main thread.

struct TextureQualityValues
{
    int textureQuality = 0;        // mip levels skipped at upload
    int anisotropicTextures = 0;   // 0 off, 1 per texture, 2 forced on
    int asyncUploadTimeSlice = 2;  // milliseconds per frame
    int asyncUploadBufferSize = 4; // MiB
};

typedef TextureQualityValues (*TextureQualityProvider)();
typedef bool (*LinearRenderingQuery)();

// Null restores the new-level values.
void SetTextureQualityProvider(TextureQualityProvider provider);
TextureQualityValues GetTextureQualityValues();

// Null restores gamma rendering.
void SetLinearRenderingQuery(LinearRenderingQuery query);
bool IsLinearRendering();
