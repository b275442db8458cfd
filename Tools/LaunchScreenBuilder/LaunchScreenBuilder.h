#pragma once
// Makes the launch-screen resources of an application folder from text
// sources (Content/LaunchScreen): the launch nibs and storyboard are checked
// and copied, and every launch image listed in "LaunchImages.txt" is drawn and
// written as a PNG file.
//
//   std::string error;
//   if (!BuildLaunchScreen("Content/LaunchScreen", "/tmp/app", error))
//       fprintf(stderr, "%s\n", error.c_str());
//
// "LaunchImages.txt": one image a line, blank lines and '#' lines skipped:
//
//   NAME WIDTH HEIGHT TOP BOTTOM       (pixels; TOP, BOTTOM: RRGGBB colours)
//   LaunchImage-1100-Landscape-2436h@3x 2436 1125 0b2a4a 2f7fa8
//
// draws NAME.png, a vertical blend from TOP to BOTTOM. "<name>.nib" sources
// are copied as they are; "LaunchScreen.storyboard" becomes
// "LaunchScreen.storyboardc". Any thread; one build at a time per folder.
#include <string>

// Larger images are refused: the launch images of the largest screens are 2732 pixels.
constexpr int kLaunchImageMaxSide = 4096;

bool BuildLaunchScreen(const std::string& sourceFolder, const std::string& appFolder, std::string& error);
