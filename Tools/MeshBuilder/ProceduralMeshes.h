#pragma once
// The built-in meshes, made from code: a unit cube, a 10 x 10 plane, a sphere of
// diameter 1 and a unit quad, with normals, tangents and one texture set; and the
// light volumes (icosahedron, icosphere, pyramid) that enclose the unit volume.
//
//   Mesh* cube = BuildProceduralMesh("Cube.fbx");   // null for a name it does not make
//   writer.AddObject(fileID, *cube);
//   DestroySingleObject(cube);
//
// Main thread (the meshes are new objects).
class Mesh;

Mesh* BuildProceduralMesh(const char* builtinName);
