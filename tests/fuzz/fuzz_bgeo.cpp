// ".bgeo" model files as any bytes: a load either leaves the mesh as it was or
// stores a mesh whose every triangle names points that exist.
#include <cstring>

#include "client/model.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_scratch_file(data, size, "-model.bgeo");
    if (path == nullptr)
        return 0;
    const Mesh before = meshes[0];
    const bool loaded = load_model(0, path);
    const Mesh &m = meshes[0];
    if (!loaded) {
        FUZZ_CHECK(std::memcmp(&before, &m, sizeof m) == 0);
        return 0;
    }
    FUZZ_CHECK(m.vertexCount >= 0 && m.vertexCount <= MODEL_STAGING_POINTS);
    FUZZ_CHECK(m.triangleCount >= 0 && m.triangleCount <= MODEL_STAGING_TRIANGLES);
    FUZZ_CHECK(m.vertexStride == MESH_VERTEX_STRIDE);
    for (int i = 0; i < m.triangleCount * 3; i++)
        FUZZ_CHECK(m.triangles[i] >= 0 && m.triangles[i] < m.vertexCount);
    // Every vertex float is readable (the sanitizer checks the array's size).
    float sum = 0;
    for (int i = 0; i < m.vertexCount * MESH_VERTEX_STRIDE; i++)
        sum += m.vertices[i] * 0.0f;
    (void)sum;
    return 0;
}
