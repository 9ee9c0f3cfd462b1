// mirk: document scanning and camera-frame image processing.
//
// Every buffer belongs to the caller. A stride is the distance in bytes
// between the starts of two rows; a stride of 0 means packed rows, and an
// image of one row ignores its stride. Any other stride must be at least one
// row's bytes.
//
// Error policy: the library never returns an error. A failure inside an image
// operation (a null pointer for a non-empty image, an empty image where one is
// needed, a stride shorter than a row, memory exhausted) writes one fatal log
// line, "mirk-2.7.0: OpenCV Error: ...", under the tag "qz" and aborts the
// process. The image entry points always return 1.
//
// All entry points may be called from several threads at once, each with its
// own buffers.
#pragma once

#if defined(_WIN32)
#define MIRK_EXPORT
#else
#define MIRK_EXPORT __attribute__((visibility("default")))
#endif

// Returns the version string "mirk-2.7.0": the same pointer on every call,
// owned by the library. Takes no lock, logs nothing.
MIRK_EXPORT const char* qzcommon_jtQq0GW21f();

// Camera frames. A two-plane 4:2:0 frame of width x height pixels has a Y
// plane of height rows of width bytes and a chroma plane of height/2 rows of
// width/2 interleaved two-byte pairs (both rounded down); NV21 stores V then U.
// Pair j of chroma row r serves the pixels of rows 2r, 2r + 1 and columns
// 2j, 2j + 1.

// Resizes a two-plane 4:2:0 frame into another frame of dstWidth x dstHeight:
// each plane is resized with OpenCV, linear interpolation when dstWidth is
// greater than srcWidth, area interpolation otherwise. Chroma pairs are
// resized as opaque two-byte pixels, so NV21 and NV12 are served alike.
// Reads and writes only the four planes as described above. Runs on the
// caller's thread (OpenCV may use its own threads meanwhile). Ends the process
// on a width or height of 0 or 1 on either side, or a null plane.
MIRK_EXPORT int qzcommon_xqO2U0T3wU(const unsigned char* srcY, const unsigned char* srcVu,
                                    unsigned int srcWidth, unsigned int srcHeight,
                                    unsigned int srcYStride, unsigned int srcVuStride,
                                    unsigned char* dstY, unsigned char* dstVu,
                                    unsigned int dstWidth, unsigned int dstHeight,
                                    unsigned int dstYStride, unsigned int dstVuStride);

// Converts an NV21 frame into R, G, B, 255 pixels (full-range BT.601) in
// `rgba`, height rows of width pixels at rgbaStride. Rows 2r and 2r + 1 take
// the chroma of chroma row r. With an odd width the last pixel of every row
// is left as it was; with an odd height the last row takes the last chroma
// row, and a frame of one row, which has no chroma, comes out grey
// (V = U = 128). Nothing outside the planes is read or written. The rows are
// converted on the library's four worker threads while the caller waits;
// conversions called from several threads at once run one after another.
// A width or height of 0 converts nothing. Ends the process on a null plane
// with at least one pixel.
MIRK_EXPORT int qzcommon_OXEGJHWLJa(const unsigned char* y, const unsigned char* vu,
                                    unsigned int width, unsigned int height,
                                    unsigned int yStride, unsigned int vuStride,
                                    unsigned char* rgba, unsigned int rgbaStride);

// Converts an RGBA image (alpha ignored) into the Y and VU planes of an NV21
// frame (full-range BT.601). Each chroma pair comes from the top-left pixel
// of its 2 x 2 block alone, without averaging. With an odd width the last
// column contributes to Y only; with an odd height the last Y row is left as
// it was (a height of 1 writes nothing). Nothing outside the planes is read
// or written. Runs on the worker threads like the conversion above. Ends the
// process on a null plane with at least one pixel.
MIRK_EXPORT int qzcommon_3QHx3Ewwnl(const unsigned char* rgba, unsigned int width,
                                    unsigned int height, unsigned int rgbaStride,
                                    unsigned char* y, unsigned char* vu, unsigned int yStride,
                                    unsigned int vuStride);

