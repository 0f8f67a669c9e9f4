/*
 * Builds small RGBA pictures in memory and encodes them as byte strings in several file formats.
 * gradient() and solid() supply tightly packed rows of four bytes per pixel, and the encoders rely
 * on that layout for their strides. PNG, JPEG and WebP are encoded straight to memory, while TIFF
 * and EXR go through a file in a temporary folder that is read back before the folder is removed.
 * png_announcing() starts from a real one-pixel PNG and patches its header.
 */
#include "support/pictures.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include "support/temp_dir.hpp"

namespace zyphor::testing {

RgbaImage gradient(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      // The casts wrap modulo 256: at x = 40, y = 2 red is 282 - 256 = 26, green is 10 + 13 = 23
      // and blue is 42 * 3 = 126.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 5 + x / 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = alpha;
    }
  }
  return image;
}

RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint8_t a) {
  RgbaImage image{width, height, {}};
  image.pixels.reserve(std::size_t{width} * height * 4);
  // The count is widened to size_t before multiplying, so large dimensions do not wrap at 32 bits.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    image.pixels.insert(image.pixels.end(), {r, g, b, a});
  }
  return image;
}

std::string png_bytes(const RgbaImage& image) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          &spng_ctx_free);
  // Without this option the encoder has no output target; it must be set before encoding starts.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &header);
  if (int error = spng_encode_image(ctx.get(), image.pixels.data(), image.pixels.size(),
                                    SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
      error != 0) {
    throw std::runtime_error(spng_strerror(error));
  }
  std::size_t size = 0;
  int error = 0;
  // Ownership of the buffer passes to the caller, so it is copied into the string and then
  // released with free; the context's deleter does not cover it.
  void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

std::string jpeg_bytes(const RgbaImage& image, int quality) {
  std::string bytes;
  // The writer delivers its output in pieces, so the callback appends each to the string passed as
  // context. Four channels are read per pixel, but JPEG stores no alpha.
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &bytes, static_cast<int>(image.width), static_cast<int>(image.height), 4, image.pixels.data(),
      quality);
  return bytes;
}

std::string webp_bytes(const RgbaImage& image) {
  std::uint8_t* output = nullptr;
  // The stride is in bytes, four per pixel. The library allocates the output, which is why
  // WebPFree releases it.
  const std::size_t size = WebPEncodeLosslessRGBA(
      image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
      static_cast<int>(image.width * 4), &output);
  std::string bytes(reinterpret_cast<const char*>(output), size);
  WebPFree(output);
  return bytes;
}

std::string tiff_bytes(const RgbaImage& image) {
  TempDir dir;
  const auto path = dir / "picture.tiff";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Declares the fourth sample as alpha not multiplied into the colours; without the tag a reader
  // could not tell what the extra channel means.
  std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  // Puts the whole picture into a single strip.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    TIFFWriteScanline(
        tiff, const_cast<std::uint8_t*>(image.pixels.data()) + std::size_t{y} * image.width * 4, y,
        0);
  }
  // Closing writes out the remaining data and the directory, so it has to come before the file is
  // read.
  TIFFClose(tiff);
  return read_file(path);
}

std::string exr_bytes(const RgbaImage& image) {
  TempDir dir;
  const auto path = dir / "picture.exr";
  {
    // Array2D takes rows first, hence height before width, and is indexed as [y][x].
    Imf::Array2D<Imf::Rgba> pixels(image.height, image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
        // Bytes 0 to 255 map to 0.0 to 1.0, so 51 becomes 0.2; no gamma conversion is applied.
        pixels[y][x] = Imf::Rgba(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
      }
    }
    Imf::RgbaOutputFile file(path.c_str(), static_cast<int>(image.width),
                             static_cast<int>(image.height), Imf::WRITE_RGBA);
    // The strides count Rgba pixels, not bytes: 1 to the next column and one width to the next
    // row.
    file.setFrameBuffer(&pixels[0][0], 1, image.width);
    file.writePixels(static_cast<int>(image.height));
  }
  // The inner scope has ended by now, so the output file is closed and complete.
  return read_file(path);
}

std::string two_pixel_gif() {
  // GIF89a, 2 × 1, a global table of four colours (red, blue, black, white),
  // one LZW-coded image of indices 0 and 1.
  static const unsigned char kGif[] = {
      'G', 'I',  'F',  '8',  '9', 'a', 2, 0, 1, 0, 0x81, 0, 0, 0xff, 0, 0, 0,    0,    0xff, 0,  0,
      0,   0xff, 0xff, 0xff, ',', 0,   0, 0, 0, 2, 0,    1, 0, 0,    2, 2, 0x44, 0x0a, 0,    ';'};
  // The length comes from sizeof because the data contains zero bytes, which would end a C string
  // early.
  return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

std::string png_announcing(std::uint32_t width, std::uint32_t height) {
  std::string png = png_bytes(solid(1, 1, 0, 0, 0));
  auto put = [&](std::size_t at, std::uint32_t value) {
    // PNG stores integers with the high byte first: 258 is written as 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>(value >> (24 - 8 * i));
  };
  // After the 8-byte signature and the chunk's length and type (4 bytes each), the width sits at
  // 16 and the height at 20. The checksum must come last, since it covers both: 4 type bytes plus
  // 13 data bytes make 17.
  put(16, width);
  put(20, height);
  // The header chunk's checksum covers its type and data: bytes 12 to 29.
  put(29,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

}  // namespace zyphor::testing
