/*
 * Tests the path a form's values take to a settings file and back: settings_record_from_form turns
 * a FormState into a JSON record, settings_file_text renders it as exact text, write_settings_file
 * stores it, read_settings_file loads it, and apply_settings_record pours a record into a form.
 * The tests pin the file's exact layout and key order, unescaped UTF-8, replacement through a
 * rename, and refusal of malformed, oversized or special files and of links where they are
 * refused. They also check how apply_settings_record fills absent keys with defaults and when it
 * reports failure. Each form comparison starts from old_form, so any field a record touches shows
 * in the result.
 */
#include "app/settings_record.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace tandrel {
namespace {

using nlohmann::ordered_json;

// A failed open is only an EXPECT, so the test goes on and compares an empty array.
QByteArray read_bytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// An ASSERT inside a void helper returns from the helper only; the calling test carries on with
// whatever stands at the path.
void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// A form whose every value differs from the record defaults, to see what a record changes.
FormState old_form() {
  FormState form;
  for (auto& text : form.folders) text = QStringLiteral("old folder");
  for (auto& text : form.keywords) text = QStringLiteral("old kw");
  for (auto& text : form.exclusions) text = QStringLiteral("old excl");
  form.search_mode = QStringLiteral("OR");
  form.start_date = QStringLiteral("2020-01-01");
  form.end_date = QStringLiteral("2020-12-31");
  form.size_max = QStringLiteral("99");
  form.size_min = QStringLiteral("1");
  // Subfolder 0 and refine 1 are the reverse of the record defaults, sub 1 and refine 0, written
  // in the expected file text below.
  form.subfolder = 0;
  form.refine_search = 1;
  return form;
}

TEST(SettingsFile, InitialFormHasTheExactFileForm) {
  // The raw string pins the whole text: this key order, four-space indentation, arrays of 5, 6 and
  // 3 entries matching the form's slots, and no newline after the closing brace.
  const std::string expected = R"({
    "folders": [
        "",
        "",
        "",
        "",
        ""
    ],
    "kws": [
        "",
        "",
        "",
        "",
        "",
        ""
    ],
    "excl": [
        "",
        "",
        ""
    ],
    "mode": "AND",
    "start_date": "",
    "end_date": "",
    "limit": "",
    "limit_min": "",
    "sub": 1,
    "refine": 0
})";
  EXPECT_EQ(settings_file_text(settings_record_from_form(FormState{})), expected);
}

TEST(SettingsFile, JapaneseTextsAndBlanksAreWrittenAsIsAndReadBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.json"));
  FormState form;
  form.folders[0] = QStringLiteral("/Users/太郎/写真 2024");
  form.keywords[2] = QStringLiteral("  請求書 ");
  form.size_max = QStringLiteral("10");
  form.size_min = QStringLiteral("2");
  ASSERT_TRUE(write_settings_file(path, settings_record_from_form(form)));

  const QByteArray bytes = read_bytes(path);
  EXPECT_TRUE(bytes.contains("        \"/Users/太郎/写真 2024\",\n"));
  EXPECT_FALSE(bytes.contains("\\u"));
  EXPECT_TRUE(bytes.contains("    \"limit\": \"10\",\n    \"limit_min\": \"2\",\n"));
  EXPECT_TRUE(bytes.endsWith("}"));

  const auto record = read_settings_file(path);
  ASSERT_TRUE(record);
  // Loading into old_form rather than a default form proves every field, blanks included, came
  // from the file.
  FormState loaded = old_form();
  // std::nullopt means apply_settings_record reported no failure.
  EXPECT_EQ(apply_settings_record(*record, loaded), std::nullopt);
  EXPECT_EQ(loaded, form);
}

TEST(SettingsFile, WriteReplacesTheFileThroughARename) {
  // A second hard link keeps the old inode: an in-place rewrite would change it too.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("autosave_settings.json"));
  const QString other_link = dir.filePath(QStringLiteral("old.json"));
  write_bytes(path, "{\"old\": true}");
  ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other_link).constData()),
            0);

  ASSERT_TRUE(write_settings_file(path, settings_record_from_form(FormState{})));
  EXPECT_EQ(read_bytes(path).toStdString(),
            settings_file_text(settings_record_from_form(FormState{})));
  // The second link still holds the old bytes, which is only possible if the new text went into a
  // fresh inode renamed over the path.
  EXPECT_EQ(read_bytes(other_link), QByteArray("{\"old\": true}"));
  // Two names remain, the file and the link; Hidden is included so a dot-named temporary file
  // would be counted too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
      << "no temporary file is left behind";
}

