#include "scanner/flatten.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace mirk {
namespace {

cv::Mat randomImage(int rows, int cols, int type, int low, int high, unsigned seed) {
  cv::Mat image(rows, cols, type);
  cv::theRNG().state = seed;
  cv::randu(image, cv::Scalar::all(low), cv::Scalar::all(high + 1));
  return image;
}

// Largest absolute difference between two images of equal size and type.
double maxDifference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF);
}

int mirror(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

TEST(ThresholdedDifference, EachKernelGivesThePixelMinusItsMirroredNeighbour) {
  struct Case {
    cv::Mat_<float> kernel;
    int dy, dx;
  } cases[] = {
      {(cv::Mat_<float>(1, 3) << 0, 1, -1), 0, 1},
      {(cv::Mat_<float>(1, 3) << -1, 1, 0), 0, -1},
      {(cv::Mat_<float>(3, 1) << 0, 1, -1), 1, 0},
      {(cv::Mat_<float>(3, 1) << -1, 1, 0), -1, 0},
  };
  const float threshold = 6.0f;
  for (int type : {CV_32FC1, CV_32FC3}) {
    for (const bool whole : {false, true}) {
      // Values 0..20: differences on both sides of the threshold; whole numbers
      // also give differences exactly equal to it, which are removed.
      cv::Mat src = randomImage(9, 12, type, 0, 20, 7);
      if (whole) src.forEach<float>([](float& v, const int*) { v = std::floor(v); });
      const int cn = src.channels();
      for (const Case& c : cases) {
        cv::Mat diff;
        thresholdedDifference(src, diff, c.kernel, threshold);
        ASSERT_EQ(diff.size(), src.size());
        ASSERT_EQ(diff.type(), src.type());
        for (int y = 0; y < src.rows; ++y) {
          for (int x = 0; x < src.cols; ++x) {
            for (int ch = 0; ch < cn; ++ch) {
              const float* p = src.ptr<float>(y) + x * cn + ch;
              const float* q = src.ptr<float>(mirror(y + c.dy, src.rows)) +
                               mirror(x + c.dx, src.cols) * cn + ch;
              float expected = *p - *q;
              if (std::fabs(expected) <= threshold) expected = 0.0f;
              ASSERT_EQ(diff.ptr<float>(y)[x * cn + ch], expected)
                  << "channels " << cn << (whole ? " whole" : "") << " kernel (" << c.dy << ", "
                  << c.dx << ") at y " << y << " x " << x << " c " << ch;
            }
          }
        }
      }
    }
  }
}

// The gradient field is the sum of the four thresholded differences, right,
// left, down, up, added in that order to zeros: the same floats, bit for bit,
// also for values that are not whole numbers.
TEST(BuildGradientField, EqualsTheSumOfTheFourThresholdedDifferences) {
  const cv::Mat_<float> kernels[] = {
      (cv::Mat_<float>(1, 3) << 0, 1, -1),
      (cv::Mat_<float>(1, 3) << -1, 1, 0),
      (cv::Mat_<float>(3, 1) << 0, 1, -1),
      (cv::Mat_<float>(3, 1) << -1, 1, 0),
  };
  // Whole numbers put differences exactly at the threshold into the first
  // and last columns and the rest of each row, where the vector groups end.
  const struct {
    int rows, cols, type;
    float threshold;
    bool whole;
  } cases[] = {
      {9, 12, CV_32FC3, 6.0f, false}, {10, 13, CV_32FC1, 6.0f, false},
      {1, 7, CV_32FC3, 2.5f, false},  {5, 1, CV_32FC1, 2.5f, false},
      {1, 1, CV_32FC3, 0.0f, false},  {16, 37, CV_32FC3, 0.0f, false},
      {4, 2, CV_32FC3, 2.5f, false},  {3, 2, CV_32FC1, 2.5f, false},
      {9, 12, CV_32FC3, 6.0f, true},  {10, 13, CV_32FC1, 6.0f, true},
      {6, 2, CV_32FC3, 6.0f, true},
  };
  for (const auto& c : cases) {
    cv::Mat src(c.rows, c.cols, c.type);
    cv::theRNG().state = 21;
    cv::randu(src, cv::Scalar::all(-20.0), cv::Scalar::all(20.0));
    if (c.whole) src.forEach<float>([](float& v, const int*) { v = std::round(v); });
    cv::Mat expected = cv::Mat::zeros(src.size(), src.type()), diff;
    for (const auto& kernel : kernels) {
      thresholdedDifference(src, diff, kernel, c.threshold);
      cv::add(expected, diff, expected);
    }
    cv::Mat field;
    buildGradientField(src, field, c.threshold);
    ASSERT_EQ(field.size(), src.size());
    ASSERT_EQ(field.type(), src.type());
    const int n = c.cols * src.channels();
    for (int y = 0; y < c.rows; ++y) {
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(field.ptr<float>(y)[i], expected.ptr<float>(y)[i])
            << c.rows << "x" << c.cols << " channels " << src.channels()
            << (c.whole ? " whole" : "") << " at y " << y
            << " x " << i / src.channels() << " c " << i % src.channels();
      }
    }
  }
}

