#pragma once
// The background step of an export: thumbnails on a pool of 16 workers, then the workbook.
// Runs on the export's own thread; reports through `line` (any thread may be handed lines).
// Widget-free.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>
#include <QString>

#include "export/export_rows.h"

namespace tandrel {

inline constexpr int EXCEL_THUMBNAIL_WORKERS = 16;
// Progress lines come every this many files in both passes.
inline constexpr std::size_t EXCEL_PROGRESS_STEP = 50;

struct ExcelExportJob {
  std::vector<ExportRow> rows;  // a copy taken when the export started
  bool with_thumbnails = false;
  std::string save_path;
};

using ThumbnailMaker = std::function<QImage(const std::string& path, QSize box)>;
using ExportLine = std::function<void(const QString& message)>;

// Makes the thumbnails (with `make_thumbnail`, the engine by default) and saves the workbook.
// Returns the failure's message for the error box, or nothing when saved.
std::optional<std::string> run_export_task(const ExcelExportJob& job, const ExportLine& line,
                                           const ThumbnailMaker& make_thumbnail = {});

// The image as PNG without a physical resolution, so that a spreadsheet shows it at its own pixel
// size; nothing when it cannot be encoded.
std::optional<std::string> encode_picture_png(const QImage& image);

}  // namespace tandrel
