#include "client/model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

Mesh meshes[MAX_MESHES];

static float staging_vertices[MODEL_STAGING_FLOATS];
static int32_t staging_triangles[MODEL_STAGING_TRIANGLES * 3];

// Big-endian reading; every byte past the end of the file reads as 0xFF.
static uint32_t read_bytes(FILE *f, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int c = std::fgetc(f);
        v = (v << 8) | (uint32_t)(c == EOF ? 0xFF : c);
    }
    return v;
}

static void skip_bytes(FILE *f, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        std::fgetc(f);
}

static uint32_t read_u16(FILE *f) { return read_bytes(f, 2); }
static int32_t read_i32(FILE *f) { return (int32_t)read_bytes(f, 4); }

static float read_f32(FILE *f)
{
    uint32_t bits = read_bytes(f, 4);
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

void clear_model(int index)
{
    if (index < 0 || index >= MAX_MESHES)
        return;
    Mesh &m = meshes[index];
    std::free(m.vertices);
    std::free(m.triangles);
    m = Mesh{};
}

// Reads everything into the staging area; false abandons the file.
static bool read_model(FILE *f, int32_t &point_count, int32_t &triangle_count)
{
    skip_bytes(f, 4 + 1 + 4);  // magic, version character, version number
    point_count = read_i32(f);
    read_i32(f);        // primitive count: the block's triangle count governs
    skip_bytes(f, 24);  // group and attribute counts
    if (point_count < 0 || point_count > MODEL_STAGING_POINTS)
        return false;
    for (int a = 0; a < 3; a++) {
        uint32_t name_length = read_u16(f);
        skip_bytes(f, name_length);
        skip_bytes(f, 2 + 16);  // size, type and three defaults
    }
    for (int32_t p = 0; p < point_count; p++) {
        float *v = staging_vertices + (size_t)p * MESH_VERTEX_STRIDE;
        v[0] = read_f32(f);
        v[1] = read_f32(f);
        v[2] = read_f32(f);
        read_f32(f);  // w
        v[5] = read_f32(f);
        v[6] = read_f32(f);
        v[7] = read_f32(f);
        v[3] = read_f32(f);
        v[4] = read_f32(f);
        read_f32(f);  // third value of the texture attribute
        v[8] = read_f32(f);
        v[9] = read_f32(f);
        v[10] = read_f32(f);
        // Past the end every byte reads as 0xFF, which no triangle block survives,
        // so a file that ends among its points is abandoned here rather than after
        // reading a declared count of phantom points.
        if (std::feof(f))
            return false;
    }
    uint32_t name_length = read_u16(f);
    skip_bytes(f, name_length);
    skip_bytes(f, 2 + 12);
    triangle_count = (int32_t)read_u16(f);
    skip_bytes(f, 4);
    for (int32_t t = 0; t < triangle_count; t++) {
        if (read_i32(f) != 3)
            return false;
        skip_bytes(f, 1);  // closed flag
        for (int k = 0; k < 3; k++) {
            int32_t index = (int32_t)read_u16(f);
            if (index >= point_count)  // also what a file cut short yields (65535)
                return false;
            staging_triangles[t * 3 + k] = index;
        }
        skip_bytes(f, 4);
    }
    return true;
}

bool load_model(int index, const char *path)
{
    if (index < 0 || index >= MAX_MESHES)
        return false;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    int32_t point_count = 0, triangle_count = 0;
    bool ok = read_model(f, point_count, triangle_count);
    std::fclose(f);
    if (!ok)
        return false;

    const size_t float_count = (size_t)point_count * MESH_VERTEX_STRIDE;
    const size_t index_count = (size_t)triangle_count * 3;
    float *vertices = (float *)std::malloc((float_count + 1) * sizeof(float));
    int32_t *triangles = (int32_t *)std::malloc((index_count + 1) * sizeof(int32_t));
    if (vertices == nullptr || triangles == nullptr) {
        std::free(vertices);
        std::free(triangles);
        return false;
    }
    std::memcpy(vertices, staging_vertices, float_count * sizeof(float));
    std::memcpy(triangles, staging_triangles, index_count * sizeof(int32_t));
    clear_model(index);
    Mesh &m = meshes[index];
    m.vertexCount = point_count;
    m.vertexStride = MESH_VERTEX_STRIDE;
    m.vertices = vertices;
    m.triangleCount = triangle_count;
    m.triangles = triangles;
    return true;
}
