#pragma once
// Interface files of the bundle: nibs ("<name>.nib") and compiled storyboards
// ("<name>.storyboardc"), loaded by name. Both are text here, one view a line;
// two more spaces of indentation put a view inside the one above it:
//
//   # the launch screen of phones
//   view 0 0 375 812 autoresizing 18
//     image LaunchImage 0 0 375 812 autoresizing 18
//
//   view X Y WIDTH HEIGHT [autoresizing MASK]              a UIView
//   image NAME X Y WIDTH HEIGHT [autoresizing MASK]        a UIImageView of UIImage::imageNamed(NAME)
//
// Blank lines and lines starting with '#' are skipped. A file that breaks
// these rules (or is larger than kUIInterfaceFileMaxSize, deeper than
// kUIInterfaceFileMaxDepth or holds more than kUIInterfaceFileMaxViews views)
// is refused with a logged error naming its line.
//
//   std::shared_ptr<UINib> nib = UINib::nibWithNibName("LaunchScreen-iPhone", NSBundle::mainBundle());
//   std::vector<std::shared_ptr<UIView>> top = nib->instantiateWithOwner(nullptr);   // new views each call
//   auto controller = UIStoryboard::storyboardWithName("LaunchScreen", nullptr)->instantiateInitialViewController();
//
// Main thread only.
#include "Platform/UIKit/UIView.h"

#include <memory>
#include <string>
#include <vector>

class NSBundle;

constexpr size_t kUIInterfaceFileMaxSize = 256 * 1024;
constexpr int kUIInterfaceFileMaxDepth = 32;
constexpr size_t kUIInterfaceFileMaxViews = 4096;

// One parsed view of an interface file.
struct UIInterfaceFileView
{
    bool isImage = false;
    std::string imageName;
    CGRect frame;
    UIViewAutoresizing autoresizing = UIViewAutoresizingNone;
    std::vector<UIInterfaceFileView> subviews;
};

// Parses the text; false, with `error` set to "line N: ...", when it breaks the rules.
bool UIParseInterfaceFile(const std::string& text, std::vector<UIInterfaceFileView>& topLevel, std::string& error);

class UINib
{
public:
    // The bundle's (the main bundle's when null) "<name>.nib"; null when it is
    // missing (nothing logged) or refused (logged).
    static std::shared_ptr<UINib> nibWithNibName(const std::string& name, NSBundle* bundle);
    // New views of the file's top-level entries, in file order. The owner and
    // options of the platform's call have nothing to connect here.
    std::vector<std::shared_ptr<UIView>> instantiateWithOwner(const void* owner) const;

private:
    std::vector<UIInterfaceFileView> m_TopLevel;
};

class UIStoryboard
{
public:
    // The bundle's "<name>.storyboardc", as for nibs.
    static std::shared_ptr<UIStoryboard> storyboardWithName(const std::string& name, NSBundle* bundle);
    // A new controller whose view is the file's first top-level view; null for a file without views.
    std::shared_ptr<UIViewController> instantiateInitialViewController() const;

private:
    std::vector<UIInterfaceFileView> m_TopLevel;
};
