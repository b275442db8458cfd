#pragma once
// Packs 2D textures into one atlas texture: the atlas grows in powers of two
// up to a maximum, three orderings are tried at each size, the textures shrink
// when even the maximum is too small, DXT1/DXT5 data stays compressed when
// every texture allows it, and the rectangles come back in atlas fractions.
//
//   std::vector<Rectf> rects(count);
//   if (PackTextureAtlasSimple(atlas, 2048, count, textures, rects.data(), 0, true, false))
//       ...   // rects[i] is where textures[i] landed; a null entry gets (0, 0, 0, 0)
//
// Main thread only (the atlas is re-initialised and uploaded).
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Rect.h"

#include <memory>

namespace texture_atlas
{
// One rectangle of the atlas's binary space partition.
struct Node
{
    enum Edge : uint32_t
    {
        kLeft = 1,
        kRight = 2,
        kTop = 4,
        kBottom = 8
    };
    std::unique_ptr<Node> child[2];
    float x = 0, y = 0, width = 0, height = 0;
    bool taken = false;
    uint32_t edges = 0;

    void Reset()
    {
        child[0].reset();
        child[1].reset();
        taken = false;
        edges = 0;
    }
    // The node that takes a w x h rectangle, or null; w and h shrink with allowScale.
    Node* Insert(float& w, float& h, float padX, float padY, bool align4, bool allowScale);
};

// Texture sizes, compared in descending order: 0 area, 1 width then height, 2 height then width.
struct IndexSorter
{
    const std::pair<int, int>* sizes;
    int mode;
    bool operator()(int a, int b) const;
};
} // namespace texture_atlas

// Null entries and repeated textures allowed; uploads the atlas when asked.
bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures,
                            Rectf* outRects, int padding, bool upload, bool markNoLongerReadable);
// Every entry a distinct, non-null texture; the atlas is not uploaded.
bool PackTextureAtlas(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures, Rectf* outRects,
                      int padding, Texture2D::EInitFlags flags);
void UploadTextureAtlas(Texture2D* atlas, bool markNoLongerReadable);