TEST(FlattenGradients, ChannelWithoutLargeStepsBecomesItsRoundedMean) {
  // Channel 0 uniform, channel 1 a ramp in steps of 6 (mean 123.5 rounds to
  // 124), channel 2 uniform 255.
  cv::Mat src(8, 10, CV_8UC3);
  for (int y = 0; y < src.rows; ++y) {
    for (int x = 0; x < src.cols; ++x) {
      src.at<cv::Vec3b>(y, x) = cv::Vec3b(37, static_cast<uchar>(96 + 6 * x + (y % 2)), 255);
    }
  }
  const cv::Scalar mean = cv::mean(src);
  cv::Mat dst;
  flattenGradients(src, dst, 6.0f);
  ASSERT_EQ(dst.size(), src.size());
  ASSERT_EQ(dst.type(), CV_8UC3);
  for (int c = 0; c < 3; ++c) {
    double low, high;
    cv::Mat plane;
    cv::extractChannel(dst, plane, c);
    cv::minMaxLoc(plane, &low, &high);
    EXPECT_EQ(low, high) << "channel " << c;
    EXPECT_EQ(high, std::round(mean[c])) << "channel " << c;
  }
}

// Light falling off across a page in steps of up to 6 levels, with strokes 50
// levels below the paper around them. Every paper difference is removed and
// every stroke edge (exactly 50) kept, so the field is that of S = -50 on the
// strokes and 0 elsewhere: the solve gives S minus its mean and the transfer
// gives mean(P) + (S - mean(S)) * std(P) / std(S) per channel. The paper
// becomes one level and the strokes another, further below it than 50, since
// the paper's spread of light now goes into the strokes' contrast.
TEST(FlattenGradients, LightFallingOffInSmallStepsIsRemovedAndStrokesStay) {
  // 10 x 10 cells: light steps between cells of (6, 5, 6) to the right and
  // (4, 6, 3) downwards; a stroke of 4 x 6 inside every other cell keeps a
  // margin from the cell's border, so every stroke edge is exactly 50.
  const int rows = 40, cols = 60;
  const cv::Vec3i base(110, 120, 130), right(6, 5, 6), down(4, 6, 3);
  cv::Mat src(rows, cols, CV_8UC3);
  cv::Mat stroke = cv::Mat::zeros(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const bool ink =
          (x / 10 + y / 10) % 2 == 0 && x % 10 >= 3 && x % 10 <= 6 && y % 10 >= 2 && y % 10 <= 7;
      stroke.at<uchar>(y, x) = ink;
      for (int c = 0; c < 3; ++c) {
        const int paper = base[c] + right[c] * (x / 10) + down[c] * (y / 10);
        src.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(paper - (ink ? 50 : 0));
      }
    }
  }
  const double n = rows * cols, strokes = cv::countNonZero(stroke);
  // S's mean and population standard deviation.
  const double meanS = -50.0 * strokes / n;
  const double stdS = 50.0 * std::sqrt(strokes / n * (1.0 - strokes / n));

  cv::Mat dst;
  flattenGradients(src, dst, 6.0f);
  ASSERT_EQ(dst.size(), src.size());
  ASSERT_EQ(dst.type(), CV_8UC3);
  for (int c = 0; c < 3; ++c) {
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) sum += src.at<cv::Vec3b>(y, x)[c];
    }
    const double mean = sum / n;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        const double d = src.at<cv::Vec3b>(y, x)[c] - mean;
        squares += d * d;
      }
    }
    const double scale = std::sqrt(squares / n) / stdS;
    const double paper = mean + (0.0 - meanS) * scale, ink = mean + (-50.0 - meanS) * scale;
    ASSERT_GT(std::fabs(paper - std::floor(paper) - 0.5), 0.01) << "channel " << c;
    ASSERT_GT(std::fabs(ink - std::floor(ink) - 0.5), 0.01) << "channel " << c;
    ASSERT_GT(paper - ink, 50.0);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        const double expected = std::round(stroke.at<uchar>(y, x) ? ink : paper);
        ASSERT_EQ(dst.at<cv::Vec3b>(y, x)[c], expected)
            << "channel " << c << " at y " << y << " x " << x
            << (stroke.at<uchar>(y, x) ? " (stroke)" : "");
      }
    }
  }
}

