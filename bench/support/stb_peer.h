#pragma once
/* stb_image, with its JPEG reader, and stb_image_write, compiled for the
   benchmarks alone (static, so they do not meet the library's own copy),
   behind plain names. */
#ifdef __cplusplus
extern "C" {
#endif

/* RGBA bytes of an image in memory, or NULL; free with stbPeerFree. */
unsigned char* stbPeerLoad(const unsigned char* bytes, int length, int* width, int* height);
void stbPeerFree(unsigned char* pixels);
/* Writes RGB (3) or RGBA (4) pixels; nonzero on success. */
int stbPeerWriteJpeg(const char* path, int width, int height, int channels, const unsigned char* pixels, int quality);
int stbPeerWritePng(const char* path, int width, int height, int channels, const unsigned char* pixels);

#ifdef __cplusplus
}
#endif
