// stb_image, which decodes PNG, JPEG and GIF face pictures, in a unit of its
// own: the sanitizer and fuzzing builds leave one check out for it alone.
// Its JPEG bit reader shifts by more than 31 bits when a picture's
// entropy-coded data runs out in the middle of a code (found by the picture
// fuzz target); the shifted-in bits are garbage from a broken picture, which
// then fails to decode or decodes to noise, and no memory is touched wrongly.
// Leaving that one check out here lets the fuzzer go on looking for what
// matters, out-of-bounds reads and writes, which AddressSanitizer still
// catches in this unit.

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb/stb_image.h>
