#pragma once
// The built-in font "Arial.ttf" of the built-in resource file: a dynamic font
// named "Arial" that embeds DejaVu Sans (fonts-dejavu-core), its glyph-cache
// texture and its material over the "Font.shader" record (10101, written with
// the other built-in shaders). Text meshes, UI text and the GUI draw with it
// when they name no font.
//
//   std::vector<Object*> made;
//   AddBuiltinFont(writer, made);   // the material, font and texture records
//   writer.WriteToFile(path);       // then destroy `made`
//
// Main thread, with the engine's types and FreeType started (the font's
// metrics are taken from the face when it is built).
#include <cstdint>
#include <vector>

class Object;
class SerializedFileWriter;

const int64_t kBuiltinFontMaterialFileID = 10100;
const int64_t kBuiltinFontShaderFileID = 10101;
const int64_t kBuiltinFontFileID = 10102;
const int64_t kBuiltinFontTextureFileID = 10103;
// Where Debian's fonts-dejavu-core puts the face the built-in font embeds.
extern const char kBuiltinFontSource[];

// False (logged) when the face cannot be read or the writer refuses a record.
bool AddBuiltinFont(SerializedFileWriter& writer, std::vector<Object*>& made);
