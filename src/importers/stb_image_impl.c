/* The image decoder, compiled here with the formats and limits we accept. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
/* stb allocates its decoder state without clearing it, and a JPEG scan may
   name a Huffman table that no DHT segment defined: stb then decodes with
   whatever the memory held, which can send a symbol index anywhere (caught
   as its own assertion in a debug build). Cleared memory makes such a
   table an empty one, whose every lookup gives symbol 0 and reads nothing
   past the tables; the image comes out as garbage, as corrupt data does. */
#include <stdlib.h>
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#include <stb_image.h>
