// libtandrel_video.so: reads the first frame of a video with OpenCV through FFmpeg. Loaded by the
// core on first use, so that OpenCV's ~244 libraries load only when a video is shown. Each call
// owns its capture; calls run in parallel.

#include "modules/module_abi.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

// OpenCV's own warnings (an unreadable file) would go to standard error; the caller reports.
void quiet_opencv() {
  static std::once_flag once;
  std::call_once(once, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT); });
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int tandrel_video_first_frame(const char* path,
                                                                     tandrel_raw_image* out,
                                                                     char* error,
                                                                     size_t error_size) {
  try {
    quiet_opencv();
    cv::Mat frame;
    {
      cv::VideoCapture capture(path, cv::CAP_FFMPEG);
      capture.read(frame);
      capture.release();
    }
    if (frame.empty()) return TANDREL_RENDER_NOTHING;
    if (frame.depth() != CV_8U) frame.convertTo(frame, CV_8U);
    cv::Mat rgb;
    switch (frame.channels()) {
      case 1: cv::cvtColor(frame, rgb, cv::COLOR_GRAY2RGB); break;
      case 3: cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB); break;
      case 4: cv::cvtColor(frame, rgb, cv::COLOR_BGRA2RGB); break;
      default:
        std::snprintf(error, error_size, "unsupported frame with %d channels", frame.channels());
        return TANDREL_RENDER_ERROR;
    }
    const size_t row = size_t(rgb.cols) * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(row * size_t(rgb.rows)));
    if (!pixels) {
      std::snprintf(error, error_size, "out of memory");
      return TANDREL_RENDER_ERROR;
    }
    for (int y = 0; y < rgb.rows; ++y) std::memcpy(pixels + row * y, rgb.ptr(y), row);
    *out = tandrel_raw_image{rgb.cols, rgb.rows, 3, pixels};
    return TANDREL_RENDER_OK;
  } catch (const std::exception& e) {
    std::snprintf(error, error_size, "%s", e.what());
  } catch (...) {
    std::snprintf(error, error_size, "unknown error");
  }
  return TANDREL_RENDER_ERROR;
}

}  // extern "C"
