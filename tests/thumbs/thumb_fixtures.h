#pragma once
// Small files for the thumbnail tests, made on the fly, and a sandbox that points the
// freedesktop folders (XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CACHE_HOME) and TMPDIR into a
// temporary folder so that no real thumbnailer or cache is ever used.

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace tandrel::test {

class ThumbSandbox {
 public:
  ThumbSandbox();
  ~ThumbSandbox();
  ThumbSandbox(const ThumbSandbox&) = delete;
  ThumbSandbox& operator=(const ThumbSandbox&) = delete;

  // A path inside the sandbox's file folder.
  std::string file(const std::string& name) const;
  // The engine's temporary folder (TMPDIR); empty after every call.
  std::string temp_folder() const;
  std::string cache_folder() const;

  // Registers a thumbnailer for `mime_types` whose script records its arguments, one per line,
  // in arguments_log(), its memory (KB) and processor time (s) limits in recorded_limits(), and
  // writes a 40 x 30 red PNG to its %o argument.
  void add_recording_thumbnailer(const std::string& mime_types, const std::string& exec_args);
  // Registers a thumbnailer that never finishes.
  void add_hanging_thumbnailer(const std::string& mime_types);
  // Registers a thumbnailer that never finishes and writes the ids of its processes to
  // slow_pids(): its own and, with `helper`, that of a helper it started; without, it becomes
  // the sleeping program itself.
  void add_slow_thumbnailer(const std::string& mime_types, bool helper);
  std::string slow_pids() const;
  std::string arguments_log() const;
  std::string recorded_limits() const;
  // The recorded arguments; empty when the thumbnailer never ran.
  std::vector<std::string> recorded_arguments() const;

 private:
  void write_thumbnailer(const std::string& name, const std::string& mime_types,
                         const std::string& script, const std::string& exec_args);
  QTemporaryDir root_;
  std::vector<std::pair<std::string, std::string>> saved_env_;
};

void write_bytes(const std::string& path, const std::string& bytes);
void write_image(const std::string& path, const QImage& image, const char* format);
// A solid image of `size` in `format`.
QImage solid_image(int width, int height, QImage::Format format, QColor colour = Qt::blue);
// A minimal one-page PDF with the given MediaBox (points), or without pages.
std::string minimal_pdf(int width_pt, int height_pt);
std::string pdf_without_pages();
// The one-page PDF locked with a user password (the standard security handler; the empty
// password does not open it).
std::string password_locked_pdf();
// A one-page US Letter PDF with only an owner password: the empty user password opens it.
std::string owner_password_pdf();
// A ZIP archive with the given entries in this central-directory order.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
std::string encode_image(const QImage& image, const char* format);
// A CMYK JPEG (Qt writes none) of one flat colour.
std::string cmyk_jpeg(int width, int height);
// A JPEG with an Exif orientation tag inserted after its start marker.
std::string with_orientation(const std::string& jpeg, int orientation);
// A JPEG whose every pixel differs from its neighbours, so that any resampling shows.
std::string patterned_jpeg(int width, int height);
// libjpeg's own decode of `jpeg` at scale 1/denominator, as RGB888.
QImage libjpeg_decode(const std::string& jpeg, int denominator);
// `jpeg` with the width and height of its frame header replaced; the scan data stays, so the
// file then ends long before its last row.
std::string with_declared_size(const std::string& jpeg, int width, int height);
// A PNG header declaring `width` x `height` 8-bit pixels of `colour_type` (6 RGBA, 0 grey),
// with `idat` as its only image data.
std::string png_declaring(unsigned width, unsigned height, const std::string& idat, int colour_type = 6);
// An 8-bit RGB PNG (colour type 2, which Qt does not write) of `fill` with `key` in its top left
// pixel, declared as the transparent colour by a tRNS chunk.
std::string colour_keyed_png(int width, int height, QRgb fill, QRgb key);
// A GIF (Qt writes none) of `frames` solid frames, each with a two-colour palette.
std::string gif_bytes(int width, int height, const std::vector<QColor>& frames);

// Collects terminal lines (their message part) while alive.
class TerminalCapture {
 public:
  TerminalCapture();
  ~TerminalCapture();
  // Drains the task queue and returns the messages so far.
  QStringList lines();

 private:
  QStringList lines_;
};

}  // namespace tandrel::test
