/*
 * Runs the background part of an export. When thumbnails are wanted, make_thumbnails spreads the
 * rows over up to EXCEL_THUMBNAIL_WORKERS threads, each encoding its image to PNG at once, while
 * this thread collects the results into a vector indexed by row. Rows and pictures then go to
 * write_asset_workbook, whose report becomes progress lines, and any exception becomes the
 * returned message.
 */
#include "export/excel_export.h"

#include <QBuffer>
#include <QImageWriter>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/constants.h"
#include "export/asset_workbook.h"
#include "thumbs/thumbnail_engine.h"

namespace tandrel {
namespace {

struct FinishedThumbnail {
  std::size_t row;
  RowPicture picture;
};

// Thumbnails of every row, taken in completion order with a progress line every 50.
std::vector<RowPicture> make_thumbnails(const std::vector<ExportRow>& rows, const ExportLine& line,
                                        const ThumbnailMaker& make_thumbnail) {
  const std::size_t count = rows.size();
  std::vector<RowPicture> pictures(count);
  std::mutex mutex;
  std::condition_variable finished_one;
  std::deque<FinishedThumbnail> finished;
  std::atomic<std::size_t> next{0};

  auto work = [&] {
    // Each worker claims the next row from the shared atomic counter, so no row is made twice, and
    // stops once the counter passes count.
    for (std::size_t row = next++; row < count; row = next++) {
      RowPicture picture;
      try {
        const QImage image =
            make_thumbnail(rows[row].path, QSize(THUMBNAIL_SIZE_EXCEL, THUMBNAIL_SIZE_EXCEL));
        if (!image.isNull()) {
          // Encoded at once: the export keeps only the PNG bytes of its pictures.
          if (std::optional<std::string> png = encode_picture_png(image)) {
            picture = {RowPicture::State::Png, std::move(*png)};
          } else {
            picture.state = RowPicture::State::Failed;
          }
        }
      } catch (...) {
        // Each claimed row pushes exactly one entry even after an exception. The collecting loop
        // waits for count entries and would block if one were skipped.
        picture = {};  // a failed job counts as no image
      }
      {
        const std::lock_guard lock(mutex);
        finished.push_back({row, std::move(picture)});
      }
      finished_one.notify_one();
    }
  };
  // There is one worker per row up to the limit: 5 rows start 5 threads and 1,000 rows start 16.
  // An empty job starts one worker, which finds nothing to claim.
  const int worker_count =
      static_cast<int>(std::min<std::size_t>(EXCEL_THUMBNAIL_WORKERS, std::max<std::size_t>(count, 1)));
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(worker_count));
  for (int i = 0; i < worker_count; ++i) workers.emplace_back(work);

  for (std::size_t k = 0; k < count; ++k) {
    FinishedThumbnail done;
    {
      std::unique_lock lock(mutex);
      // Entries arrive in completion order, and the row carried with each entry puts it back in
      // place.
      finished_one.wait(lock, [&] { return !finished.empty(); });
      done = std::move(finished.front());
      finished.pop_front();
    }
    pictures[done.row] = std::move(done.picture);
    // k counts entries taken before this one, so lines come at 50, 100 and so on, never at the
    // first.
    if (k > 0 && k % EXCEL_PROGRESS_STEP == 0) {
      line(QStringLiteral("生成中: %1/%2").arg(k).arg(count));
    }
  }
  for (std::thread& worker : workers) worker.join();
  return pictures;
}

// Qt always writes a pHYs chunk (3,780 dots per metre, 96.012 dpi), and a spreadsheet scales a
// picture by 96 / dpi: without the chunk it is placed at exactly its pixel size.
std::string without_physical_size(const std::string& png) {
  constexpr std::size_t SIGNATURE = 8;
  if (png.size() < SIGNATURE) return png;
  std::string out = png.substr(0, SIGNATURE);
  std::size_t at = SIGNATURE;
  // Each chunk is a 4-byte big-endian length, a 4-byte type, its data and a 4-byte CRC, so 12 +
  // length bytes in all. A pHYs chunk with 9 data bytes drops 21 bytes.
  while (at + 12 <= png.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])); };
    const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    if (length > png.size() - at - 12) return png;  // not a well-formed stream: leave it as made
    const std::size_t chunk = 12 + length;
    if (png.compare(at + 4, 4, "pHYs") != 0) out.append(png, at, chunk);
    at += chunk;
  }
  // Leftover bytes too few to form a chunk also return the PNG untouched.
  return at == png.size() ? out : png;
}

}  // namespace

std::optional<std::string> encode_picture_png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) return std::nullopt;
  return without_physical_size(bytes.toStdString());
}

std::optional<std::string> run_export_task(const ExcelExportJob& job, const ExportLine& line,
                                           const ThumbnailMaker& make_thumbnail) {
  try {
    const std::size_t count = job.rows.size();
    std::vector<RowPicture> pictures;
    if (job.with_thumbnails) {
      line(QStringLiteral("サムネイル並列生成中... (%1件)").arg(count));
      // An empty maker, the default argument, falls back to the thumbnail engine.
      const ThumbnailMaker maker =
          make_thumbnail ? make_thumbnail : ThumbnailMaker([](const std::string& path, QSize box) {
            return get_universal_thumbnail(path, box);
          });
      pictures = make_thumbnails(job.rows, line, maker);
    }
    AssetWorkbookReport report;
    auto failure = write_asset_workbook(
        job.save_path, job.rows, job.with_thumbnails, pictures,
        [&](std::size_t i) {
          if (i > 0 && i % EXCEL_PROGRESS_STEP == 0) {
            line(QStringLiteral("Excel出力中... %1/%2").arg(i).arg(count));
          }
        },
        &report);
    if (failure) return failure;
    if (report.links_too_long > 0) {
      line(QStringLiteral("リンク先が長すぎる (%1 文字超) ため、%2 件のパスはリンクなしで出力しました。")
               .arg(MAX_LINK_CHARACTERS)
               .arg(report.links_too_long));
    }
    if (report.links_past_limit > 0) {
      line(QStringLiteral("1 シートのリンクの上限 (%1 件) を超えたため、%2 件のパスはリンクなしで出力しました。")
               .arg(MAX_WORKBOOK_LINKS)
               .arg(report.links_past_limit));
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::string("メモリが不足しています");
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace tandrel
