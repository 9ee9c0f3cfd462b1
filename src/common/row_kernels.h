#pragma once

// Fixed-point pixel row kernels. Each converts one row of `width` pixels; the
// caller provides rows of the sizes documented per kernel and chooses rows and
// strides. Each kernel has a vector path followed by a per-pixel path with the
// same arithmetic; the *Reference functions are the per-pixel path alone.

namespace mirk {

// The V and U of every grey pixel: a colour difference of 0, offset by 128.
constexpr unsigned char kChromaOffset = 128;

// B, G, R bytes to grey: (29*B + 150*G + 77*R + 128) >> 8. Reads 3*width
// bytes, writes width bytes.
void bgrRowToGray(const unsigned char* src, unsigned int width, unsigned char* gray);
void bgrRowToGrayReference(const unsigned char* src, unsigned int width, unsigned char* gray);

// R, G, B, A bytes to luma: (77*R + 150*G + 29*B + 128) >> 8; alpha ignored.
// Reads 4*width bytes, writes width bytes.
void rgbaRowToGray(const unsigned char* rgba, unsigned int width, unsigned char* y);
void rgbaRowToGrayReference(const unsigned char* rgba, unsigned int width, unsigned char* y);

// R, G, B, A bytes to interleaved V, U pairs, one pair per even pixel, from
// that pixel alone. Reads within 4*width bytes; writes 2*ceil(width/2) bytes:
// with an odd width the last pair comes from the last pixel. A chroma row
// that holds floor(width/2) pairs, as in an NV21 frame of odd width, must be
// given the even width (width & ~1u) so that nothing is written past it.
void rgbaRowToVu(const unsigned char* rgba, unsigned int width, unsigned char* vu);
void rgbaRowToVuReference(const unsigned char* rgba, unsigned int width, unsigned char* vu);

// One Y row and its V, U row to R, G, B, 255. Converts the whole pairs only:
// reads and writes 2*floor(width/2) pixels; with an odd width the last pixel
// is neither read nor written.
void nv21RowToRgba(const unsigned char* yRow, const unsigned char* vuRow, unsigned int width,
                   unsigned char* rgba);
void nv21RowToRgbaReference(const unsigned char* yRow, const unsigned char* vuRow,
                            unsigned int width, unsigned char* rgba);

}  // namespace mirk
