#include "app/settings_record.h"

#include "core/atomic_file.h"
#include "platform/regular_file_read.h"

#include <fcntl.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QStringDecoder>

namespace tandrel {
namespace {

using nlohmann::ordered_json;

// A record is two levels deep; anything much deeper is not a settings file. The JSON library
// parses deep nesting, but copying or destroying such a document recurses once per level and
// overflows the stack (200,000 levels in 400 KB), so the depth is checked before parsing.
constexpr int MAX_NESTING = 64;
// A record of a few paths and words; a larger file is not one of ours.
constexpr qint64 MAX_SETTINGS_BYTES = qint64{16} << 20;

// Whether the brackets of `bytes` (outside strings) nest deeper than `limit`. Malformed JSON is
// left to the parser.
bool nests_deeper_than(const QByteArray& bytes, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : bytes) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

template <std::size_t N>
ordered_json text_array(const std::array<QString, N>& texts) {
  ordered_json array = ordered_json::array();
  for (const QString& text : texts) array.push_back(text.toStdString());
  return array;
}

// The value of `key` when it is present and of the wanted kind, otherwise none: a value of the
// wrong type is treated as an absent key.
const ordered_json* find_value(const ordered_json& record, const char* key,
                               bool (ordered_json::*is_kind)() const noexcept) {
  const auto it = record.find(key);
  if (it == record.end() || !((*it).*is_kind)()) return nullptr;
  return &*it;
}

template <std::size_t N>
void fill_entries(std::array<QString, N>& entries, const ordered_json* array) {
  for (std::size_t i = 0; i < N; ++i) {
    entries[i].clear();
    if (array && i < array->size() && (*array)[i].is_string())
      entries[i] = QString::fromStdString((*array)[i].get<std::string>());
  }
}

// Required arrays: on failure the first entry is left empty and nothing after it changes.
template <std::size_t N>
std::optional<std::string> fill_required_entries(std::array<QString, N>& entries,
                                                 const ordered_json& record, const char* key) {
  if (!record.is_object()) {
    entries[0].clear();
    return std::string("the settings record is not a JSON object");
  }
  const ordered_json* array = find_value(record, key, &ordered_json::is_array);
  if (!array) {
    entries[0].clear();
    return std::string("key '") + key + "' is missing or not an array";
  }
  fill_entries(entries, array);
  return std::nullopt;
}

QString text_or_empty(const ordered_json& record, const char* key) {
  const ordered_json* value = find_value(record, key, &ordered_json::is_string);
  return value ? QString::fromStdString(value->get<std::string>()) : QString();
}

int flag_or(const ordered_json& record, const char* key, int fallback) {
  const ordered_json* value = find_value(record, key, &ordered_json::is_number_integer);
  if (!value) return fallback;
  return value->get<long long>() != 0 ? 1 : 0;
}

}  // namespace

ordered_json settings_record_from_form(const FormState& form) {
  ordered_json record = ordered_json::object();
  record["folders"] = text_array(form.folders);
  record["kws"] = text_array(form.keywords);
  record["excl"] = text_array(form.exclusions);
  record["mode"] = form.search_mode.toStdString();
  record["start_date"] = form.start_date.toStdString();
  record["end_date"] = form.end_date.toStdString();
  record["limit"] = form.size_max.toStdString();
  record["limit_min"] = form.size_min.toStdString();
  record["sub"] = form.subfolder;
  record["refine"] = form.refine_search;
  return record;
}

std::string settings_file_text(const ordered_json& record) {
  return record.dump(4, ' ', false, ordered_json::error_handler_t::replace);
}

bool write_settings_file(const QString& path, const ordered_json& record) {
  return write_file_atomically(QFile::encodeName(path).toStdString(),
                               QByteArray::fromStdString(settings_file_text(record)));
}

std::optional<ordered_json> read_settings_file(const QString& path, std::string* error, FinalLink final_link) {
  auto fail = [error](std::string why) -> std::optional<ordered_json> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // Never blocks on a named pipe put at the name, and takes only what the file holds: a record is
  // a few hundred bytes, the limit is only the most that is ever read.
  RegularFileRead read = read_regular_file(AT_FDCWD, QFile::encodeName(path).toStdString(),
                                           std::size_t(MAX_SETTINGS_BYTES), final_link);
  switch (read.status) {
    case RegularFileRead::Status::Read:
      break;
    case RegularFileRead::Status::NotRegular:
      return fail("the settings record is not a regular file");
    case RegularFileRead::Status::TooLarge:
      return fail("the file is too large for a settings record");
    case RegularFileRead::Status::OpenFailed:
    case RegularFileRead::Status::ReadFailed:
      return fail(std::strerror(read.error));
  }
  const QByteArray bytes = QByteArray::fromStdString(read.bytes);
  // nlohmann skips a byte-order mark on its own; a settings file must not have one.
  if (bytes.startsWith("\xEF\xBB\xBF")) return fail("the file starts with a byte-order mark");
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8.decode(bytes));
  if (utf8.hasError()) return fail("the file is not UTF-8");
  if (nests_deeper_than(bytes, MAX_NESTING)) return fail("the file nests too deeply");
  ordered_json record = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (record.is_discarded()) return fail("the file is not valid JSON");
  return record;
}

std::optional<std::string> apply_settings_record(const ordered_json& record, FormState& form) {
  if (auto failure = fill_required_entries(form.folders, record, "folders")) return failure;
  if (auto failure = fill_required_entries(form.keywords, record, "kws")) return failure;
  fill_entries(form.exclusions, find_value(record, "excl", &ordered_json::is_array));

  const QString mode = text_or_empty(record, "mode");
  form.search_mode = mode == QLatin1String("OR") ? mode : QStringLiteral("AND");
  form.start_date = text_or_empty(record, "start_date");
  form.end_date = text_or_empty(record, "end_date");
  form.refine_search = flag_or(record, "refine", 0);
  form.size_max = text_or_empty(record, "limit");
  form.size_min = text_or_empty(record, "limit_min");
  form.subfolder = flag_or(record, "sub", 1);
  return std::nullopt;
}

}  // namespace tandrel