// Cuts the document with corners top-left (x0, y0), top-right (x1, y1),
// bottom-right (x2, y2) and bottom-left (x3, y3) out of an RGBA image of
// width x height pixels and straightens it by a perspective warp.
//
// The result, outW x outH pixels with outW <= width and outH <= height, is
// written as R, G, B, 255 into the top-left outW x outH block of `output`;
// no other byte of `output` is touched. `output` must hold height rows of
// width RGBA pixels at `outputStride`. Input and output may be the same
// buffer. Corners may lie anywhere, inside the image or not; parts of the
// quadrilateral outside the image come out black. When the corners give a
// result of zero width or height, the result has the input's size.
//
// Runs on the caller's thread. The first call of this function or of the
// corner finder in the process logs the version once under "vellumcraft".
// Ends the process (see above) on a null pointer, a width or height of 0, or a
// stride shorter than a row.
MIRK_EXPORT int vellumCraft_G6v4qdpugR(const unsigned char* input, unsigned int width,
                                       unsigned int height, unsigned int inputStride,
                                       unsigned int x0, unsigned int y0,
                                       unsigned int x1, unsigned int y1,
                                       unsigned int x2, unsigned int y2,
                                       unsigned int x3, unsigned int y3,
                                       unsigned char* output, unsigned int outputStride,
                                       unsigned int& outW, unsigned int& outH);

// Enhances an RGBA document image of width x height pixels into `output`, an
// RGBA buffer of the same width and height at `outputStride`: removes uneven
// lighting by rebuilding the image from its gradients, darkens edges, applies
// a tone curve and sharpening to the luma and boosts saturation. The work is
// done at a size whose longer side is 1600 pixels; for larger inputs only the
// change is interpolated back, so the input's own detail is kept.
//
// Reads only the R, G, B bytes of `input`; writes every pixel of `output` as
// R, G, B, 255 and nothing else. Input and output may be the same buffer (with
// the same stride). Runs on the caller's thread, which hands the three colour
// planes of the flattening and row strips of the element-wise steps to
// OpenCV's threads and waits for them (cv::setNumThreads sets how many; with
// one, everything runs on the caller's thread; the bytes are the same either
// way). Logs nothing. Ends the process (see above) on a null pointer, a width
// or height of 0, or a stride shorter than a row.
MIRK_EXPORT int vellumCraft_epVs6Dykdr(const unsigned char* input, unsigned int width,
                                       unsigned int height, unsigned int inputStride,
                                       unsigned char* output, unsigned int outputStride);

// Finds the four corners of a document in an RGBA image of width x height
// pixels (rows `stride` bytes apart) and stores them as top-left (x0, y0),
// top-right (x1, y1), bottom-right (x2, y2) and bottom-left (x3, y3), each
// coordinate truncated to a whole pixel and inside the image
// (0 <= x <= width - 1, 0 <= y <= height - 1). When no document is found the
// corners are those of the whole image. The outputs suit
// vellumCraft_G6v4qdpugR as they are.
//
// Reads the input only (alpha ignored); writes the eight references on every
// return. Runs on the caller's thread. The first call of this function or of
// the crop in the process logs the version once under "vellumcraft".
// Ends the process (see above) on a null pointer, a width or height of 0, a
// stride shorter than a row, or an image so elongated that its shorter side
// shrinks to 0 pixels when its longer side is brought to 640 (for example
// 10000 x 5).
MIRK_EXPORT int vellumCraft_yneFhnu7Qx(const unsigned char* input, unsigned int width,
                                       unsigned int height, unsigned int stride,
                                       unsigned int& x0, unsigned int& y0, unsigned int& x1,
                                       unsigned int& y1, unsigned int& x2, unsigned int& y2,
                                       unsigned int& x3, unsigned int& y3);
