// The Asset List workbook, read back by openpyxl and LibreOffice: layout, styles, text-only
// cells, pictures, names that try to break the package, and links to the file URI of each path.

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "export/asset_workbook.h"
#include "export/cell_text.h"
#include "export/excel_export.h"
#include "workbook_reader.h"

namespace tandrel {
namespace {

using nlohmann::json;
using testing::hex_of;
using testing::read_workbook;
using testing::read_workbook_in_office;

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
  EXPECT_EQ(book["rows"][0]["link"], "file:///photos/a%20b.jpg");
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
      "line\nbreak.txt", "100%.txt", "a#b.txt", "日本語 ファイル.jpg", "no_extension",
      "what?.txt", "%41%2F.txt", "a#b?c=d&e%20f #2.txt"};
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
  EXPECT_EQ(book["auto_filter"], "A1:F" + std::to_string(names.size() + 1));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const json& row = book["rows"][i];
    EXPECT_EQ(row["height"], nullptr);  // default height
    EXPECT_EQ(row["values"][1], names[i]);
    EXPECT_EQ(row["types"][1], "s");
    EXPECT_EQ(row["values"][5], "/data/" + names[i]);
    EXPECT_EQ(row["link_path_hex"], hex_of("/data/" + names[i]));
    EXPECT_EQ(row["values"][0], "[" + rows[i].type + "]");
  }
}

// A link target is the file URI of the path: every byte but the unreserved ones and "/" is
// percent-encoded, so no reader takes '#' for a fragment or '?' for a query.
TEST(FileUri, EncodesEveryByteOutsideTheUnreservedSet) {
  struct Case {
    std::string path;
    std::string current_folder;
    std::string uri;
  };
  const std::vector<Case> cases = {
      {"/data/a#b.txt", "/", "file:///data/a%23b.txt"},
      {"/100%/x?y z", "/", "file:///100%25/x%3Fy%20z"},
      {"/Az09-._~!$&'()*+,;=:@", "/", "file:///Az09-._~%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40"},
      {"/日本", "/", "file:///%E6%97%A5%E6%9C%AC"},
      {"/caf\xE9\x01\t\r\n\x7F", "/", "file:///caf%E9%01%09%0D%0A%7F"},
      {"rel/a b", "/home/u", "file:///home/u/rel/a%20b"},
      {"rel", "/home/u/", "file:///home/u/rel"},
      {"=1+1", "/", "file:///%3D1%2B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_uri(c.path, c.current_folder), c.uri);
  }
}

TEST(CellText, KeepsTheTextButWhatTheFormatCannotCarry) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain 日本語.txt", "plain 日本語.txt"},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "a\uFFFDb\uFFFDc"},
      {"caf\xE9", "caf\uFFFD"},
      {"_x0041_.txt", "_x005F_x0041_.txt"},
      {"_x005F_x0041_.txt", "_x005F_x005F_x005F_x0041_.txt"},
      {"_xabcd__x12_x1234", "_x005F_xabcd__x12_x1234"},
      {"_X0041_ _x004G_", "_X0041_ _x004G_"},
      {"a\x01" "b\x1F\rc\td\ne", "a_x0001_b_x001F__x000D_c\td\ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cell_text(c.in), c.out);
  }
}

// Names built to break the package or to be misread: each row must read back exactly (U+FFFE
// and U+FFFF, which XML cannot carry, as U+FFFD) in openpyxl and in LibreOffice, and each link
// must lead to the path's own bytes.
TEST_F(AssetWorkbookTest, HostileNamesReadBackExactlyInBothReaders) {
  std::vector<std::string> names = {
      "a#b.txt", "100%.txt", "q?.txt", "two  spaces .txt", " lead.txt", "日本語 ファイル.txt",
      "=1+1.txt", "=HYPERLINK(\"x\").txt", "_x005F_x0041_.txt", "_x0041_.txt", "_xD800_.txt",
      "non\xEF\xBF\xBE" "char.txt", "non\xEF\xBF\xBF" "char.txt", "tab\tname.txt", "cr\rname.txt",
      "lf\nname.txt", "del\x7F" "name.txt", "amp&lt;.txt", "<tag>.txt", "quote\"'.txt",
      "emoji😀.txt", "\xE2\x80\xAE" "evil.txt"};
  for (int c = 1; c < 0x20; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') names.push_back("ctl" + std::string(1, char(c)) + ".txt");
  }
  std::vector<ExportRow> rows;
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    rows.push_back(row_for("/data/" + name, name, ".txt"));
    std::string shown = name;
    for (const char* bad : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
      for (auto at = shown.find(bad); at != std::string::npos; at = shown.find(bad)) {
        shown.replace(at, 3, "\uFFFD");
      }
    }
    expected.push_back(shown);
  }
  std::vector<QString> lines;
  ASSERT_FALSE(run_export_task({rows, false, out("hostile.xlsx")},
                               [&lines](const QString& line) { lines.push_back(line); }));
  EXPECT_TRUE(lines.empty());  // every row has its link

  // openpyxl 3.0 reads the escapes only halfway: it drops every "x005F_" and leaves "_xHHHH_"
  // of a control character as it stands. Those names are checked in LibreOffice, which reads the
  // format fully; every other text, and every link, must read back exactly in openpyxl too.
  const auto openpyxl_reads_exactly = [](const std::string& name) {
    if (name.find("x005F_") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c > 0 && c < 0x20 && c != '\t' && c != '\n'; });
  };
  const json book = read_workbook(out("hostile.xlsx"));
  ASSERT_EQ(book["rows"].size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE("openpyxl, " + hex_of(names[i]));
    if (openpyxl_reads_exactly(names[i])) {
      EXPECT_EQ(book["rows"][i]["values"][1], expected[i]);
      EXPECT_EQ(book["rows"][i]["values"][5], "/data/" + expected[i]);
    }
    EXPECT_EQ(book["rows"][i]["link_path_hex"], hex_of("/data/" + names[i]));
  }

  // LibreOffice drops U+FFFE and U+FFFF from a link it reads; the text it shows is still exact.
  const auto office_keeps_link = [](const std::string& name) {
    return name.find("\xEF\xBF\xBE") == std::string::npos &&
           name.find("\xEF\xBF\xBF") == std::string::npos;
  };
  const json office = read_workbook_in_office(out("hostile.xlsx"));
  ASSERT_EQ(office["rows"].size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE("LibreOffice, " + hex_of(names[i]));
    EXPECT_EQ(office["rows"][i]["values"][1], expected[i]);
    EXPECT_EQ(office["rows"][i]["values"][5], "/data/" + expected[i]);
    if (office_keeps_link(names[i])) {
      EXPECT_EQ(office["rows"][i]["link_path_hex"], hex_of("/data/" + names[i]));
    } else {
      EXPECT_NE(office["rows"][i]["link"], nullptr);
    }
  }
}