TEST(FlattenGradients, ThresholdZeroReproducesTheInputWithinOneLevel) {
  const struct {
    int rows, cols, type;
  } cases[] = {{32, 48, CV_8UC3}, {33, 48, CV_8UC3}, {32, 47, CV_8UC1}, {31, 45, CV_8UC3},
               {1, 1, CV_8UC3}};
  for (const auto& c : cases) {
    const cv::Mat src = randomImage(c.rows, c.cols, c.type, 0, 255, 3);
    cv::Mat dst;
    flattenGradients(src, dst, 0.0f);
    ASSERT_EQ(dst.size(), src.size()) << c.rows << "x" << c.cols;
    ASSERT_EQ(dst.type(), src.type()) << c.rows << "x" << c.cols;
    EXPECT_TRUE(dst.isContinuous());
    EXPECT_LE(maxDifference(src, dst), 1.0) << c.rows << "x" << c.cols;
  }
}

TEST(FlattenGradients, StepOfSixIsRemovedAndStepOfSevenSurvives) {
  for (int step : {6, 7}) {
    cv::Mat src(16, 20, CV_8UC3, cv::Scalar(100, 150, 200));
    src(cv::Rect(10, 0, 10, 16)) += cv::Scalar::all(step);
    cv::Mat dst;
    flattenGradients(src, dst, 6.0f);
    if (step == 6) {
      // Both halves merge into each channel's mean (the level + 3).
      for (int c = 0; c < 3; ++c) {
        cv::Mat plane;
        cv::extractChannel(dst, plane, c);
        double low, high;
        cv::minMaxLoc(plane, &low, &high);
        EXPECT_EQ(low, high) << "step 6, channel " << c;
        EXPECT_EQ(high, 103.0 + 50.0 * c) << "step 6, channel " << c;
      }
    } else {
      EXPECT_LE(maxDifference(src, dst), 1.0) << "step 7";
    }
  }
}

TEST(FlattenGradients, OddSidesArePaddedWithZerosAndCroppedBack) {
  // Uniform 200 with odd sides: the zero padding is a step that survives, so
  // the rebuilt padded image (and its crop) is the input again.
  const struct {
    int rows, cols;
  } cases[] = {{8, 9}, {9, 8}, {9, 9}, {1, 2}, {3, 1}};
  for (const auto& c : cases) {
    const cv::Mat src(c.rows, c.cols, CV_8UC3, cv::Scalar::all(200));
    cv::Mat dst;
    flattenGradients(src, dst, 6.0f);
    ASSERT_EQ(dst.size(), src.size()) << c.rows << "x" << c.cols;
    EXPECT_LE(maxDifference(src, dst), 1.0) << c.rows << "x" << c.cols;
  }
}

TEST(FlattenGradients, SourceAndDestinationMayBeOneObject) {
  cv::Mat image = randomImage(24, 30, CV_8UC3, 0, 255, 5);
  const cv::Mat original = image.clone();
  const cv::Mat oldBuffer = image;  // a second reference to the input's pixels
  cv::Mat separate;
  flattenGradients(original, separate, 6.0f);
  flattenGradients(image, image, 6.0f);
  EXPECT_EQ(maxDifference(image, separate), 0.0);
  EXPECT_NE(image.data, oldBuffer.data);
  EXPECT_EQ(maxDifference(oldBuffer, original), 0.0);
}

