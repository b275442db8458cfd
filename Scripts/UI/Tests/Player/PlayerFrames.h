#pragma once
// Reading the frames a player run writes (-write-frames): a PNG as RGBA rows,
// top row first.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ui_player_frames
{
struct Frame
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool Empty() const { return rgba.empty(); }
    // The pixel at (x, y); null outside the frame.
    const uint8_t* At(int x, int y) const
    {
        if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height)
            return nullptr;
        return &rgba[(size_t(y) * width + size_t(x)) * 4];
    }
};

// Empty where the file is missing or no PNG.
inline Frame ReadFrame(const std::string& path)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return {};
    png.format = PNG_FORMAT_RGBA;
    Frame frame;
    frame.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool read = png_image_finish_read(&png, nullptr, frame.rgba.data(), 0, nullptr) != 0;
    frame.width = png.width;
    frame.height = png.height;
    png_image_free(&png);
    if (!read)
        return {};
    return frame;
}

// The path of a run's frame number `index` in its frames folder.
inline std::string FramePath(const std::string& folder, size_t index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05zu.png", index);
    return folder + name;
}
} // namespace ui_player_frames
