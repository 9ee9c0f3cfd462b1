#pragma once

#include <opencv2/core.hpp>

#include "scanner/geometry.h"

namespace mirk {

// Moves each of the four corners (TL, TR, BR, BL) that lies outside image's
// 0..cols-1 x 0..rows-1 (only the size is read) to the midpoint of the border
// points where its two sides meet the image border, rounded to whole pixels.
// Each repair reads the input corners only. Corners still outside are then
// floored. Returns 1 when all four end inside, else 0; the list is rewritten
// either way.
int repairCorners(CornerList& corners, const cv::Mat& image);

}  // namespace mirk
