// The video path with a real clip. A separate binary because writing the clip needs OpenCV,
// which the other thumbnail tests must not load.

#include "core/capabilities.h"
#include "thumbs/thumb_fixtures.h"
#include "thumbs/thumb_modules.h"
#include "thumbs/thumbnail_engine.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A Motion-JPEG AVI (OpenCV's built-in writer, no FFmpeg encoder needed): a red first frame,
// then blue ones.
bool write_clip(const std::string& path, cv::Size size) {
  cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, size);
  if (!writer.isOpened()) return false;
  writer.write(cv::Mat(size, CV_8UC3, cv::Scalar(0, 0, 255)));  // BGR red
  for (int i = 0; i < 4; ++i) writer.write(cv::Mat(size, CV_8UC3, cv::Scalar(255, 0, 0)));
  return true;
}

TEST(VideoThumbnail, FirstFrameInRgbWithStartAndEndLines) {
  if (find_module_file("libtandrel_video.so").empty()) GTEST_SKIP() << "video module not built";
  capabilities().video_support = true;
  test::ThumbSandbox sandbox;
  test::TerminalCapture terminal;
  const std::string path = sandbox.file("clip.avi");
  ASSERT_TRUE(write_clip(path, {320, 240}));

  const QImage thumb = get_universal_thumbnail(path, {100, 100});
  ASSERT_EQ(thumb.size(), QSize(100, 75));
  EXPECT_EQ(thumb.format(), QImage::Format_RGB888);
  const QColor centre = thumb.pixelColor(50, 37);
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.blue(), 60);
  EXPECT_EQ(terminal.lines(), (QStringList{QStringLiteral("動画解析開始: clip.avi"),
                                           QStringLiteral("動画解析完了: clip.avi")}));
}

TEST(VideoThumbnail, SmallFrameIsNotEnlarged) {
  if (find_module_file("libtandrel_video.so").empty()) GTEST_SKIP() << "video module not built";
  capabilities().video_support = true;
  test::ThumbSandbox sandbox;
  test::TerminalCapture terminal;
  const std::string path = sandbox.file("tiny.AVI");
  ASSERT_TRUE(write_clip(path, {64, 48}));
  EXPECT_EQ(get_universal_thumbnail(path, {500, 500}).size(), QSize(64, 48));
}

}  // namespace
}  // namespace tandrel
