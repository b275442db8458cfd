#pragma once
// The data builder's textures: the small text sources of Content/Textures made
// into Texture2D, Cubemap, Texture2DArray and Texture3D objects, with mips, and
// their pixels written inline.
//
// A source, one statement a line ('#' starts a comment):
//   kind 2d | cube | array | volume     (2d by default)
//   size W H [D]                         (D: slices or depth; cubes have 6 faces)
//   format RGBA32 | RGB24 | Alpha8 | ARGB32
//   mips yes | no                        (yes: the full chain, built from level 0)
//   colour X R G B A                     (palette entry X, 0-255 channels)
//   layer                                (starts the next slice or face)
//   row XXXX...                          (W palette letters; rows top first)
//   checker CELL X Y                     (cells of CELL texels, X at the top-left)
//   gradient X Y                         (left to right)
//   noise SEED                           (grey levels from a seeded xorshift)
//
//   Texture* t = BuildTextureFromSource("Content/Textures/Checker.texture", error);
//
// Tools only: single-threaded.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class Texture;

// Null with `error` set when the source cannot be read or disagrees with itself.
Texture* BuildTextureFromSource(const core::string& path, core::string& error);
Texture* BuildTextureFromText(const core::string& text, const core::string& name, core::string& error);

// The texture of a built-in row or resources path built from its source, or null
// (logged when the source is broken) when the repository has none.
Texture* BuildTextureForResource(const char* resourceName);

// The source of a built-in texture row or a resources path ("Soft.psd" ->
// "<sources>/Soft.texture"), empty when the repository has none.
core::string FindTextureSource(const char* resourceName);
