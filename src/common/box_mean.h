#pragma once

// Exact block means of 8-bit grey images, the pre-shrink of fastAreaResize.
// Row steps are byte distances between source (or destination) rows. Nothing
// is checked: the caller provides rows of the sizes stated.

namespace mirk {

// Output byte j = (sum of the 4x4 block at columns 4j..4j+3 of the four rows
// starting at `src`, `srcStep` apart) >> 4: the mean truncated down. Reads
// exactly 4*n bytes of each row, writes n bytes.
void boxMean4x4Row(const unsigned char* src, unsigned int srcStep, unsigned int n,
                   unsigned char* dst);

// With a, b the bytes 2j, 2j+1 of the row at `src` and c, d those of the row
// `srcStep` below: (((a + b) >> 1) + ((c + d) >> 1) + 1) >> 1. Each row pair is
// halved with truncation first, so this is not the rounded mean of the four.
// Reads exactly 2*n bytes of each row, writes n bytes.
void boxMean2x2Row(const unsigned char* src, unsigned int srcStep, unsigned int n,
                   unsigned char* dst);

// boxMean4x4Row over the image: width >> 2 bytes in each of height / 4 output
// rows. Source columns beyond 4*(width >> 2) and rows beyond 4*(height / 4)
// are not read.
void boxMean4x4(const unsigned char* src, unsigned int width, int height, unsigned int srcStep,
                unsigned char* dst, unsigned int dstStep);

// boxMean2x2Row over the image: width >> 1 bytes in each of height / 2 output
// rows. A last odd column or row is not read.
void boxMean2x2(const unsigned char* src, unsigned int width, int height, unsigned int srcStep,
                unsigned char* dst, unsigned int dstStep);

}  // namespace mirk
