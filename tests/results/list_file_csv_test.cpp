/*
 * Tests the CSV layer of list files. append_csv_field appends one field, quoting it only when it
 * holds a comma, a quote or a line break. CsvReader yields records as string_views over the
 * caller's text until End or Error. read_all drains a reader into owned strings and keeps the
 * first error together with the line that record_line() reports. A final round trip shows that
 * fields written by the writer read back unchanged.
 */
#include "results/list_file_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

using Records = std::vector<std::vector<std::string>>;

struct ReadResult {
  Records records;
  std::string error;  // empty when the whole text was read
  // Taken from record_line() when the reader fails; it stays 0 when there is no error.
  std::size_t error_line = 0;
};

// The text is taken by value so the views returned by next() stay valid until they are copied into
// records.
ReadResult read_all(std::string text) {
  ReadResult result;
  CsvReader reader(text.data(), text.size());
  std::vector<std::string_view> fields;
  for (;;) {
    const CsvReader::Status status = reader.next(fields);
    if (status == CsvReader::Status::End) break;
    if (status == CsvReader::Status::Error) {
      result.error = reader.error();
      result.error_line = reader.record_line();
      break;
    }
    result.records.emplace_back(fields.begin(), fields.end());
  }
  return result;
}

// Spaces alone never force quoting, and quotes inside a quoted field are doubled. The leading "x"
// checks that the writer appends instead of replacing.
TEST(ListFileCsv, WriterQuotesOnlyWhatMust) {
  const struct {
    std::string field;
    std::string written;
  } cases[] = {
      {"/plain/path.txt", "/plain/path.txt"},
      {"", ""},
      {" spaced ", " spaced "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"日本語,カンマ", "\"日本語,カンマ\""},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_csv_field(out, c.field);
    EXPECT_EQ(out, "x" + c.written) << c.field;
  }
}

// CR LF, LF and a lone CR each end a record. An empty line is a record with no fields, while a
// quoted "" gives one empty field.
TEST(ListFileCsv, ReaderRecordsAndLineEnds) {
  const struct {
    const char* name;
    std::string text;
    Records records;
  } cases[] = {
      {"empty text", "", {}},
      {"crlf", "a,b\r\nc\r\n", {{"a", "b"}, {"c"}}},
      {"lf", "a,b\nc\n", {{"a", "b"}, {"c"}}},
      {"cr", "a,b\rc\r", {{"a", "b"}, {"c"}}},
      {"no final line end", "a\nb", {{"a"}, {"b"}}},
      {"empty lines have no fields", "\n\r\n\ra\n", {{}, {}, {}, {"a"}}},
      {"trailing comma", "a,\n", {{"a", ""}}},
      {"quoted empty field", "\"\"\n", {{""}}},
      {"quoted comma and quotes", "\"a,\"\"b\"\"\",c\n", {{"a,\"b\"", "c"}}},
      {"quoted field across lines", "\"one\r\ntwo\nthree\rfour\",x\r\n", {{"one\r\ntwo\nthree\rfour", "x"}}},
      {"quote inside a bare field is literal", "a\"b,c\n", {{"a\"b", "c"}}},
      {"blanks stay", " a , b \n", {{" a ", " b "}}},
      {"quoted field at the end of text", "a,\"b\"", {{"a", "b"}}},
  };
  for (const auto& c : cases) {
    const ReadResult result = read_all(c.text);
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.records, c.records) << c.name;
  }
}

TEST(ListFileCsv, ReaderSyntaxFailuresNameTheirLine) {
  const struct {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"unterminated quote", "ok\n\"never closed\nmore\n", "2 行目で始まる引用符が閉じられていません。"},
      {"text after a closing quote", "a\n\"b\"c,d\n", "2 行目: 閉じた引用符の後に余分な文字があります。"},
      {"lines inside quotes count", "\"a\nb\nc\" x\n", "3 行目: 閉じた引用符の後に余分な文字があります。"},
      {"lone quote", "\"", "1 行目で始まる引用符が閉じられていません。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_all(c.text).error, c.error) << c.name;
  }
}

TEST(ListFileCsv, ReaderStopsAfterMaxFields) {
  // An unterminated quote after the counted fields is never looked at.
  std::string text = "a,b,c,\"unterminated";
  CsvReader reader(text.data(), text.size());
  std::vector<std::string_view> fields;
  // The second argument caps the fields read, so the record is complete after three fields
  // although the text goes on.
  ASSERT_EQ(reader.next(fields, 3), CsvReader::Status::Record);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b", "c"}));
}

// Joined with commas and ended by CR LF, the eight fields, including a trailing CR and a lone
// comma, must come back as one record equal to the input.
TEST(ListFileCsv, WrittenFieldsReadBackUnchanged) {
  const std::vector<std::string> fields = {
      "/a,b/\"c\"", "", " lead", "trail ", "multi\r\nline\nfield\r", "\"\"", ",", "普通"};
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text.push_back(',');
    append_csv_field(text, fields[i]);
  }
  text += "\r\n";
  const ReadResult result = read_all(text);
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0], fields);
}

}  // namespace
}  // namespace tandrel
