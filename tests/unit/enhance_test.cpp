#include "scanner/enhance.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "scanner/flatten.h"

namespace mirk {
namespace {

// The five stages in their order, on a copy of `scaled`.
cv::Mat runStages(const cv::Mat& scaled) {
  cv::Mat result;
  darkenEdges(scaled, result);
  flattenGradients(result, result, 6.0f);
  applyToneCurve(result);
  sharpenLuma(result, result);
  boostSaturation(result);
  return result;
}

cv::Mat randomColour(int rows, int cols, unsigned seed) {
  cv::Mat image(rows, cols, CV_8UC3);
  cv::theRNG().state = seed;
  cv::randu(image, cv::Scalar::all(0), cv::Scalar::all(256));
  return image;
}

TEST(ToneCurve, TableSamples) {
  const struct {
    int t, index, entry;
  } cases[] = {
      {152, 151, 152}, {152, 152, 128}, {152, 153, 131}, {152, 200, 235}, {152, 255, 255},
      {0, 0, 0},       {0, 1, 6},       {0, 2, 13},      {0, 10, 62},     {0, 20, 118},
      {0, 40, 194},    {0, 100, 252},   {0, 200, 255},
  };
  for (const auto& c : cases) {
    const cv::Mat table = buildToneCurveLut(c.t);
    ASSERT_EQ(table.type(), CV_8UC1);
    ASSERT_EQ(table.size(), cv::Size(256, 1));
    EXPECT_EQ(table.at<uchar>(0, c.index), c.entry) << "t " << c.t << " index " << c.index;
  }
}

TEST(ToneCurve, EveryTableMapsBlackToBlackAndWhiteToWhite) {
  for (int t = 0; t <= 193; ++t) {
    const cv::Mat table = buildToneCurveLut(t);
    EXPECT_EQ(table.at<uchar>(0, 0), 0) << "t " << t;
    EXPECT_EQ(table.at<uchar>(0, 255), 255) << "t " << t;
  }
}

TEST(ToneCurve, ThresholdFromTheMeanLuma) {
  const struct {
    double mean;
    int t;
  } cases[] = {{200.7, 152}, {1.99, 0}, {2.0, 1}, {0.0, 0}, {255.0, 193}, {100.0, 76}};
  for (const auto& c : cases) EXPECT_EQ(toneThreshold(c.mean), c.t) << "mean " << c.mean;
}

TEST(EnhancePlan, WorkingSizeAndTransferPath) {
  const int none = EnhancePlan::kNoResize;
  const struct {
    cv::Size input, working;
    int interpolation;
    bool byDifference;
  } cases[] = {
      {{3000, 4000}, {1200, 1600}, cv::INTER_AREA, true},
      {{2480, 3508}, {1152, 1600}, cv::INTER_AREA, true},
      {{1080, 1920}, {900, 1600}, cv::INTER_AREA, true},
      {{720, 1280}, {900, 1600}, cv::INTER_LINEAR, false},
      {{1600, 1200}, {1600, 1200}, none, false},
      {{1600, 1201}, {1600, 1201}, none, false},
      {{1601, 1201}, {1600, 1200}, cv::INTER_AREA, true},
      {{1, 3000}, {2, 1600}, cv::INTER_AREA, true},
      {{1, 1}, {1600, 1600}, cv::INTER_LINEAR, false},
  };
  for (const auto& c : cases) {
    const EnhancePlan plan = planEnhancement(c.input);
    EXPECT_EQ(plan.working, c.working) << c.input;
    EXPECT_EQ(plan.interpolation, c.interpolation) << c.input;
    EXPECT_EQ(plan.byDifference, c.byDifference) << c.input;
  }
}

TEST(EnhanceDocument, LongerSideOf1600IsProcessedAtItsOwnSize) {
#if defined(MIRK_TEST_EMULATED)
  const cv::Size size(1600, 7);  // the stages at 1600 x 1201 are slow under emulation
#else
  const cv::Size size(1600, 1201);
#endif
  const cv::Mat colour = randomColour(size.height, size.width, 11);
  const cv::Mat before = colour.clone();
  cv::Mat enhanced;
  enhanceDocument(colour, enhanced);
  ASSERT_EQ(enhanced.size(), size);
  ASSERT_EQ(enhanced.type(), CV_8UC3);
  EXPECT_EQ(cv::norm(enhanced, runStages(colour), cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(colour, before, cv::NORM_INF), 0.0) << "the input was written";
}

TEST(EnhanceDocument, LongerInputsGetTheChangeAsAnInterpolatedDifference) {
  // 1601 x 3 works at 1600 x 4.
  const cv::Mat colour = randomColour(3, 1601, 12);
  cv::Mat scaled;
  cv::resize(colour, scaled, cv::Size(1600, 4), 0, 0, cv::INTER_AREA);
  cv::Mat difference;
  cv::subtract(runStages(scaled), scaled, difference, cv::noArray(), CV_16S);
  cv::resize(difference, difference, colour.size(), 0, 0, cv::INTER_LINEAR);
  cv::Mat expected;
  cv::add(colour, difference, expected, cv::noArray(), CV_8U);

  cv::Mat enhanced;
  enhanceDocument(colour, enhanced);
  ASSERT_EQ(enhanced.size(), colour.size());
  EXPECT_EQ(cv::norm(enhanced, expected, cv::NORM_INF), 0.0);
}

TEST(EnhanceDocument, SmallerInputsAreEnlargedProcessedAndShrunkBack) {
  // 5 x 3 works at 1600 x 960.
  const cv::Mat colour = randomColour(3, 5, 13);
  cv::Mat scaled;
  cv::resize(colour, scaled, cv::Size(1600, 960), 0, 0, cv::INTER_LINEAR);
  cv::Mat expected;
  cv::resize(runStages(scaled), expected, colour.size(), 0, 0, cv::INTER_AREA);
  cv::Mat enhanced;
  enhanceDocument(colour, enhanced);
  EXPECT_EQ(cv::norm(enhanced, expected, cv::NORM_INF), 0.0);
}

TEST(EnhanceDocument, ColourAndEnhancedMayBeOneObject) {
  // By difference (3000 x 1 works at 1600 x 2), resized back (4 x 800 works
  // at 8 x 1600) and at the input's own size (1600 x 5).
  for (const cv::Size size : {cv::Size(3000, 1), cv::Size(4, 800), cv::Size(1600, 5)}) {
    cv::Mat image = randomColour(size.height, size.width, 14);
    cv::Mat separate;
    enhanceDocument(image, separate);
    enhanceDocument(image, image);
    ASSERT_EQ(image.size(), size);
    EXPECT_EQ(cv::norm(image, separate, cv::NORM_INF), 0.0) << size;
  }
}

// A page under strong uneven light: paper falling from full to under half
// brightness across the diagonal, with rows of dark text strokes.
struct Page {
  cv::Mat image;
  cv::Mat strokes;  // 255 on stroke pixels
};

Page photographedPage(int rows, int cols) {
  Page page;
  page.image.create(rows, cols, CV_8UC3);
  page.strokes = cv::Mat::zeros(rows, cols, CV_8UC1);
  for (int y = 40; y + 12 < rows - 40; y += 40) {
    for (int x = 40; x + 8 < cols - 40; x += 24) {
      cv::rectangle(page.strokes, cv::Rect(x, y, 3, 14), cv::Scalar(255), cv::FILLED);
      cv::rectangle(page.strokes, cv::Rect(x, y + 12, 12, 3), cv::Scalar(255), cv::FILLED);
    }
  }
  const cv::Vec3f paper(226, 236, 240), ink(40, 35, 30);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const float across = static_cast<float>(x) / cols + static_cast<float>(y) / rows;
      const float light = 1.0f - 0.55f * across / 2.0f;
      const cv::Vec3f colour = page.strokes.at<uchar>(y, x) ? ink : paper;
      page.image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(colour[0] * light),
                                                 cv::saturate_cast<uchar>(colour[1] * light),
                                                 cv::saturate_cast<uchar>(colour[2] * light));
    }
  }
  return page;
}

