/*
 * Reads indented text files from a bundle into trees of UIInterfaceFileView and builds views from
 * them. Load finds and reads the file, UIParseInterfaceFile turns the lines into entries, and
 * Instantiate walks those entries to create the views. UINib and UIStoryboard keep only the parsed
 * entries, so they can be instantiated repeatedly without reading the file again. A nib yields its
 * top-level views, a storyboard a controller around the first one.
 */
#include "Platform/UIKit/UINib.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace uikit_interface_file
{
std::string LineError(int line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// The whole word must be a finite number: "12px" fails because strtod stops early, and "inf" and
// "nan" fail the isfinite test. The value may have been written even when the result is false.
bool ParseNumber(const std::string& word, CGFloat& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// "view X Y W H [autoresizing M]" or "image NAME X Y W H [autoresizing M]".
bool ParseView(const std::vector<std::string>& words, UIInterfaceFileView& view, std::string& what)
{
    // Index of the next unread word: 1 after "view", 2 after "image NAME".
    size_t at = 1;
    if (words.empty())
    {
        what = "an empty entry";
        return false;
    }
    if (words[0] == "image")
    {
        if (words.size() < 2)
        {
            what = "an image needs a name";
            return false;
        }
        view.isImage = true;
        view.imageName = words[1];
        at = 2;
    }
    else if (words[0] != "view")
    {
        what = "unknown entry \"" + words[0] + "\" (view or image)";
        return false;
    }
    CGFloat numbers[4];
    for (CGFloat& number : numbers)
    {
        if (at >= words.size() || !ParseNumber(words[at], number))
        {
            what = "the frame needs four numbers: X Y WIDTH HEIGHT";
            return false;
        }
        ++at;
    }
    if (numbers[2] < 0 || numbers[3] < 0)
    {
        what = "a frame's size cannot be negative";
        return false;
    }
    view.frame = CGRectMake(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (at < words.size())
    {
        CGFloat mask = 0;
        // Exactly two words must be left, and this is tested before words[at + 1] is read. In
        // "view 0 0 375 812 autoresizing 18" there are 7 words and at is 5, so 5 + 2 matches. A
        // mask such as 2.5 fails the floor test.
        if (words[at] != "autoresizing" || at + 2 != words.size() || !ParseNumber(words[at + 1], mask) || mask < 0 ||
            mask > 63 || mask != std::floor(mask))
        {
            what = "only \"autoresizing MASK\" (0 to 63) may follow the frame";
            return false;
        }
        view.autoresizing = UIViewAutoresizing(mask);
    }
    return true;
}

// Calls itself for the subviews, which keep their file order; the parser's depth limit bounds the
// recursion.
std::shared_ptr<UIView> Instantiate(const UIInterfaceFileView& entry)
{
    std::shared_ptr<UIView> view;
    if (entry.isImage)
    {
        std::shared_ptr<UIImage> image = UIImage::imageNamed(entry.imageName);
        if (image == nullptr)
            WarningStringMsg("UINib: the image \"%s\" of an interface file is not in the bundle",
                             entry.imageName.c_str());
        auto imageView = std::make_shared<UIImageView>(entry.frame);
        // A missing image only logs a warning: the image view is still made, so its frame and
        // subviews stay in the tree.
        imageView->setImage(std::move(image));
        view = imageView;
    }
    else
        view = std::make_shared<UIView>(entry.frame);
    view->setAutoresizingMask(entry.autoresizing);
    for (const UIInterfaceFileView& child : entry.subviews)
        view->addSubview(Instantiate(child));
    return view;
}

// Reads and parses "<bundle>/<name>.<type>"; false when missing (quietly) or refused (logged).
bool Load(const std::string& name, const char* type, NSBundle* bundle, std::vector<UIInterfaceFileView>& topLevel)
{
    if (bundle == nullptr)
        bundle = NSBundle::mainBundle();
    const std::string path = bundle->pathForResource(name, type);
    if (path.empty())
        return false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || info.st_size > off_t(kUIInterfaceFileMaxSize))
    {
        ErrorStringMsg("UIKit: %s is larger than %zu bytes: refused", path.c_str(), kUIInterfaceFileMaxSize);
        return false;
    }
    std::string text(size_t(info.st_size), '\0');
    FILE* file = std::fopen(path.c_str(), "rb");
    // A short read counts as a failure. An empty file reads 0 of 0 bytes, succeeds and gives no
    // views.
    const bool read = file != nullptr && std::fread(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        std::fclose(file);
    if (!read)
    {
        ErrorStringMsg("UIKit: %s could not be read", path.c_str());
        return false;
    }
    std::string error;
    if (!UIParseInterfaceFile(text, topLevel, error))
    {
        ErrorStringMsg("UIKit: %s is refused, %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
} // namespace uikit_interface_file

bool UIParseInterfaceFile(const std::string& text, std::vector<UIInterfaceFileView>& topLevel, std::string& error)
{
    using namespace uikit_interface_file;
    // When a later line is refused, the entries read before it stay in topLevel, so callers must
    // drop the list on false.
    topLevel.clear();
    if (text.size() > kUIInterfaceFileMaxSize)
    {
        error = "the text is larger than " + std::to_string(kUIInterfaceFileMaxSize) + " bytes";
        return false;
    }
    // The open views from the top level down to the last one read.
    std::vector<std::vector<UIInterfaceFileView>*> open{&topLevel};
    std::istringstream lines(text);
    std::string line;
    size_t views = 0;
    // Blank and comment lines count too, so the number in an error matches the line in the file.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        // Files with CRLF line ends leave a '\r' behind getline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t\r\v\f");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const size_t indent = line.find_first_not_of(' ');
        // Comments were skipped above, so they may contain tabs; in an entry a tab is refused even
        // between words.
        if (line.find('\t') != std::string::npos)
        {
            error = LineError(number, "tabs are not allowed, indent with two spaces a level");
            return false;
        }
        // A view can be at most one level deeper than the one before it. The first line finds one
        // open list and must start at column 0; after a view at depth 1 there are three, so 4
        // spaces are accepted and 6 are not.
        if (indent % 2 != 0 || indent / 2 >= open.size())
        {
            error = LineError(number, "the indentation must be two spaces more than the view it is inside");
            return false;
        }
        const size_t depth = indent / 2;
        // Depth counts from 0, so with a limit of 32 the deepest level is 31.
        if (depth >= size_t(kUIInterfaceFileMaxDepth))
        {
            error = LineError(number, "views nest deeper than " + std::to_string(kUIInterfaceFileMaxDepth));
            return false;
        }
        if (++views > kUIInterfaceFileMaxViews)
        {
            error = LineError(number, "more than " + std::to_string(kUIInterfaceFileMaxViews) + " views");
            return false;
        }
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;)
            words.push_back(word);
        UIInterfaceFileView view;
        std::string what;
        if (!ParseView(words, view, what))
        {
            error = LineError(number, what);
            return false;
        }
        // Closes the lists below this depth before the push. The push may reallocate the list and
        // move its views, which would leave pointers to their subviews dangling; after the resize
        // none of those pointers remain.
        open.resize(depth + 1);
        open[depth]->push_back(std::move(view));
        // The new view's own list becomes the place for a following line indented one level more.
        open.push_back(&open[depth]->back().subviews);
    }
    return true;
}

std::shared_ptr<UINib> UINib::nibWithNibName(const std::string& name, NSBundle* bundle)
{
    auto nib = std::shared_ptr<UINib>(new UINib());
    // A refused file may have left entries in m_TopLevel, so the half-filled object is dropped and
    // null returned.
    return uikit_interface_file::Load(name, "nib", bundle, nib->m_TopLevel) ? nib : nullptr;
}

std::vector<std::shared_ptr<UIView>> UINib::instantiateWithOwner(const void*) const
{
    std::vector<std::shared_ptr<UIView>> views;
    for (const UIInterfaceFileView& entry : m_TopLevel)
        views.push_back(uikit_interface_file::Instantiate(entry));
    return views;
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithName(const std::string& name, NSBundle* bundle)
{
    auto storyboard = std::shared_ptr<UIStoryboard>(new UIStoryboard());
    return uikit_interface_file::Load(name, "storyboardc", bundle, storyboard->m_TopLevel) ? storyboard : nullptr;
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() const
{
    // An empty file or one with only comments loads without an error, so the list can be empty
    // here.
    if (m_TopLevel.empty())
        return nullptr;
    auto controller = std::make_shared<UIViewController>();
    controller->setView(uikit_interface_file::Instantiate(m_TopLevel.front()));
    return controller;
}
