#include "thumbs/thumbnail_engine.h"

#include "core/capabilities.h"
#include "core/terminal.h"
#include "platform/temporary_folder.h"
#include "search/regular_file.h"
#include "thumbs/box_fit.h"
#include "thumbs/file_kind.h"
#include "thumbs/image_decode.h"
#include "thumbs/office_thumbnail.h"
#include "thumbs/system_thumbnail.h"
#include "thumbs/thumb_modules.h"

#include <QFile>

#include <exception>
#include <filesystem>
#include <optional>

namespace tandrel {
namespace {

DecodeResult raster_thumbnail(const std::string& path, const std::string& ext, QSize box) {
  // Read by its byte path: names need not be UTF-8.
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  return decode_file_into_box(path, box, ResampleFilter::Lanczos, jpeg ? box : QSize());
}

QString display_name(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(std::string(base_name(path))));
}

// nullopt: go on with the next step. A value (possibly null): the engine's answer.
std::optional<QImage> pdf_thumbnail(const std::string& path, QSize box) {
  if (!pdf_module_loaded()) return std::nullopt;
  ModuleRender page = render_pdf_first_page(path);
  switch (page.status) {
    case ModuleRender::Status::Rendered:
      return fit_image_into_box(page.image, box, ResampleFilter::Lanczos);
    case ModuleRender::Status::Error:
      write_to_terminal(QStringLiteral("PDF処理エラー: ") + QString::fromUtf8(page.error.c_str()));
      return QImage();
    default:
      return std::nullopt;
  }
}

QImage video_thumbnail(const std::string& path, QSize box) {
  if (!video_module_loaded()) return {};
  const QString name = display_name(path);
  write_to_terminal(QStringLiteral("動画解析開始: ") + name);
  ModuleRender frame = read_video_first_frame(path);
  if (frame.status == ModuleRender::Status::Error) {
    log((QStringLiteral("動画処理エラー (") + name + QStringLiteral("): ") +
         QString::fromUtf8(frame.error.c_str()))
            .toStdString());
    return {};
  }
  if (frame.status != ModuleRender::Status::Rendered) return {};
  QImage image = fit_image_into_box(frame.image, box, ResampleFilter::Bicubic);
  write_to_terminal(QStringLiteral("動画解析完了: ") + name);
  return image;
}

QImage dispatch(const std::string& path, QSize box) {
  auto& caps = capabilities();
  if (!caps.image_support) return {};
  // Every reader (ours, MuPDF's, FFmpeg's, a thumbnailer's) would block on a named pipe or a
  // device for ever; nothing can make a picture of one anyway.
  if (is_special_file(path)) return {};
  const std::string ext = file_extension(path);
  switch (thumb_kind(ext)) {
    case ThumbKind::Raster: {
      // A picture refused for its size or cost is not handed on: the service would pay for it.
      DecodeResult raster = raster_thumbnail(path, ext, box);
      if (raster.outcome != DecodeOutcome::Failed) return raster.image;
      break;
    }
    case ThumbKind::Pdf:
      if (caps.pdf_render_available)
        if (auto answer = pdf_thumbnail(path, box)) return *answer;
      break;
    case ThumbKind::Video:
      if (caps.video_support)
        if (QImage image = video_thumbnail(path, box); !image.isNull()) return image;
      break;
    case ThumbKind::Office: {
      DecodeResult office = office_thumbnail(path, box);
      if (office.outcome != DecodeOutcome::Failed) return office.image;
      break;
    }
    case ThumbKind::Other:
      break;
  }
  return get_system_thumbnail(path, box);
}

}  // namespace

QImage get_system_thumbnail(const std::string& file_path, QSize size) {
  try {
    // Removed when this call ends, and at once if the program is interrupted or closed first.
    TemporaryFolder folder("tandrel-thumb-");
    if (!folder.valid()) return {};
    const int edge = std::max(size.width(), size.height());
    QImage image = system_thumbnail(file_path, edge, folder.path());
    // Detached from anything the folder held before the folder goes.
    if (!image.isNull()) image = to_rgb_or_rgba(image).copy();
    return image;
  } catch (...) {
    return {};
  }
}

QImage get_universal_thumbnail(const std::string& file_path, QSize size) {
  try {
    return dispatch(file_path, size);
  } catch (const std::exception& e) {
    log(std::string("thumbnail failed: ") + e.what());
  } catch (...) {
  }
  return {};
}

}  // namespace tandrel
