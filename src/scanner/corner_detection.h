#pragma once

#include <opencv2/core.hpp>

#include "scanner/geometry.h"

namespace mirk {

// Grey copy of an 8-bit colour image, row by row: bgrRowToGray for the
// working colour image (CV_8UC3, B, G, R), rgbaRowToGray for a caller's RGBA
// image (CV_8UC4, alpha ignored). Both compute (29 B + 150 G + 77 R + 128) >> 8,
// so an RGBA image and its working colour image give the same bytes. The
// destination is (re)allocated as CV_8UC1 of the source's size unless it
// already is one. Neither image needs to be continuous.
void toGrayFast(const cv::Mat& source, cv::Mat& destination);

// The four document corners (TL, TR, BR, BL) of a colour image as toGrayFast
// takes it, in its pixels: the grey image is resized to a longer side of 640
// (639 where the double product truncates), searched, and the corners scaled
// back; the full frame (0, 0), (C-1, 0), (C-1, R-1), (0, R-1) when nothing is
// found. An empty image ends the process (error policy).
CornerList detectDocumentCorners(const cv::Mat& colour);

// Up to four attempts of Canny (high threshold 60, 120; without, then with a
// 3x3 pre-blur), edge blur, threshold and contour search on the grey image;
// the largest contour goes to fitQuadrilateral. The first attempt whose four
// corners lie inside the image returns 1. The first three attempts are
// skipped at an edge density of 20 % or more, or when the contour's polygon
// has 10 or more points. After the fourth, its corners are repaired: the
// repair's result, or 0 when the list is empty. The list holds the corners.
int searchQuadrilateral(const cv::Mat& grey, CornerList& corners);

}  // namespace mirk
