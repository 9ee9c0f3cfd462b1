// mirk-scan: finds the document in a photo, straightens it and enhances it,
// using only the library's public header.
#include <mirk.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

void printUsage(const char* program) {
  std::printf(
      "usage: %s [--out DIR] [PHOTO]\n"
      "\n"
      "Finds the document in PHOTO (PNG or JPEG), cuts it out, straightens it and\n"
      "enhances it. Writes into DIR (default: scan-output):\n"
      "  detected.png  the photo with the document's corners drawn on it\n"
      "  document.png  the straightened document\n"
      "  enhanced.png  the enhanced document\n"
      "Without PHOTO it scans the bundled sample photo:\n"
      "  %s\n",
      program, MIRK_SAMPLE_PHOTO);
}

using Clock = std::chrono::steady_clock;

// steady_clock never runs backwards, so a change of the system time during a run cannot distort
// the figures.
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// imwrite picks the format from the extension. It reports a failed write by returning false, which
// becomes a message here and exit code 1 in main.
bool writeImage(const std::filesystem::path& path, const cv::Mat& image) {
  if (cv::imwrite(path.string(), image)) return true;
  std::fprintf(stderr, "mirk-scan: cannot write %s\n", path.string().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string photoPath = MIRK_SAMPLE_PHOTO;
  std::filesystem::path outDir = "scan-output";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      printUsage(argv[0]);
      return 0;
    } else if (arg == "--out" && i + 1 < argc) {
      // Consumes DIR as well, so the loop does not take it for the photo. A trailing --out without
      // a value fails the bound test and ends as an unknown option, exit code 2.
      outDir = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "mirk-scan: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    } else {
      // With several photos the last one wins.
      photoPath = arg;
    }
  }

  // An unreadable file gets our own message below, not OpenCV's warning.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
  // IMREAD_COLOR yields three BGR channels even for grey or transparent files, which the
  // conversion below relies on. Failure gives an empty Mat.
  const cv::Mat photo = cv::imread(photoPath, cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "mirk-scan: cannot read %s as a PNG or JPEG image\n",
                 photoPath.c_str());
    return 1;
  }
  std::error_code error;
  // The error_code overload reports failure instead of throwing, and a directory that already
  // exists is no error.
  std::filesystem::create_directories(outDir, error);
  if (error) {
    std::fprintf(stderr, "mirk-scan: cannot create %s: %s\n", outDir.string().c_str(),
                 error.message().c_str());
    return 1;
  }

  cv::Mat rgba;
  cv::cvtColor(photo, rgba, cv::COLOR_BGR2RGBA);
  const unsigned width = static_cast<unsigned>(rgba.cols);
  const unsigned height = static_cast<unsigned>(rgba.rows);
  const unsigned stride = static_cast<unsigned>(rgba.step);
  std::printf("%s  %s: %u x %u\n", qzcommon_jtQq0GW21f(), photoPath.c_str(), width, height);

  // Four x, y pairs in the order TL, TR, BR, BL: corner k is (c[2k], c[2k + 1]).
  unsigned c[8];
  auto start = Clock::now();
  vellumCraft_yneFhnu7Qx(rgba.data, width, height, stride, c[0], c[1], c[2], c[3], c[4], c[5],
                         c[6], c[7]);
  std::printf("corners   %8.1f ms  TL (%u, %u)  TR (%u, %u)  BR (%u, %u)  BL (%u, %u)\n",
              millisecondsSince(start), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);

  cv::Mat detected = photo.clone();
  std::vector<cv::Point> quad;
  for (int k = 0; k < 4; ++k) quad.emplace_back(static_cast<int>(c[2 * k]), static_cast<int>(c[2 * k + 1]));
  const int thickness = std::max(2, photo.cols / 400);
  cv::polylines(detected, quad, true, cv::Scalar(40, 220, 40), thickness, cv::LINE_AA);
  for (const cv::Point& p : quad) {
    cv::circle(detected, p, 3 * thickness, cv::Scalar(30, 30, 230), cv::FILLED, cv::LINE_AA);
  }

  // The crop's size is known only after the call but never exceeds the photo's, so a buffer of the
  // photo's size always suffices. Widening stride to size_t first keeps the product from wrapping
  // at 32 bits.
  std::vector<unsigned char> document(size_t{stride} * height);
  unsigned docW = 0, docH = 0;
  start = Clock::now();
  vellumCraft_G6v4qdpugR(rgba.data, width, height, stride, c[0], c[1], c[2], c[3], c[4], c[5],
                         c[6], c[7], document.data(), stride, docW, docH);
  std::printf("crop      %8.1f ms  %u x %u\n", millisecondsSince(start), docW, docH);

  std::vector<unsigned char> enhanced(size_t{stride} * height);
  start = Clock::now();
  // The size is now the crop's, but the stride stays the photo's, because the crop laid its rows
  // out that way.
  vellumCraft_epVs6Dykdr(document.data(), docW, docH, stride, enhanced.data(), stride);
  std::printf("enhance   %8.1f ms  %u x %u\n", millisecondsSince(start), docW, docH);

  // These headers wrap the vectors without copying, so the vectors must outlive them. The explicit
  // stride skips the unused end of each row: a crop 2500 wide from a photo 4000 wide uses 10000 of
  // 16000 bytes.
  const cv::Mat documentRgba(static_cast<int>(docH), static_cast<int>(docW), CV_8UC4,
                             document.data(), stride);
  const cv::Mat enhancedRgba(static_cast<int>(docH), static_cast<int>(docW), CV_8UC4,
                             enhanced.data(), stride);
  cv::Mat documentBgr, enhancedBgr;
  // imwrite expects BGR order; the alpha dropped here is 255 everywhere.
  cv::cvtColor(documentRgba, documentBgr, cv::COLOR_RGBA2BGR);
  cv::cvtColor(enhancedRgba, enhancedBgr, cv::COLOR_RGBA2BGR);

  const bool written = writeImage(outDir / "detected.png", detected) &&
                       writeImage(outDir / "document.png", documentBgr) &&
                       writeImage(outDir / "enhanced.png", enhancedBgr);
  if (!written) return 1;
  std::printf("wrote %s/{detected,document,enhanced}.png\n", outDir.string().c_str());
  return 0;
}
