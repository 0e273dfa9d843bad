/*
 * Writes a list of files as a one-sheet Excel workbook with libxlsxwriter: a header row, then one
 * row per ExportRow with name, type, date, size, a path that links to the file where it can, and a
 * thumbnail or a text in the first column. The workbook is built in a temporary file beside the
 * target. After closing, rewrite_link_targets gets the collected link targets, and only then is
 * the file renamed over the target. Any failure gives a Japanese reason and leaves the target as
 * it was; success gives nothing.
 */
#include "export/asset_workbook.h"

#include <xlsxwriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QString>

#include "core/write_error_text.h"
#include "export/cell_text.h"
#include "export/workbook_links.h"

namespace tandrel {
namespace {

constexpr lxw_col_t COLUMN_A = 0, COLUMN_B = 1, COLUMN_C = 2, COLUMN_D = 3, COLUMN_E = 4,
                    COLUMN_F = 5;
constexpr double THUMBNAIL_ROW_POINTS = 75.0;

// The writer accepts invalid UTF-8 and characters XML cannot carry silently and then produces a
// broken package: every text goes through cell_text.

// The Japanese reason for `error`, a failure taken right after the call that set it.
std::string errno_reason(int error) {
  return write_error_text(error, QStringLiteral("エラー番号 %1").arg(error)).toStdString();
}

// The writer's own texts are English; these are the failures a user can meet.
std::string writer_reason(lxw_error error, int system_error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "メモリが足りません";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      // File and zip failures give the system error when the caller captured one; only the close
      // step passes errno.
      if (system_error != 0) return errno_reason(system_error);
      return "ファイルを書き込めません";
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return "セルの文字数が上限 (32,767 文字) を超えています";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
      return "行数が Excel の上限を超えています";
    default:
      // Any other error shows the writer's own English text in parentheses.
      return "Excel ファイルを作れません (" + std::string(lxw_strerror(error)) + ")";
  }
}

struct Formats {
  lxw_format* header;
  lxw_format* centred;        // A, C, D
  lxw_format* middle;         // B, and F without a link
  lxw_format* right;          // E
  lxw_format* link;           // F
};

// Each call adds a new format to the workbook; the two calls set the horizontal and the vertical
// alignment.
lxw_format* centred_format(lxw_workbook* book) {
  lxw_format* format = workbook_add_format(book);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  return format;
}

Formats add_formats(lxw_workbook* book) {
  Formats formats{};
  formats.header = centred_format(book);
  format_set_bold(formats.header);
  format_set_font_color(formats.header, 0xFFFFFF);
  format_set_pattern(formats.header, LXW_PATTERN_SOLID);
  // A solid pattern fills with the foreground colour; both colours are the same dark grey, under
  // bold white text.
  format_set_fg_color(formats.header, 0x333333);
  format_set_bg_color(formats.header, 0x333333);
  formats.centred = centred_format(book);
  formats.middle = workbook_add_format(book);
  format_set_align(formats.middle, LXW_ALIGN_VERTICAL_CENTER);
  formats.right = workbook_add_format(book);
  format_set_align(formats.right, LXW_ALIGN_RIGHT);
  format_set_align(formats.right, LXW_ALIGN_VERTICAL_CENTER);
  formats.link = workbook_add_format(book);
  format_set_align(formats.link, LXW_ALIGN_VERTICAL_CENTER);
  format_set_font_color(formats.link, 0x0000FF);
  format_set_underline(formats.link, LXW_UNDERLINE_SINGLE);
  return formats;
}

std::string failure_text(const char* step, lxw_error error, int system_error = 0) {
  return std::string(step) + ": " + writer_reason(error, system_error);
}

std::string current_folder() {
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    // The buffer doubles while getcwd reports ERANGE; any other failure, or a path longer than the
    // last buffer of 2 MiB, falls back to "/".
    if (errno != ERANGE || folder.size() > (1u << 20)) return "/";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

// Text cells only: an empty text leaves the cell blank with its format.
lxw_error write_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                     const std::string& text, lxw_format* format) {
  if (text.empty()) return worksheet_write_blank(sheet, row, column, format);
  return worksheet_write_string(sheet, row, column, text.c_str(), format);
}

// The process's file-creation mask, read without changing it (umask(2) would, for every thread).
mode_t current_umask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      // The Umask line holds the mask in octal; when the file or that line is missing, 022 is
      // assumed.
      if (std::sscanf(line, "Umask: %o", &mask) == 1) {
        std::fclose(status);
        return static_cast<mode_t>(mask);
      }
    }
    std::fclose(status);
  }
  return 022;
}