TEST(FlattenGradients, OneChannelEqualsAChannelOfEqualThreeChannels) {
  for (const cv::Size size : {cv::Size(30, 24), cv::Size(29, 23)}) {
    const cv::Mat grey = randomImage(size.height, size.width, CV_8UC1, 0, 255, 9);
    cv::Mat colour;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, colour);
    cv::Mat flatGrey, flatColour;
    flattenGradients(grey, flatGrey, 6.0f);
    flattenGradients(colour, flatColour, 6.0f);
    for (int c = 0; c < 3; ++c) {
      cv::Mat plane;
      cv::extractChannel(flatColour, plane, c);
      EXPECT_EQ(maxDifference(plane, flatGrey), 0.0) << size << " channel " << c;
    }
  }
}

// The field of a known image u under the mirrored five-point Laplacian,
// 4 u(y, x) minus its four neighbours (an outside neighbour repeats the edge
// pixel), in double precision.
cv::Mat negatedLaplacian(const cv::Mat& u) {
  const int cn = u.channels();
  cv::Mat field(u.size(), u.type());
  for (int y = 0; y < u.rows; ++y) {
    for (int x = 0; x < u.cols; ++x) {
      for (int c = 0; c < cn; ++c) {
        const auto at = [&](int yy, int xx) {
          return static_cast<double>(
              u.ptr<float>(mirror(yy, u.rows))[mirror(xx, u.cols) * cn + c]);
        };
        const double g =
            4.0 * at(y, x) - at(y - 1, x) - at(y + 1, x) - at(y, x - 1) - at(y, x + 1);
        field.ptr<float>(y)[x * cn + c] = static_cast<float>(g);
      }
    }
  }
  return field;
}

// The Poisson solve inverts that field: it gives u back less its mean, per
// channel. Widths that are not a multiple of four leave coefficients past the
// last group of four in each row.
TEST(SolvePoissonDct, GivesBackTheImageOfTheFieldLessItsMean) {
  const struct {
    int rows, cols, type;
  } cases[] = {{6, 10, CV_32FC3}, {8, 6, CV_32FC1}, {2, 2, CV_32FC3}, {4, 14, CV_32FC1}};
  // Single-precision transforms of these sizes, divided by eigenvalues down
  // to 1 - cos(pi / 14) = 0.025.
  const double tolerance = 2e-3;
  for (const auto& c : cases) {
    cv::Mat u(c.rows, c.cols, c.type);
    cv::theRNG().state = 4;
    cv::randu(u, cv::Scalar::all(-50.0), cv::Scalar::all(50.0));
    const cv::Mat field = negatedLaplacian(u);
    const cv::Mat fieldBefore = field.clone();
    const cv::Scalar mean = cv::mean(u);

    cv::Mat solution;
    solvePoissonDct(field, solution);
    ASSERT_EQ(solution.size(), field.size());
    ASSERT_EQ(solution.type(), field.type());
    EXPECT_EQ(maxDifference(field, fieldBefore), 0.0) << "the field was written";
    const int cn = u.channels();
    for (int y = 0; y < c.rows; ++y) {
      for (int i = 0; i < c.cols * cn; ++i) {
        ASSERT_NEAR(solution.ptr<float>(y)[i], u.ptr<float>(y)[i] - mean[i % cn], tolerance)
            << c.rows << "x" << c.cols << " channels " << cn << " at y " << y << " x " << i / cn
            << " c " << i % cn;
      }
    }

    cv::Mat inPlace = field.clone();
    solvePoissonDct(inPlace, inPlace);
    EXPECT_EQ(maxDifference(inPlace, solution), 0.0) << c.rows << "x" << c.cols << " in place";
  }
}

