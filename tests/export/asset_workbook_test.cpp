// The Asset List workbook, read back by openpyxl: layout, styles, text-only cells, pictures and
// links whose targets are the path text itself.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "export/asset_workbook.h"
#include "export/excel_export.h"
#include "workbook_reader.h"

namespace tandrel {
namespace {

using nlohmann::json;
using testing::read_workbook;

// What a spreadsheet adds to a width in characters when it stores it (5 of 7 pixels, in
// characters of the default font).
constexpr double CELL_PADDING = 0.7109375;

ExportRow row_for(const std::string& path, const std::string& name, const std::string& type) {
  return {path, name, type, "2024/05/06 07:08:09", "1.50 MB"};
}

// A thumbnail for names ending in ".jpg" (100 x 60, or 70 x 100 for "tall"), none otherwise.
QImage fake_thumbnail(const std::string& path, QSize box) {
  EXPECT_EQ(box, QSize(100, 100));
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".jpg") != 0) return {};
  QImage image(path.find("tall") != std::string::npos ? QSize(70, 100) : QSize(100, 60),
               QImage::Format_RGB888);
  image.fill(Qt::darkCyan);
  return image;
}

class AssetWorkbookTest : public ::testing::Test {
 protected:
  std::string out(const char* name) const { return dir_.filePath(name).toStdString(); }

  std::vector<QString> export_rows(const std::vector<ExportRow>& rows, bool thumbnails,
                                   const std::string& path) {
    std::vector<QString> lines;
    const auto failure = run_export_task({rows, thumbnails, path},
                                         [&lines](const QString& line) { lines.push_back(line); },
                                         fake_thumbnail);
    EXPECT_FALSE(failure.has_value()) << *failure;
    return lines;
  }

  QTemporaryDir dir_;
};

TEST_F(AssetWorkbookTest, LayoutWithThumbnails) {
  const std::vector<ExportRow> rows = {
      row_for("/photos/a b.jpg", "a b.jpg", ".jpg"),
      row_for("/photos/tall.jpg", "tall.jpg", ".jpg"),
      row_for("/docs/README", "README", ""),
  };
  export_rows(rows, true, out("thumbs.xlsx"));
  const json book = read_workbook(out("thumbs.xlsx"));
  ASSERT_FALSE(book.empty());
  EXPECT_EQ(book["sheets"], json::array({"Asset List"}));
  EXPECT_EQ(book["auto_filter"], "A1:F4");
  EXPECT_EQ(book["freeze_panes"], "A2");
  // Widths are stored as a spreadsheet stores them: characters plus the cell padding.
  EXPECT_DOUBLE_EQ(book["widths"]["A"].get<double>(), 15 + CELL_PADDING);
  EXPECT_DOUBLE_EQ(book["widths"]["B"].get<double>(), 40 + CELL_PADDING);
  EXPECT_DOUBLE_EQ(book["widths"]["F"].get<double>(), 60 + CELL_PADDING);
  EXPECT_EQ(book["widths"]["C"], 13);  // the default width
  const std::vector<std::string> headings = {"Image", "Name", "Type", "Date", "Size", "Path"};
  for (std::size_t c = 0; c < headings.size(); ++c) {
    const json& cell = book["header"][c];
    EXPECT_EQ(cell["value"], headings[c]);
    EXPECT_TRUE(cell["bold"]);
    EXPECT_EQ(cell["font"], "FFFFFF");
    EXPECT_EQ(cell["fill"], "solid");
    EXPECT_EQ(cell["fg"], "333333");
    EXPECT_EQ(cell["bg"], "333333");
    EXPECT_EQ(cell["h"], "center");
    EXPECT_EQ(cell["v"], "center");
  }
  ASSERT_EQ(book["rows"].size(), 3u);
  for (const json& row : book["rows"]) EXPECT_EQ(row["height"], 75);
  const json& readme = book["rows"][2];
  EXPECT_EQ(readme["values"], json::array({"[]", "README", nullptr, "2024/05/06 07:08:09",
                                           "1.50 MB", "/docs/README"}));
  EXPECT_EQ(readme["h"], json::array({"center", nullptr, "center", "center", "right", nullptr}));
  EXPECT_EQ(readme["v"], json::array({"center", "center", "center", "center", "center", "center"}));
  EXPECT_EQ(book["rows"][0]["values"][0], nullptr);  // the picture's cell holds no value
  EXPECT_EQ(book["rows"][0]["link"], "/photos/a b.jpg");
  EXPECT_EQ(book["rows"][0]["link_font"], "0000FF");
  EXPECT_EQ(book["rows"][0]["link_underline"], "single");

  // One-cell anchors at the pictures' own pixel size (9,525 EMU per pixel).
  EXPECT_EQ(book["one_cell_anchors"], 2);
  EXPECT_EQ(book["sized_anchors"], 0);
  EXPECT_EQ(book["picture_sizes"], json::array({json::array({100 * 9525, 60 * 9525}),
                                                json::array({70 * 9525, 100 * 9525})}));
  ASSERT_EQ(book["pictures"].size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(book["pictures"][i]["row"], i + 2);
    EXPECT_EQ(book["pictures"][i]["col"], 0);
    EXPECT_EQ(book["pictures"][i]["col_offset"], 0);
    EXPECT_EQ(book["pictures"][i]["row_offset"], 0);
  }
}

