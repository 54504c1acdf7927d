// The image reader the tests use to look at the generated pictures.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
