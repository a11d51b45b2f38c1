/* The BMP and GIF decoder, compiled here with the formats and limits we
   accept; JPEG is libjpeg-turbo's, PNG libpng's. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
/* stb allocates its decoder state without clearing it; cleared memory makes
   whatever a corrupt file leaves unset decode to zeros, never to what the
   heap held before. */
#include <stdlib.h>
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#include <stb_image.h>