TEST_F(AssetWorkbookTest, InvalidUtf8IsMadeReadableAndTheWorkbookOpens) {
  const std::string path = "/data/caf\xE9 \xFF.txt";
  export_rows({row_for(path, "caf\xE9 \xFF.txt", ".txt")}, false, out("bytes.xlsx"));
  const json book = read_workbook(out("bytes.xlsx"));
  ASSERT_EQ(book["rows"].size(), 1u);
  EXPECT_EQ(book["rows"][0]["values"][1], "caf\uFFFD \uFFFD.txt");
  EXPECT_EQ(book["rows"][0]["values"][5], "/data/caf\uFFFD \uFFFD.txt");
  // The link leads to the file itself, whose name is not UTF-8.
  EXPECT_EQ(book["rows"][0]["link_path_hex"], hex_of(path));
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
  // One row too long for a link, and three rows past the per-sheet limit (the control character
  // takes a link of its own); each count with its own reason.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "リンク先が長すぎる (2079 文字超) ため、1 件のパスはリンクなしで出力しました。");
  EXPECT_EQ(lines.back(),
            "1 シートのリンクの上限 (65530 件) を超えたため、3 件のパスはリンクなしで出力しました。");
  const json book = read_workbook(out("links.xlsx"), true);
  ASSERT_TRUE(book.contains("hyperlinks"));
  EXPECT_EQ(book["hyperlinks"], MAX_WORKBOOK_LINKS);
}

// The limit counts the characters of the link target, the file URI ("file://" and three
// characters for each encoded byte).
TEST_F(AssetWorkbookTest, PathsTooLongForALinkKeepTheirTextAndTheTerminalSaysWhy) {
  const std::size_t room = MAX_LINK_CHARACTERS - std::string("file://").size();
  const std::vector<ExportRow> rows = {
      row_for("/" + std::string(MAX_LINK_CHARACTERS + 10, 'x'), "long", ""),
      row_for("/ctl\x01name", "ctl\x01name", ""),
      row_for("/" + std::string(room - 1, 'y'), "just fits", ""),
      row_for("/" + std::string(room, 'z'), "one over", ""),
      row_for("/" + std::string(room / 3 - 1, '#'), "encoded, fits", ""),
      row_for("/" + std::string(room / 3 + 1, '#'), "encoded, too long", ""),
  };
  std::vector<QString> lines;
  ASSERT_FALSE(run_export_task({rows, false, out("plain.xlsx")},
                               [&lines](const QString& line) { lines.push_back(line); }));
  EXPECT_EQ(lines, std::vector<QString>{
                       "リンク先が長すぎる (2079 文字超) ため、3 件のパスはリンクなしで出力しました。"});
  const json book = read_workbook(out("plain.xlsx"));
  ASSERT_EQ(book["rows"].size(), rows.size());
  const bool linked[] = {false, true, true, false, true, false};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    // openpyxl leaves a control character's escape undecoded (see the hostile names above).
    EXPECT_EQ(book["rows"][i]["values"][5], i == 1 ? "/ctl_x0001_name" : rows[i].path);
    if (linked[i]) {
      EXPECT_EQ(book["rows"][i]["link_path_hex"], hex_of(rows[i].path));
    } else {
      EXPECT_EQ(book["rows"][i]["link"], nullptr);
    }
  }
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