// Two ways to fail: a parent folder that does not exist, and a path that is itself the folder.
TEST(SettingsFile, UnwritablePathFailsAndKeepsNothingHalfWritten) {
  QTemporaryDir dir;
  EXPECT_FALSE(write_settings_file(dir.filePath(QStringLiteral("missing/settings.json")),
                                   settings_record_from_form(FormState{})));
  EXPECT_FALSE(write_settings_file(dir.path(), settings_record_from_form(FormState{})))
      << "a folder in the way";
  // No file at all may remain, neither a partial settings file nor a temporary one.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(SettingsFile, RejectedFiles) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Each case must make read_settings_file return nothing and fill the error text. The byte-order
  // mark is refused although the rest parses; the large case is 17 << 20 = 17,825,792 bytes of
  // 'a'; the object case nests the outer object plus 99 more, 100 levels in all.
  const Case cases[] = {
      {"byte-order mark", QByteArray("\xEF\xBB\xBF{\"folders\": [], \"kws\": []}")},
      {"not JSON", QByteArray("{\"folders\": [")},
      {"empty", QByteArray()},
      {"not UTF-8", QByteArray("{\"folders\": [\"\xFF\xFE\"], \"kws\": []}")},
      {"Latin-1 text", QByteArray("{\"folders\": [\"caf\xE9\"], \"kws\": []}")},
      {"nested 200,000 deep", QByteArray("{\"folders\": ") + QByteArray(200000, '[') +
                                  QByteArray(200000, ']') + QByteArray(", \"kws\": [\"x\"]}")},
      {"objects nested 100 deep",
       QByteArray("{\"folders\": [], \"kws\": [], \"x\": ") +
           QByteArray("{\"a\": ").repeated(99) + QByteArray("1") + QByteArray(99, '}') +
           QByteArray("}")},
      {"larger than any settings record",
       QByteArray("{\"folders\": [\"") + QByteArray(17 << 20, 'a') +
           QByteArray("\"], \"kws\": []}")},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".json"));
    write_bytes(path, c.bytes);
    std::string error;
    EXPECT_FALSE(read_settings_file(path, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // An absent file, read without an error pointer, also gives no record.
  EXPECT_FALSE(read_settings_file(dir.filePath(QStringLiteral("absent.json"))));
}

// What stands at a settings file's name need not be a file: a named pipe would hang the start
// for ever (the autosave file is read at every start), a folder or a huge sparse file is no
// record. A link is followed only where the user chose the file.
TEST(SettingsFile, SpecialFilesAndLinksAtTheName) {
  QTemporaryDir dir;
  const QString good = dir.filePath(QStringLiteral("good.json"));
  write_bytes(good, "{\"folders\": [\"/tmp\"], \"kws\": [\"a\"]}");
  const QString pipe = dir.filePath(QStringLiteral("pipe.json"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString link = dir.filePath(QStringLiteral("link.json"));
  ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(link).constData()), 0);
  const QString sparse = dir.filePath(QStringLiteral("sparse.json"));
  write_bytes(sparse, "{}");
  // Truncating the two-byte file to 1 << 30 bytes makes a one-gigabyte file without writing its
  // data; the test expects it refused.
  ASSERT_EQ(::truncate(QFile::encodeName(sparse).constData(), off_t{1} << 30), 0);
  const struct {
    const char* name;
    QString path;
    FinalLink link;
    bool read;
  } cases[] = {
      {"a regular file", good, FinalLink::Refuse, true},
      {"a named pipe", pipe, FinalLink::Follow, false},
      {"a folder", dir.path(), FinalLink::Follow, false},
      {"a sparse gigabyte", sparse, FinalLink::Follow, false},
      {"a link the user chose", link, FinalLink::Follow, true},
      {"a link at the program's own name", link, FinalLink::Refuse, false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto record = read_settings_file(c.path, &error, c.link);
    EXPECT_EQ(record.has_value(), c.read) << c.name << ": " << error;
    // A refusal must also say why.
    if (!c.read) EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(SettingsFile, AnyValidLayoutIsAccepted) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("compact.json"));
  // Brackets inside texts are no nesting.
  write_bytes(path, "{\"kws\":[\"a\"],\"folders\":[\"/tmp\"],\"extra\":{\"x\":1},\"t\":\"" +
                        QByteArray(1000, '[') + "\\\"{{\"}\n");
  const auto record = read_settings_file(path);
  ASSERT_TRUE(record);
  FormState form = old_form();
  EXPECT_EQ(apply_settings_record(*record, form), std::nullopt);
  EXPECT_EQ(form.folders[0], QStringLiteral("/tmp"));
  EXPECT_EQ(form.keywords[0], QStringLiteral("a"));
}

// fails says whether apply_settings_record must report a failure; expected_change turns old_form
// into the form expected afterwards.
struct ApplyCase {
  const char* name;
  const char* record;
  bool fails;
  std::function<void(FormState&)> expected_change;  // applied to old_form()
};

TEST(ApplySettings, PartialFailureAndDefaults) {
  // Sets every field after folders and kws to the defaults seen in the initial file text: blank
  // exclusions and dates, mode "AND", blank limits, sub 1, refine 0.
  auto all_defaults_after_kws = [](FormState& f) {
    for (auto& t : f.exclusions) t.clear();
    f.search_mode = QStringLiteral("AND");
    f.start_date.clear();
    f.end_date.clear();
    f.size_max.clear();
    f.size_min.clear();
    f.subfolder = 1;
    f.refine_search = 0;
  };
  // The cases show the order: a missing or mistyped folders clears the first folder and fails,
  // leaving everything else as it was; a missing kws after folders are applied clears the first
  // keyword and fails; once both arrays are read, absent or mistyped keys take defaults without
  // failing.
  const ApplyCase cases[] = {
      {"record without folders empties the first folder only", R"({"kws": ["k"]})", true,
       [](FormState& f) { f.folders[0].clear(); }},
      {"record that is not an object", R"([1, 2])", true,
       [](FormState& f) { f.folders[0].clear(); }},
      {"record without kws keeps folders and empties the first keyword",
       R"({"folders": ["a", "b"]})", true,
       [](FormState& f) {
         // An array is applied whole: slots past its end become empty strings.
         f.folders = {"a", "b", "", "", ""};
         f.keywords[0].clear();
       }},
      {"short arrays empty the rest, absent keys take defaults",
       R"({"folders": ["a", "b"], "kws": []})", false,
       [&](FormState& f) {
         f.folders = {"a", "b", "", "", ""};
         for (auto& t : f.keywords) t.clear();
         all_defaults_after_kws(f);
       }},
      {"a seventh keyword is ignored",
       R"({"folders": [], "kws": ["1", "2", "3", "4", "5", "6", "7"]})", false,
       [&](FormState& f) {
         // An empty brace list value-initialises the array, leaving every folder blank.
         f.folders = {};
         // Only six keyword slots exist, so "7" is dropped without failing.
         f.keywords = {"1", "2", "3", "4", "5", "6"};
         all_defaults_after_kws(f);
       }},
      {"every key given",
       R"({"folders": ["f"], "kws": ["k"], "excl": ["x", "y", "z"], "mode": "OR",
           "start_date": "2024-01-01", "end_date": "2024-02-01", "limit": "10",
           "limit_min": "2", "sub": 0, "refine": 1, "unknown": "ignored"})",
       false,
       [](FormState& f) {
         f.folders = {"f", "", "", "", ""};
         f.keywords = {"k", "", "", "", "", ""};
         f.exclusions = {"x", "y", "z"};
         f.search_mode = "OR";
         f.start_date = "2024-01-01";
         f.end_date = "2024-02-01";
         f.size_max = "10";
         f.size_min = "2";
         f.subfolder = 0;
         f.refine_search = 1;
       }},
      // Wrong JSON types count as absent keys.
      {"folders as a text fails like a missing key", R"({"folders": "abc", "kws": []})", true,
       [](FormState& f) { f.folders[0].clear(); }},
      {"kws as an object fails like a missing key", R"({"folders": [], "kws": {"a": 1}})", true,
       [](FormState& f) {
         f.folders = {};
         f.keywords[0].clear();
       }},
      {"wrong types elsewhere take the defaults",
       R"({"folders": [1, "b", null], "kws": [["x"], "k"], "excl": "x", "mode": "XOR",
           "start_date": 20240101, "limit": 10, "limit_min": null, "sub": "0",
           "refine": true})",
       false,
       [&](FormState& f) {
         // Elements that are not texts become empty strings in their own slot, while the text
         // elements beside them are kept.
         f.folders = {"", "b", "", "", ""};
         f.keywords = {"", "k", "", "", "", ""};
         all_defaults_after_kws(f);
       }},
      {"non-zero integers switch a check box on",
       R"({"folders": [], "kws": [], "sub": 7, "refine": -1})", false,
       [&](FormState& f) {
         f.folders = {};
         f.keywords = {};
         all_defaults_after_kws(f);
         // Any non-zero integer counts as on: sub 7 gives 1, which is also the default, and refine
         // -1 gives 1.
         f.refine_search = 1;
       }},
      {"a fractional number is not an integer",
       R"({"folders": [], "kws": [], "sub": 0.0, "refine": 1.5})", false,
       [&](FormState& f) {
         f.folders = {};
         f.keywords = {};
         // Neither 0.0 nor 1.5 is an integer, so both keys take the defaults sub 1 and refine 0;
         // even 0.0 does not switch the subfolder box off.
         all_defaults_after_kws(f);
       }},
  };
  for (const ApplyCase& c : cases) {
    FormState form = old_form();
    FormState expected = old_form();
    c.expected_change(expected);
    // The record is parsed straight from the text, so these cases test apply_settings_record
    // without any file reading.
    const auto failure = apply_settings_record(ordered_json::parse(c.record), form);
    EXPECT_EQ(failure.has_value(), c.fails) << c.name;
    EXPECT_EQ(form, expected) << c.name;
  }
}

}  // namespace
}  // namespace tandrel