TEST_F(AssetWorkbookTest, TextOnlyCellsStayTextAndLinksReadBackAsThePath) {
  const std::vector<std::string> names = {
      "=SUM(1,2).txt", "+1.txt", "-2.txt", "@x.txt", "a \"q\" <b> & c.txt",
      "line\nbreak.txt", "100%.txt", "a#b.txt", "日本語 ファイル.jpg", "no_extension"};
  std::vector<ExportRow> rows;
  for (const std::string& name : names) {
    const auto dot = name.rfind('.');
    rows.push_back(row_for("/data/" + name, name,
                           dot == std::string::npos ? "" : name.substr(dot)));
  }
  export_rows(rows, false, out("text.xlsx"));
  const json book = read_workbook(out("text.xlsx"));
  ASSERT_EQ(book["rows"].size(), names.size());
  EXPECT_DOUBLE_EQ(book["widths"]["A"].get<double>(), 10 + CELL_PADDING);
  EXPECT_EQ(book["formulas"], 0);
  EXPECT_EQ(book["pictures"].size(), 0u);
  EXPECT_EQ(book["auto_filter"], "A1:F11");
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json& row = book["rows"][i];
    EXPECT_EQ(row["height"], nullptr);  // default height
    EXPECT_EQ(row["values"][1], names[i]);
    EXPECT_EQ(row["types"][1], "s");
    EXPECT_EQ(row["values"][5], "/data/" + names[i]);
    EXPECT_EQ(row["link"], "/data/" + names[i]);
    EXPECT_EQ(row["values"][0], "[" + rows[i].type + "]");
  }
}

TEST_F(AssetWorkbookTest, InvalidUtf8IsMadeReadableAndTheWorkbookOpens) {
  const std::string path = "/data/caf\xE9 \xFF.txt";
  export_rows({row_for(path, "caf\xE9 \xFF.txt", ".txt")}, false, out("bytes.xlsx"));
  const json book = read_workbook(out("bytes.xlsx"));
  ASSERT_EQ(book["rows"].size(), 1u);
  EXPECT_EQ(book["rows"][0]["values"][1], "caf\uFFFD \uFFFD.txt");
  EXPECT_EQ(book["rows"][0]["link"], "/data/caf\uFFFD \uFFFD.txt");
}

TEST_F(AssetWorkbookTest, PictureStatesChooseColumnA) {
  const QImage image = fake_thumbnail("x.jpg", QSize(100, 100));
  std::vector<RowPicture> pictures(3);
  pictures[0] = {RowPicture::State::Png, *encode_picture_png(image)};
  pictures[1] = {RowPicture::State::Failed, {}};
  pictures[2] = {RowPicture::State::Png, "not a png"};
  const std::vector<ExportRow> rows = {row_for("/a.jpg", "a.jpg", ".jpg"),
                                       row_for("/b.jpg", "b.jpg", ".jpg"),
                                       row_for("/c.jpg", "c.jpg", ".jpg")};
  ASSERT_FALSE(write_asset_workbook(out("states.xlsx"), rows, true, pictures, {}, nullptr));
  const json book = read_workbook(out("states.xlsx"));
  ASSERT_EQ(book["rows"].size(), 3u);
  EXPECT_EQ(book["rows"][0]["values"][0], nullptr);
  EXPECT_EQ(book["rows"][1]["values"][0], "[Error]");
  EXPECT_EQ(book["rows"][2]["values"][0], "[Error]");
  EXPECT_EQ(book["pictures"].size(), 1u);
}

