// Models: ".bgeo" files (big-endian binary geometry, three three-float point
// attributes, triangles only) loaded once at start into the mesh table.
#pragma once

#include <cstdint>

constexpr int MAX_MESHES = 512;
constexpr int MESH_VERTEX_STRIDE = 11;  // floats per vertex

// Vertex layout: 0-2 position, 3-4 texture u, v (the file's second attribute),
// 5-7 the first attribute, 8-10 the third attribute.
struct Mesh {
    int32_t vertexCount;
    int32_t vertexStride;
    float *vertices;
    int32_t triangleCount;
    int32_t *triangles;  // 3 vertex indices per triangle, file order
};

extern Mesh meshes[MAX_MESHES];

// Staging capacities: points (11 floats each) and triangles (the file's
// triangle count is 16 bits).
constexpr int MODEL_STAGING_FLOATS = 4194304;
constexpr int MODEL_STAGING_POINTS = MODEL_STAGING_FLOATS / MESH_VERTEX_STRIDE;
constexpr int MODEL_STAGING_TRIANGLES = 65535;

// Loads a file into the mesh at index. A missing file, a primitive that is not
// a triangle, a point count outside 0..MODEL_STAGING_POINTS or a triangle that
// names a point at or beyond the point count leaves the mesh as it was.
// Returns true when the mesh was replaced.
bool load_model(int index, const char *path);
// Frees a mesh's arrays and zeroes its counts.
void clear_model(int index);
