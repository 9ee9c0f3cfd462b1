// The camera-frame entry points: YUV resize and the two NV21 conversions.
#include "mirk.h"

#include <opencv2/imgproc.hpp>

#include "common/borrowed_mat.h"
#include "common/camera_frames.h"

// Scales the Y and VU planes independently. The destination headers already have the size and type
// that cv::resize asks for, so it keeps their data pointer and writes straight into the caller's
// buffers.
int qzcommon_xqO2U0T3wU(const unsigned char* srcY, const unsigned char* srcVu,
                        unsigned int srcWidth, unsigned int srcHeight, unsigned int srcYStride,
                        unsigned int srcVuStride, unsigned char* dstY, unsigned char* dstVu,
                        unsigned int dstWidth, unsigned int dstHeight, unsigned int dstYStride,
                        unsigned int dstVuStride) {
  using mirk::borrowMat;
  const cv::Mat sourceY = borrowMat(srcHeight, srcWidth, CV_8UC1, srcY, srcYStride);
  const cv::Mat sourceVu = borrowMat(srcHeight / 2, srcWidth / 2, CV_8UC2, srcVu, srcVuStride);
  cv::Mat destinationY = borrowMat(dstHeight, dstWidth, CV_8UC1, dstY, dstYStride);
  cv::Mat destinationVu = borrowMat(dstHeight / 2, dstWidth / 2, CV_8UC2, dstVu, dstVuStride);
  // The widths alone choose, for both planes.
  const int interpolation = dstWidth > srcWidth ? cv::INTER_LINEAR : cv::INTER_AREA;
  cv::resize(sourceY, destinationY,
             cv::Size(static_cast<int>(dstWidth), static_cast<int>(dstHeight)), 0.0, 0.0,
             interpolation);
  // This size must equal that of destinationVu, or cv::resize would allocate a new image and leave
  // dstVu unwritten. Sides below 2 halve to 0, which cv::resize rejects after the Y plane is
  // already written.
  cv::resize(sourceVu, destinationVu,
             cv::Size(static_cast<int>(dstWidth / 2), static_cast<int>(dstHeight / 2)), 0.0, 0.0,
             interpolation);
  // There is no failure value: a failed OpenCV check aborts in the error handler.
  return 1;
}

int qzcommon_OXEGJHWLJa(const unsigned char* y, const unsigned char* vu, unsigned int width,
                        unsigned int height, unsigned int yStride, unsigned int vuStride,
                        unsigned char* rgba, unsigned int rgbaStride) {
  using mirk::borrowMat;
  const cv::Mat yPlane = borrowMat(height, width, CV_8UC1, y, yStride);
  // Height 5 gives 2 chroma rows, so the job for row 4 clamps its chroma row from 2 to 1.
  const cv::Mat vuPlane = borrowMat(height / 2, width / 2, CV_8UC2, vu, vuStride);
  cv::Mat rgbaImage = borrowMat(height, width, CV_8UC4, rgba, rgbaStride);
  mirk::convertNv21ToRgba(yPlane, vuPlane, rgbaImage);
  return 1;
}

// The conversion finishes on the worker pool before this returns, so the buffers need to stay
// valid only for the call.
int qzcommon_3QHx3Ewwnl(const unsigned char* rgba, unsigned int width, unsigned int height,
                        unsigned int rgbaStride, unsigned char* y, unsigned char* vu,
                        unsigned int yStride, unsigned int vuStride) {
  using mirk::borrowMat;
  const cv::Mat rgbaImage = borrowMat(height, width, CV_8UC4, rgba, rgbaStride);
  cv::Mat yPlane = borrowMat(height, width, CV_8UC1, y, yStride);
  // Must match the size convertRgbaToNv21 passes to create, so that the borrowed memory is kept: 7
  // x 5 pixels give 3 x 2 pairs.
  cv::Mat vuPlane = borrowMat(height / 2, width / 2, CV_8UC2, vu, vuStride);
  mirk::convertRgbaToNv21(rgbaImage, yPlane, vuPlane);
  return 1;
}
