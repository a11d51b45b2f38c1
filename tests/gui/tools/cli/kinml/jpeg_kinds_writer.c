/* Writes a JPEG of one of the kinds whose decoding costs differ, with
 * libjpeg-turbo's own encoder, so that no decoder of ours made it: a
 * picture of side x side pixels of smooth ramps with some texture.
 *
 *   jpeg_kinds_writer <kind> <side> <file>
 *
 * kinds: 420, 444 (baseline, one interleaved scan), 444-scans (baseline,
 * one scan per component), cmyk, cmyk-scans, progressive-420,
 * progressive-444, progressive-cmyk (the library's own progression). */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static int sequential_scans(j_compress_ptr info) {
  static jpeg_scan_info scans[4];
  for (int i = 0; i < info->num_components; ++i) {
    memset(&scans[i], 0, sizeof scans[i]);
    scans[i].comps_in_scan = 1;
    scans[i].component_index[0] = i;
    scans[i].Ss = 0;
    scans[i].Se = 63;
  }
  info->scan_info = scans;
  info->num_scans = info->num_components;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: jpeg_kinds_writer <kind> <side> <file>\n");
    return 2;
  }
  const char* kind = argv[1];
  const int side = atoi(argv[2]);
  const int cmyk = strstr(kind, "cmyk") != NULL;
  const int full = strstr(kind, "444") != NULL;
  FILE* out = fopen(argv[3], "wb");
  if (out == NULL || side <= 0) {
    perror(argv[3]);
    return 1;
  }
  struct jpeg_compress_struct info;
  struct jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = (JDIMENSION)side;
  info.image_height = (JDIMENSION)side;
  info.input_components = cmyk ? 4 : 3;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (full) {
    for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  }
  if (strncmp(kind, "progressive", 11) == 0) {
    jpeg_simple_progression(&info);
  } else if (strstr(kind, "scans") != NULL) {
    sequential_scans(&info);
  }
  jpeg_start_compress(&info, TRUE);
  unsigned char* row = malloc((size_t)side * (size_t)info.input_components);
  if (row == NULL) return 1;
  while (info.next_scanline < info.image_height) {
    const unsigned y = info.next_scanline;
    for (unsigned x = 0; x < (unsigned)side; ++x) {
      unsigned char* pixel = row + (size_t)x * (size_t)info.input_components;
      const unsigned texture = ((x / 64) ^ (y / 64)) & 7;
      pixel[0] = (unsigned char)((x * 255 / (unsigned)side + texture) & 255);
      pixel[1] = (unsigned char)((y * 255 / (unsigned)side) & 255);
      pixel[2] = (unsigned char)(((x + y) * 127 / (unsigned)side + texture) & 255);
      if (cmyk) pixel[3] = (unsigned char)(255 - ((x ^ y) & 63));
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  free(row);
  return fclose(out) == 0 ? 0 : 1;
}