// An odd side gets a zero row or column. With every step inside the image at
// most the threshold, only the steps a(c) from the last real line to the zero
// line survive: the field is that of S = -a on the zero line and 0 elsewhere,
// and the solve gives S less its mean. With n lines of which one is the zero
// line, (0 - mean S) / std S = (1 / n) / sqrt((1 / n) (1 - 1 / n)) =
// 1 / sqrt(n - 1), so every real pixel becomes mean P + std P / sqrt(n - 1),
// the statistics of P taken with its zero line.
TEST(FlattenGradients, ZeroLineOfAnOddSideEntersTheStatistics) {
  // Per channel: 100 + 5 i, 200 - 6 i, 30 + 3 i along the odd side.
  const int length = 9;
  const cv::Vec3i base(100, 200, 30), step(5, -6, 3);
  for (const bool alongColumns : {true, false}) {
    const cv::Size size = alongColumns ? cv::Size(length, 4) : cv::Size(4, length);
    cv::Mat src(size, CV_8UC3);
    for (int y = 0; y < src.rows; ++y) {
      for (int x = 0; x < src.cols; ++x) {
        const int i = alongColumns ? x : y;
        for (int c = 0; c < 3; ++c) {
          src.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(base[c] + step[c] * i);
        }
      }
    }
    cv::Mat dst;
    flattenGradients(src, dst, 6.0f);
    ASSERT_EQ(dst.size(), src.size());
    ASSERT_EQ(dst.type(), CV_8UC3);
    for (int c = 0; c < 3; ++c) {
      // The n = length + 1 lines of P: the levels and one zero.
      const int n = length + 1;
      double sum = 0.0, squares = 0.0;
      for (int i = 0; i < length; ++i) sum += base[c] + step[c] * i;
      const double meanP = sum / n;
      for (int i = 0; i <= length; ++i) {
        const double d = (i < length ? base[c] + step[c] * i : 0) - meanP;
        squares += d * d;
      }
      const double level = meanP + std::sqrt(squares / n) / std::sqrt(n - 1.0);
      ASSERT_GT(std::fabs(level - std::floor(level) - 0.5), 0.01) << "channel " << c;
      for (int y = 0; y < src.rows; ++y) {
        for (int x = 0; x < src.cols; ++x) {
          ASSERT_EQ(dst.at<cv::Vec3b>(y, x)[c], std::round(level))
              << size << " channel " << c << " at y " << y << " x " << x;
        }
      }
    }
  }
}

TEST(FillCosineTable, SinglePrecisionCosinesAndNothingForEmptyTables) {
  float table[6] = {9, 9, 9, 9, 9, 9};
  fillCosineTable(table, 0, 1.0f);
  fillCosineTable(table, -3, 1.0f);
  for (float v : table) EXPECT_EQ(v, 9.0f);
  fillCosineTable(table, 4, 1.0f);
  const float pi = 3.1415927f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(table[i], cosf((pi * static_cast<float>(i)) / 4.0f)) << "entry " << i;
  }
  EXPECT_EQ(table[4], 9.0f);
}

TEST(MatchMeanStdDev, TakesTheReferenceStatisticsAndSpreadlessChannelsItsMean) {
  cv::Mat image(4, 4, CV_32FC3), reference(4, 4, CV_32FC3);
  for (int i = 0; i < 16; ++i) {
    image.at<cv::Vec3f>(i / 4, i % 4) = cv::Vec3f(static_cast<float>(i), 5.0f, -2.0f * i);
    reference.at<cv::Vec3f>(i / 4, i % 4) =
        cv::Vec3f(100.0f + 3.0f * (i % 2), 40.0f + i, static_cast<float>(i * i));
  }
  cv::Scalar refMean, refStd;
  cv::meanStdDev(reference, refMean, refStd);
  matchMeanStdDev(image, reference);
  cv::Scalar mean, stdDev;
  cv::meanStdDev(image, mean, stdDev);
  for (int c : {0, 2}) {
    EXPECT_NEAR(mean[c], refMean[c], 1e-4) << "channel " << c;
    EXPECT_NEAR(stdDev[c], refStd[c], 1e-4) << "channel " << c;
  }
  // Channel 1 had no spread: it becomes the reference's mean, not NaN.
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(image.at<cv::Vec3f>(i / 4, i % 4)[1], static_cast<float>(refMean[1]));
  }
}

}  // namespace
}  // namespace mirk
