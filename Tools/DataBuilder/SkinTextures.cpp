#include "Tools/DataBuilder/SkinTextures.h"

#include <cstring>
#include <string>

namespace
{
struct SkinTexture
{
    const char* name;
    int r, g, b, a; // the fill
    bool mark;      // a toggle that is on
};

// Shades: normal 88, hover 104, active 64; "on" tints blue. Troughs are darker
// and thumbs lighter than the button they sit beside.
const SkinTexture kSkinTextures[] = {
    {"GameSkin/box.png", 48, 48, 48, 200, false},
    {"GameSkin/button active.png", 64, 64, 64, 255, false},
    {"GameSkin/button hover.png", 104, 104, 104, 255, false},
    {"GameSkin/button on hover.png", 88, 112, 160, 255, false},
    {"GameSkin/button on.png", 72, 96, 144, 255, false},
    {"GameSkin/button.png", 88, 88, 88, 255, false},
    {"GameSkin/horizontal scrollbar thumb.png", 136, 136, 136, 255, false},
    {"GameSkin/horizontal scrollbar.png", 40, 40, 40, 255, false},
    {"GameSkin/horizontalslider.png", 40, 40, 40, 255, false},
    {"GameSkin/slider thumb active.png", 112, 112, 112, 255, false},
    {"GameSkin/slider thumb.png", 152, 152, 152, 255, false},
    {"GameSkin/slidert humb hover.png", 176, 176, 176, 255, false},
    {"GameSkin/toggle active.png", 64, 64, 64, 255, false},
    {"GameSkin/toggle hover.png", 104, 104, 104, 255, false},
    {"GameSkin/toggle on hover.png", 88, 112, 160, 255, true},
    {"GameSkin/toggle on.png", 72, 96, 144, 255, true},
    {"GameSkin/toggle on active.png", 56, 72, 112, 255, true},
    {"GameSkin/toggle.png", 88, 88, 88, 255, false},
    {"GameSkin/vertical scrollbar thumb.png", 136, 136, 136, 255, false},
    {"GameSkin/vertical scrollbar.png", 40, 40, 40, 255, false},
    {"GameSkin/verticalslider.png", 40, 40, 40, 255, false},
    {"GameSkin/window on.png", 56, 56, 64, 240, false},
    {"GameSkin/window.png", 48, 48, 48, 240, false},
    {"GameSkin/textfield.png", 24, 24, 24, 255, false},
    {"GameSkin/textfield on.png", 24, 32, 48, 255, false},
    {"GameSkin/textfield hover.png", 32, 32, 32, 255, false},
};

constexpr int kSize = 12;
} // namespace

core::string GameSkinTextureSource(const char* resourceName)
{
    const SkinTexture* found = nullptr;
    for (const SkinTexture& t : kSkinTextures)
        if (resourceName != nullptr && std::strcmp(t.name, resourceName) == 0)
            found = &t;
    if (found == nullptr)
        return core::string();
    std::string text = "size 12 12\nformat RGBA32\nmips no\ncolour . 0 0 0 0\ncolour O 16 16 16 255\n";
    text += "colour F " + std::to_string(found->r) + " " + std::to_string(found->g) + " " + std::to_string(found->b) +
            " " + std::to_string(found->a) + "\ncolour M 232 232 232 255\n";
    for (int y = 0; y < kSize; ++y)
    {
        std::string row(kSize, 'F');
        for (int x = 0; x < kSize; ++x)
        {
            const bool edgeX = x == 0 || x == kSize - 1, edgeY = y == 0 || y == kSize - 1;
            if (edgeX && edgeY)
                row[x] = '.';
            else if (edgeX || edgeY)
                row[x] = 'O';
            else if (found->mark && x >= 4 && x < 8 && y >= 4 && y < 8)
                row[x] = 'M';
        }
        text += "row " + row + "\n";
    }
    return core::string(text.c_str());
}
