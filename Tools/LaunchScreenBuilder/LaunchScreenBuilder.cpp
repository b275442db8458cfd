/*
 * Turns a folder of text sources into launch resources, choosing the work by file name. Interface
 * files are checked by the platform's own parser and then written out byte for byte; the image
 * list is read line by line, and each entry is rendered to pixels, encoded as PNG and written.
 * Failure travels up as a false return, with the message filled in by the level that knows the
 * file or line. The first failure ends the build, and outputs written before it stay on disk.
 */
#include "Tools/LaunchScreenBuilder/LaunchScreenBuilder.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINib.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace launch_screen_builder
{
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream all;
    all << file.rdbuf();
    text = all.str();
    return true;
}

// The file is closed even after a short write, and the close result counts too, because buffered
// bytes may reach the disk only then.
bool WriteBytes(const std::string& path, const void* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

bool ParseColour(const std::string& word, uint8_t rgb[3])
{
    // Length and digits are checked first because strtoul alone would accept spaces, a sign or a
    // "0x" prefix.
    if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    // "0b2a4a" becomes 0x0b2a4a, which splits into 11, 42 and 74.
    const unsigned long value = std::strtoul(word.c_str(), nullptr, 16);
    rgb[0] = uint8_t(value >> 16);
    rgb[1] = uint8_t(value >> 8);
    rgb[2] = uint8_t(value);
    return true;
}

bool ParseSide(const std::string& word, int& side)
{
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    // A leftover character, as in "1x", stops the parse before the terminator. The range is tested
    // on the long, so an overflowing number, which strtol clamps, is refused before the narrowing
    // to int.
    if (word.empty() || *end != '\0' || value < 1 || value > kLaunchImageMaxSide)
        return false;
    side = int(value);
    return true;
}

bool DrawImage(const std::string& path, int width, int height, const uint8_t top[3], const uint8_t bottom[3])
{
    // The side limit keeps this at 64 MiB or less: 4096 * 4096 * 4 bytes.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
    {
        // Runs from 0 on the top row to 255 on the bottom one: a height of 3 gives 0, 127, 255. A
        // single row takes the top colour, which also avoids dividing by zero.
        const int t = height > 1 ? y * 255 / (height - 1) : 0;
        uint8_t* row = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int c = 0; c < 3; ++c)
            row[c] = uint8_t((top[c] * (255 - t) + bottom[c] * t) / 255);
        row[3] = 255;
        // Colour changes only from row to row, so the first pixel is computed and copied across.
        for (int x = 1; x < width; ++x)
            std::copy(row, row + 4, row + x * 4);
    }
    std::shared_ptr<UIImage> image =
        UIImage::imageWithPixels(CGSize{CGFloat(width), CGFloat(height)}, 1, std::move(rgba));
    const std::vector<uint8_t> png = UIImagePNGRepresentation(image.get());
    return !png.empty() && WriteBytes(path, png.data(), png.size());
}

bool BuildImages(const std::string& list, const std::string& appFolder, std::string& error)
{
    std::istringstream lines(list);
    std::string line;
    // Skipped lines are counted as well, so the reported number matches the line in a text editor.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        std::istringstream words(line);
        std::string name, w, h, top, bottom, extra;
        if (!(words >> name) || name[0] == '#')
            continue;
        int width = 0, height = 0;
        uint8_t topRgb[3], bottomRgb[3];
        const std::string where = "LaunchImages.txt line " + std::to_string(number) + ": ";
        // A sixth word is an error, so a remark after the colours is refused. The sizes are read
        // as words here to let ParseSide reject trailing characters.
        if (!(words >> w >> h >> top >> bottom) || (words >> extra))
        {
            error = where + "expected NAME WIDTH HEIGHT TOP BOTTOM";
            return false;
        }
        // The name is joined to the application folder's path, so separators and ".." would let an
        // image land elsewhere.
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        {
            error = where + "an image name cannot name a folder";
            return false;
        }
        if (!ParseSide(w, width) || !ParseSide(h, height))
        {
            error = where + "the size must be 1 to " + std::to_string(kLaunchImageMaxSide) + " pixels a side";
            return false;
        }
        if (!ParseColour(top, topRgb) || !ParseColour(bottom, bottomRgb))
        {
            error = where + "colours are six hexadecimal digits, RRGGBB";
            return false;
        }
        if (!DrawImage(appFolder + "/" + name + ".png", width, height, topRgb, bottomRgb))
        {
            error = "cannot write " + appFolder + "/" + name + ".png";
            return false;
        }
    }
    return true;
}

// Checks an interface file's text and writes it under its new name.
bool CopyInterfaceFile(const std::string& from, const std::string& to, std::string& error)
{
    std::string text;
    if (!ReadText(from, text))
    {
        error = "cannot read " + from;
        return false;
    }
    // The parsed views serve only as a check; the original text is what gets written.
    std::vector<UIInterfaceFileView> views;
    std::string why;
    if (!UIParseInterfaceFile(text, views, why))
    {
        error = from + " " + why;
        return false;
    }
    if (!WriteBytes(to, text.data(), text.size()))
    {
        error = "cannot write " + to;
        return false;
    }
    return true;
}
} // namespace launch_screen_builder

// The application folder must already exist. Sources that match no case below are skipped without
// an error.
bool BuildLaunchScreen(const std::string& sourceFolder, const std::string& appFolder, std::string& error)
{
    using namespace launch_screen_builder;
    DIR* folder = opendir(sourceFolder.c_str());
    if (folder == nullptr)
    {
        error = "cannot read the folder " + sourceFolder;
        return false;
    }
    // Collecting the names first lets the folder be closed before any early return. readdir
    // promises no order, so with several broken sources any of them may be the one reported.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
        names.emplace_back(entry->d_name);
    closedir(folder);

    bool ok = true;
    for (const std::string& name : names)
    {
        const std::string from = sourceFolder + "/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".nib") == 0)
            ok = CopyInterfaceFile(from, appFolder + "/" + name, error);
        else if (name == "LaunchScreen.storyboard")
            ok = CopyInterfaceFile(from, appFolder + "/LaunchScreen.storyboardc", error);
        else if (name == "LaunchImages.txt")
        {
            std::string list;
            // BuildImages sets its own message, so if the caller's string started empty, it is
            // still empty only when ReadText failed.
            ok = ReadText(from, list) && BuildImages(list, appFolder, error);
            if (!ok && error.empty())
                error = "cannot read " + from;
        }
        if (!ok)
            return false;
    }
    return true;
}