TEST_F(AssetWorkbookTest, ProgressLinesComeEveryFiftyInBothPasses) {
  struct Case {
    std::size_t count;
    std::vector<QString> lines;
  };
  const std::vector<Case> cases = {
      {50, {"サムネイル並列生成中... (50件)"}},
      {120,
       {"サムネイル並列生成中... (120件)", "生成中: 50/120", "生成中: 100/120",
        "Excel出力中... 50/120", "Excel出力中... 100/120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<ExportRow> rows;
    for (std::size_t i = 0; i < c.count; ++i) {
      rows.push_back(row_for("/p/" + std::to_string(i) + ".jpg", std::to_string(i) + ".jpg", ".jpg"));
    }
    EXPECT_EQ(export_rows(rows, true, out("progress.xlsx")), c.lines);
  }
}

TEST_F(AssetWorkbookTest, EmptyListGivesTheHeaderOnly) {
  export_rows({}, false, out("empty.xlsx"));
  const json book = read_workbook(out("empty.xlsx"));
  EXPECT_EQ(book["auto_filter"], "A1:F1");
  EXPECT_EQ(book["rows"].size(), 0u);
}

TEST_F(AssetWorkbookTest, PastTheLinkLimitsPathsStayPlainText) {
  std::vector<ExportRow> rows;
  rows.push_back(row_for("/" + std::string(MAX_LINK_CHARACTERS + 10, 'x'), "long", ""));
  rows.push_back(row_for("/ctl\x01name", "ctl\x01name", ""));
  for (std::size_t i = 0; i < MAX_WORKBOOK_LINKS + 2; ++i) {
    rows.push_back(row_for("/f/" + std::to_string(i), std::to_string(i), ""));
  }
  std::vector<QString> lines;
  ASSERT_FALSE(run_export_task({rows, false, out("links.xlsx")},
                               [&lines](const QString& line) { lines.push_back(line); }));
  // Two rows that cannot be links, and the two rows past the per-sheet limit.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "リンクの上限を超えたため、4 件のパスはリンクなしで出力しました。");
  const json book = read_workbook(out("links.xlsx"), true);
  ASSERT_TRUE(book.contains("hyperlinks"));
  EXPECT_EQ(book["hyperlinks"], MAX_WORKBOOK_LINKS);
}

TEST_F(AssetWorkbookTest, PathsThatCannotBeLinksKeepTheirTextWithoutALink) {
  const std::vector<ExportRow> rows = {
      row_for("/" + std::string(MAX_LINK_CHARACTERS + 10, 'x'), "long", ""),
      row_for("/ctl\x01name", "ctl\x01name", ""),
      row_for("/" + std::string(MAX_LINK_CHARACTERS - 1, 'y'), "just fits", ""),
  };
  std::vector<QString> lines;
  ASSERT_FALSE(run_export_task({rows, false, out("plain.xlsx")},
                               [&lines](const QString& line) { lines.push_back(line); }));
  EXPECT_EQ(lines, std::vector<QString>{"リンクの上限を超えたため、2 件のパスはリンクなしで出力しました。"});
  const json book = read_workbook(out("plain.xlsx"));
  ASSERT_EQ(book["rows"].size(), 3u);
  EXPECT_EQ(book["rows"][0]["link"], nullptr);
  EXPECT_EQ(book["rows"][0]["values"][5], rows[0].path);
  EXPECT_EQ(book["rows"][1]["link"], nullptr);
  EXPECT_EQ(book["rows"][2]["link"], rows[2].path);
}

TEST_F(AssetWorkbookTest, AFailedSaveLeavesTheEarlierFileAndNoTemporaryFile) {
  const std::string target = out("keep.xlsx");
  { std::ofstream(target) << "earlier"; }
  const std::vector<ExportRow> rows = {row_for("/a.txt", "a.txt", ".txt")};
  // A folder cannot be replaced by the finished workbook.
  const std::string folder_target = out("folder.xlsx");
  QDir().mkpath(QString::fromStdString(folder_target));
  const auto failure = run_export_task({rows, false, folder_target}, [](const QString&) {});
  ASSERT_TRUE(failure.has_value());
  const auto missing = run_export_task({rows, false, out("no/such/dir.xlsx")}, [](const QString&) {});
  ASSERT_TRUE(missing.has_value());
  std::ifstream in(target);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "earlier");
  const QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left, QStringList{"keep.xlsx"});
}

TEST_F(AssetWorkbookTest, RowsOfFilesReadTheirStatusLikeAResultWindow) {
  const std::string file = out("data.bin");
  { std::ofstream(file) << std::string(1024 * 1024 + 5, 'x'); }
  const std::vector<ExportRow> rows = export_rows_of_files({file, out("vanished.TXT")});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "data.bin");
  EXPECT_EQ(rows[0].type, ".bin");
  EXPECT_EQ(rows[0].size, "1.00 MB");
  EXPECT_EQ(rows[0].mtime.size(), 19u);
  EXPECT_EQ(rows[1].type, ".txt");
  EXPECT_EQ(rows[1].mtime, "N/A");
  EXPECT_EQ(rows[1].size, "N/A");
}

}  // namespace
}  // namespace tandrel
