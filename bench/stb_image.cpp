// stb_image's decoder, compiled once for the benchmarks only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>
