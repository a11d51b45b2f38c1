/* See stb_peer.h. */
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

#include "stb_peer.h"

/* The file's own channel count goes into a local and is dropped; callers get four bytes per pixel
   whatever the image holds. */
unsigned char* stbPeerLoad(const unsigned char* bytes, int length, int* width, int* height) {
  int channels = 0;
  return stbi_load_from_memory(bytes, length, width, height, &channels, 4);
}

/* A null pointer, as a failed load returns, may be passed. */
void stbPeerFree(unsigned char* pixels) { stbi_image_free(pixels); }

int stbPeerWriteJpeg(const char* path, int width, int height, int channels, const unsigned char* pixels, int quality) {
  return stbi_write_jpg(path, width, height, channels, pixels, quality);
}

int stbPeerWritePng(const char* path, int width, int height, int channels, const unsigned char* pixels) {
  /* The last argument is the row stride in bytes: rows lie without padding, so 1024 RGBA pixels
     take 4096. */
  return stbi_write_png(path, width, height, channels, pixels, width * channels);
}