// A temporary file beside `path`, so that the final rename stays on one file system, with the
// permissions a newly created file would get.
std::optional<std::string> make_temporary_beside(const std::string& path) {
  std::string pattern = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::nullopt;
  ::fchmod(fd, 0666 & ~current_umask());
  ::close(fd);
  return pattern;
}

// Removes the file when it goes out of scope, so every early return deletes the partial workbook,
// unless keep() was called after the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::optional<std::string> write_asset_workbook(const std::string& path,
                                                const std::vector<ExportRow>& rows,
                                                bool with_thumbnails,
                                                const std::vector<RowPicture>& pictures,
                                                const std::function<void(std::size_t)>& on_row_written,
                                                AssetWorkbookReport* report) {
  if (rows.size() > MAX_WORKBOOK_DATA_ROWS) {
    return std::string("行数が Excel の上限を超えています");
  }
  // With thumbnails, pictures must line up with rows one to one.
  if (with_thumbnails && pictures.size() != rows.size()) {
    return std::string("サムネイルの数が行数と合いません");
  }
  const std::optional<std::string> temporary_path = make_temporary_beside(path);
  if (!temporary_path) {
    return "一時ファイルを作成できません: " + errno_reason(errno);
  }
  TemporaryFile temporary(*temporary_path);

  lxw_workbook* book = workbook_new(temporary.path().c_str());
  // `temporary` removes the file on this failure and on every later one.
  if (book == nullptr) return std::string("ブックを作成できません");
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Asset List");
  if (sheet == nullptr) {
    workbook_close(book);
    return std::string("シートを作成できません");
  }
  const Formats formats = add_formats(book);

  static const char* const HEADINGS[] = {"Image", "Name", "Type", "Date", "Size", "Path"};
  for (lxw_col_t column = COLUMN_A; column <= COLUMN_F; ++column) {
    worksheet_write_string(sheet, 0, column, HEADINGS[column], formats.header);
  }
  // Column A is wider when it holds thumbnails; C, D and E keep the default width.
  worksheet_set_column(sheet, COLUMN_A, COLUMN_A, with_thumbnails ? 15 : 10, nullptr);
  worksheet_set_column(sheet, COLUMN_B, COLUMN_B, 40, nullptr);
  worksheet_set_column(sheet, COLUMN_F, COLUMN_F, 60, nullptr);

  const std::string folder = current_folder();
  std::vector<std::string> link_targets;
  AssetWorkbookReport counts;
  lxw_error error = LXW_NO_ERROR;
  // The loop stops at the first writer error, and the workbook is then closed and discarded.
  for (std::size_t i = 0; i < rows.size() && error == LXW_NO_ERROR; ++i) {
    const ExportRow& row = rows[i];
    // Row 0 holds the headings, so data row i goes to sheet row i + 1.
    const auto r = static_cast<lxw_row_t>(i + 1);
    if (with_thumbnails) worksheet_set_row(sheet, r, THUMBNAIL_ROW_POINTS, nullptr);
    const std::string path_text = cell_text(row.path);
    error = write_text(sheet, r, COLUMN_B, cell_text(row.name), formats.middle);
    if (error == LXW_NO_ERROR) error = write_text(sheet, r, COLUMN_C, cell_text(row.type), formats.centred);
    if (error == LXW_NO_ERROR) error = write_text(sheet, r, COLUMN_D, cell_text(row.mtime), formats.centred);
    if (error == LXW_NO_ERROR) error = write_text(sheet, r, COLUMN_E, cell_text(row.size), formats.right);
    if (error != LXW_NO_ERROR) break;

    // The target is the file URI of the path bytes themselves, not of the cell text.
    std::string target = row.path.empty() ? std::string() : file_uri(row.path, folder);
    // A target too long for a link, or one past the workbook's link limit, leaves the path as
    // plain text, and the report counts which of the two it was.
    if (target.size() > MAX_LINK_CHARACTERS) {
      ++counts.links_too_long;
      target.clear();
    } else if (!target.empty() && link_targets.size() >= MAX_WORKBOOK_LINKS) {
      ++counts.links_past_limit;
      target.clear();
    }
    if (!target.empty()) {
      // The cell gets a numbered placeholder, not the URI; the number is the target's index in
      // link_targets, which goes to rewrite_link_targets after closing.
      const std::string placeholder = link_placeholder(link_targets.size());
      error = worksheet_write_url_opt(sheet, r, COLUMN_F, placeholder.c_str(), formats.link,
                                      path_text.c_str(), nullptr);
      // A target is recorded only when its cell was written, so the indexes stay in step with the
      // placeholders.
      if (error == LXW_NO_ERROR) link_targets.push_back(std::move(target));
    } else {
      error = write_text(sheet, r, COLUMN_F, path_text, formats.middle);
    }
    if (error != LXW_NO_ERROR) break;

    // Shown when no thumbnail was asked for, or when the picture is neither a PNG nor a failure.
    const std::string ext_text = "[" + cell_text(row.type) + "]";
    const RowPicture* picture = with_thumbnails ? &pictures[i] : nullptr;
    if (picture != nullptr && picture->state == RowPicture::State::Png) {
      lxw_image_options options{};
      options.x_scale = 1.0;
      options.y_scale = 1.0;
      // The picture moves with its cell but keeps its size when rows or columns are resized.
      options.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
      const lxw_error placed = worksheet_insert_image_buffer_opt(
          sheet, r, COLUMN_A, reinterpret_cast<const unsigned char*>(picture->png.data()),
          picture->png.size(), &options);
      // A picture the writer refuses does not end the export: the cell shows [Error] in its place.
      if (placed != LXW_NO_ERROR) error = write_text(sheet, r, COLUMN_A, "[Error]", formats.centred);
    } else if (picture != nullptr && picture->state == RowPicture::State::Failed) {
      error = write_text(sheet, r, COLUMN_A, "[Error]", formats.centred);
    } else {
      error = write_text(sheet, r, COLUMN_A, ext_text, formats.centred);
    }
    if (error != LXW_NO_ERROR) break;
    // Called only once every cell of row i has been written.
    if (on_row_written) on_row_written(i);
  }
  if (error != LXW_NO_ERROR) {
    workbook_close(book);
    return failure_text("セルを書き込めません", error);
  }
  // rows.size() is the index of the last data row, so the filter covers the header and every row.
  worksheet_autofilter(sheet, 0, COLUMN_A, static_cast<lxw_row_t>(rows.size()), COLUMN_F);
  worksheet_freeze_panes(sheet, 1, 0);

  // Cleared so that an errno left by earlier calls is not taken for a failure of the close.
  errno = 0;
  error = workbook_close(book);
  if (error != LXW_NO_ERROR) return failure_text("保存できません", error, errno);
  // Links are rewritten in the closed temporary file, before it replaces the target.
  if (auto failure = rewrite_link_targets(temporary.path(), link_targets)) return failure;
  if (std::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return "保存できません: " + errno_reason(errno);
  }
  // After the rename, the temporary path names the target itself and must not be removed.
  temporary.keep();
  if (report != nullptr) *report = counts;
  return std::nullopt;
}

}  // namespace tandrel