// Mean grey level of the paper (stroke pixels and a margin around them
// excluded) in each cell of a grid; and the mean over the strokes.
struct Levels {
  double paperLow = 255, paperHigh = 0, strokeMean = 0, paperMean = 0;
};

Levels measure(const cv::Mat& image, const cv::Mat& strokes) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  cv::Mat nearStroke;
  cv::dilate(strokes, nearStroke, cv::Mat::ones(9, 9, CV_8U));
  const cv::Mat paper = nearStroke == 0;
  Levels levels;
  const int cell = 100;
  for (int y = 0; y + cell <= grey.rows; y += cell) {
    for (int x = 0; x + cell <= grey.cols; x += cell) {
      const cv::Rect r(x, y, cell, cell);
      if (cv::countNonZero(paper(r)) == 0) continue;
      const double m = cv::mean(grey(r), paper(r))[0];
      levels.paperLow = std::min(levels.paperLow, m);
      levels.paperHigh = std::max(levels.paperHigh, m);
    }
  }
  levels.strokeMean = cv::mean(grey, strokes)[0];
  levels.paperMean = cv::mean(grey, paper)[0];
  return levels;
}

TEST(EnhanceDocument, EvensOutTheLightOfAPhotographedPageAndKeepsTheText) {
  const Page page = photographedPage(1600, 1200);
  cv::Mat enhanced;
  enhanceDocument(page.image, enhanced);
  const Levels before = measure(page.image, page.strokes);
  const Levels after = measure(enhanced, page.strokes);
  const double spreadBefore = before.paperHigh - before.paperLow;
  const double spreadAfter = after.paperHigh - after.paperLow;
  EXPECT_GT(spreadBefore, 90.0);
  EXPECT_LT(spreadAfter, spreadBefore / 6.0)
      << "paper from " << after.paperLow << " to " << after.paperHigh;
  EXPECT_LT(after.strokeMean, after.paperMean - 60.0)
      << "strokes " << after.strokeMean << ", paper " << after.paperMean;
}

