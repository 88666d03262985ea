// Decodes PNG files completely with libpng, as a desktop would, and prints
// each one's size: "WIDTH HEIGHT" a line. Any file libpng refuses (a bad
// checksum, a broken compressed stream, a short file) ends it with exit code 1.
// Usage: png_decode FILE...
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[i])) {
      std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
      return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], image.message);
      png_image_free(&image);
      return 1;
    }
    std::printf("%u %u\n", image.width, image.height);
  }
  return 0;
}