TEST(EnhanceDocumentDeathTest, EmptyImageEndsInTheFatalLine) {
  for (const cv::Size size : {cv::Size(1600, 0), cv::Size(0, 1600), cv::Size(0, 0)}) {
    const cv::Mat empty(size, CV_8UC3);
    cv::Mat enhanced;
    EXPECT_DEATH(enhanceDocument(empty, enhanced),
                 "F/qz: mirk-2\\.7\\.0: OpenCV Error: Assertion failed")
        << size;
  }
}

TEST(DarkenEdges, EdgePixelsAreElevenLevelsDarkerAndTheRestUnchanged) {
  // A uniform image has no edges. A dark stripe on a bright ground has edge
  // pixels on both levels: 5 falls to 0 and 200 to 189.
  cv::Mat uniform(40, 40, CV_8UC3, cv::Scalar(90, 120, 150));
  cv::Mat result;
  darkenEdges(uniform, result);
  EXPECT_NE(result.data, uniform.data);
  EXPECT_EQ(cv::norm(result, uniform, cv::NORM_INF), 0.0);

  cv::Mat step(40, 40, CV_8UC3, cv::Scalar::all(200));
  step(cv::Rect(14, 0, 12, 40)).setTo(cv::Scalar::all(5));
  darkenEdges(step, result);
  int darkenedDark = 0, darkenedBright = 0;
  for (int y = 0; y < step.rows; ++y) {
    for (int x = 0; x < step.cols; ++x) {
      const cv::Vec3b in = step.at<cv::Vec3b>(y, x), out = result.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) {
        const int lowered = std::max(in[c] - 11, 0);
        ASSERT_TRUE(out[c] == in[c] || out[c] == lowered)
            << "y " << y << " x " << x << " in " << int{in[c]} << " out " << int{out[c]};
      }
      if (out != in) ++(in[0] == 5 ? darkenedDark : darkenedBright);
    }
  }
  EXPECT_GE(darkenedDark, 40);
  EXPECT_GE(darkenedBright, 40);
}

TEST(BoostSaturation, SaturationTimesOnePointSixSaturatesAt255) {
  // B, G, R pixels with HSV saturation 0, about 100 and at least 160.
  const struct {
    cv::Vec3b pixel;
    int saturation;  // expected HSV saturation afterwards, within 2
  } cases[] = {
      {{128, 128, 128}, 0},
      {{120, 150, 200}, 163},  // s = 102 -> 163
      {{74, 200, 200}, 255},   // s = 161 -> 255
  };
  for (const auto& c : cases) {
    cv::Mat image(1, 1, CV_8UC3, cv::Scalar(c.pixel[0], c.pixel[1], c.pixel[2]));
    boostSaturation(image);
    cv::Mat hsv;
    cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
    EXPECT_NEAR(hsv.at<cv::Vec3b>(0, 0)[1], c.saturation, 2) << cv::Mat(c.pixel).t();
  }
}

}  // namespace
}  // namespace mirk
