#include "results/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <string_view>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "core/atomic_file.h"
#include "platform/read_buffer.h"
#include "results/list_file_csv.h"
#include "results/path_position_index.h"
#include "search/utf8_scan.h"

namespace tandrel {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr std::string_view NO_DATE = "N/A";
constexpr std::string_view NO_SIZE = "0.00";
constexpr std::size_t RESERVED_RECORDS_LIMIT = std::size_t{1} << 21;
// How much of a file is read before its bytes are checked.
constexpr std::size_t HEAD_CHECK_BYTES = std::size_t{64} << 10;

// A path as the user reads it: bytes that are not UTF-8 show as replacement characters.
std::string display_path(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
}

bool is_clean_text(std::string_view text) {
  const Utf8Scan scan = scan_utf8(text.data(), text.size());
  return scan.valid == text.size() && std::memchr(text.data(), '\0', text.size()) == nullptr;
}

// 1-based line of byte `offset`; LF, CR LF and a lone CR each end a line.
std::size_t line_of(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// Length of the white-space character that starts at `pos` (0 when there is none): the ASCII
// blanks and line breaks and the Unicode spaces, the ideographic space U+3000 among them.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char c = byte(pos);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (left >= 2 && c == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;
  if (left < 3) return 0;
  const unsigned char b1 = byte(pos + 1), b2 = byte(pos + 2);
  if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
  if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = white_space_at(text, 0);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // A white-space character is at most three bytes long; try each start.
    std::size_t length = 0;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      if (white_space_at(text, text.size() - back) == back) {
        length = back;
        break;
      }
    }
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

// The first bytes of a file that is still being read, which the whole file would be refused
// for when they are not UTF-8 text (a character cut at their end aside) or hold a NUL byte.
// Returns how many of them show the refusal to the parser (0 when none is due): all of
// them for bad UTF-8, only the whole characters for a NUL byte.
std::size_t refused_head_bytes(std::string_view head) {
  const std::size_t mark = head.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  const std::string_view body = head.substr(mark);
  const Utf8Scan scan = scan_utf8(body.data(), body.size());
  constexpr std::size_t LONGEST_CUT_CHARACTER = 3;
  if (scan.valid + LONGEST_CUT_CHARACTER < body.size()) return head.size();
  if (std::memchr(body.data(), '\0', scan.valid) != nullptr) return mark + scan.valid;
  return 0;
}

LoadedList refused(std::string why) {
  LoadedList list;
  list.error = std::move(why);
  return list;
}

std::string errno_text(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "ファイルが見つかりません";
    case EACCES:
    case EPERM:
      return "ファイルを読む許可がありません";
    case EISDIR:
      return "フォルダはリストファイルとして読み込めません";
    case ENOMEM:
      return "メモリが足りません";
    default:
      return "ファイルを読めません（エラー番号 " + std::to_string(error) + "）";
  }
}

}  // namespace

// Collects the records of a list while it is read, into the buffer the file was read into: each
// kept record's path and fields are moved down to the end of the records kept before it. A
// record never grows on the way (its path and at most three fields, with the commas between
// them, are no longer than the record's text in the file), so the compacted records never reach
// text that is still to be read.
static_assert(LIST_FILE_BYTE_LIMIT < (std::size_t{1} << 31), "positions are 31-bit");

class ListLoader {
 public:
  static LoadedList parse(std::unique_ptr<ReadBuffer> buffer, std::size_t size);
};

LoadedList ListLoader::parse(std::unique_ptr<ReadBuffer> buffer, std::size_t size) {
  char* const data = buffer->data();
  const std::string_view text(data, size);
  const std::size_t start = text.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
  const std::string_view body(text.data() + start, text.size() - start);
  const Utf8Scan scan = scan_utf8(body.data(), body.size());
  if (scan.valid != body.size()) {
    return refused(std::to_string(line_of(body, scan.valid)) +
                   " 行目が UTF-8 のテキストではありません。リストファイルは UTF-8 で保存してください。");
  }
  if (const void* nul = std::memchr(body.data(), '\0', body.size())) {
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(nul) - body.data());
    return refused(std::to_string(line_of(body, offset)) +
                   " 行目に NUL 文字があります。テキストのリストファイルではありません。");
  }

  // Room for one record per line up front, so that the positions are never copied while
  // growing; the pages are only touched as records arrive. A record takes two bytes at least.
  std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
  if (lines == 0) lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\r'));
  lines = std::min(lines + 1, body.size() / 2 + 1);
  LoadedList list;
  list.starts_.clear();
  try {
    list.starts_.reserve(lines + 1);
    list.path_sizes_.reserve(lines);
  } catch (const std::bad_alloc&) {
    // A system that does not overcommit: the vectors grow as they must.
  }
  // The table is filled in at once, so it starts small enough for a file of line breaks only.
  const std::size_t expected = std::min(lines, RESERVED_RECORDS_LIMIT);
  struct Paths {
    const LoadedList& list;
    std::string_view operator[](std::size_t index) const { return list.path(index); }
  };
  list.buffer_ = std::move(buffer);
  const Paths paths{list};
  {
    PathPositionIndex<Paths> seen(paths, expected);
    CsvReader reader(data + start, size - start);
    std::vector<std::string_view> fields;
    std::size_t kept = 0;  // end of the compacted records
    const auto keep = [&](std::string_view part) {
      std::memmove(data + kept, part.data(), part.size());
      kept += part.size();
    };
    for (;;) {
      const CsvReader::Status status = reader.next(fields, 4, true);
      if (status == CsvReader::Status::End) break;
      if (status == CsvReader::Status::Error) return refused(reader.error());
      if (fields.empty()) continue;
      if (fields.size() == 2 || fields.size() == 3) {
        return refused(std::to_string(reader.record_line()) + " 行目のレコードは " +
                       std::to_string(fields.size()) +
                       " 列です。リストファイルのレコードは 1 列か 4 列以上でなければなりません。");
      }
      const bool bare = fields.size() == 1;
      const std::string_view path = bare ? trim_white_space(fields[0]) : fields[0];
      if (path.empty()) continue;
      const std::size_t record_start = kept;
      keep(path);
      list.starts_.push_back(static_cast<std::uint32_t>(record_start));
      list.path_sizes_.push_back(static_cast<std::uint32_t>(path.size()) |
                                 (bare ? LoadedList::BARE : 0));
      if (!seen.add(list.size() - 1)) {
        list.starts_.pop_back();
        list.path_sizes_.pop_back();
        kept = record_start;
        continue;
      }
      if (!bare) {
        for (std::size_t i = 1; i <= 3; ++i) {
          data[kept++] = ',';
          keep(fields[i]);
        }
      }
    }
    list.starts_.push_back(static_cast<std::uint32_t>(kept));
    list.buffer_->shrink_to(kept);
  }
  return list;
}

LoadedList::LoadedList() : starts_{0} {}
LoadedList::~LoadedList() = default;
LoadedList::LoadedList(LoadedList&&) noexcept = default;
LoadedList& LoadedList::operator=(LoadedList&&) noexcept = default;

std::string_view LoadedList::path(std::size_t index) const {
  return {buffer_->data() + starts_[index], path_sizes_[index] & ~BARE};
}

void LoadedList::append_info(std::size_t index, std::string& out) const {
  const std::string_view path_text = path(index);
  if ((path_sizes_[index] & BARE) != 0) {
    out.append(NO_DATE).append(",").append(NO_DATE).append(",").append(NO_SIZE);
  } else {
    const char* fields = path_text.data() + path_text.size() + 1;
    out.append(fields, buffer_->data() + starts_[index + 1] - fields);
  }
  out.append(",").append(path_text);
}

std::string LoadedList::info(std::size_t index) const {
  std::string out;
  append_info(index, out);
  return out;
}

std::vector<std::string> LoadedList::paths() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) out.emplace_back(path(i));
  return out;
}

std::vector<std::string> LoadedList::infos() const {
  std::vector<std::string> out;
  out.reserve(size());
  constexpr std::size_t BARE_FIELDS = NO_DATE.size() * 2 + NO_SIZE.size() + 2;
  for (std::size_t i = 0; i < size(); ++i) {
    // Sized once: growing a string append by append would copy it two or three times.
    std::string& info = out.emplace_back();
    const std::size_t path_size = path_sizes_[i] & ~BARE;
    const std::size_t fields = (path_sizes_[i] & BARE) != 0
                                   ? BARE_FIELDS
                                   : starts_[i + 1] - starts_[i] - path_size - 1;
    info.reserve(fields + 1 + path_size);
    append_info(i, info);
  }
  return out;
}

LoadedList::Strings LoadedList::strings() const {
  constexpr std::size_t SECOND_THREAD_FROM = 100'000;
  Strings out;
  if (size() < SECOND_THREAD_FROM) {
    out.paths = paths();
    out.infos = infos();
    return out;
  }
  // The list is only read by both threads; get() hands on an exception of the second one.
  std::future<std::vector<std::string>> infos_made =
      std::async(std::launch::async, [this] { return infos(); });
  out.paths = paths();
  out.infos = infos_made.get();
  return out;
}

std::size_t list_file_byte_limit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return LIST_FILE_BYTE_LIMIT;
  const auto memory = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
  return std::min(LIST_FILE_BYTE_LIMIT, memory / 2 / LIST_FILE_MEMORY_FACTOR);
}

LoadedList parse_list_text(std::string_view text) {
  auto buffer = std::make_unique<ReadBuffer>();
  if (!buffer->reserve(std::max<std::size_t>(text.size(), 1))) return refused(errno_text(ENOMEM));
  if (!text.empty()) std::memcpy(buffer->data(), text.data(), text.size());
  return ListLoader::parse(std::move(buffer), text.size());
}

LoadedList read_list_file(const std::string& path) { return read_list_file(path, list_file_byte_limit(), 0); }

LoadedList read_list_file(const std::string& path, std::size_t limit, std::size_t first_room) {
  // Non-blocking, so that a named pipe chosen by mistake cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(errno_text(errno) + ":\n" + display_path(path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat status {};
  if (::fstat(fd, &status) != 0) return refused(errno_text(errno) + ":\n" + display_path(path));
  if (S_ISDIR(status.st_mode)) return refused(errno_text(EISDIR) + ":\n" + display_path(path));
  if (!S_ISREG(status.st_mode)) {
    return refused("通常のファイルではないため読み込めません:\n" + display_path(path));
  }
  const auto too_large = [&] {
    return refused("ファイルが大きすぎます（上限 " + std::to_string(limit >> 20) + " MB）:\n" +
                   display_path(path));
  };
  if (static_cast<std::size_t>(status.st_size) > limit) return too_large();

  auto buffer = std::make_unique<ReadBuffer>();
  // One byte more than the size, so that a file still growing is noticed at the limit.
  const std::size_t first_capacity = first_room > 0 ? first_room : static_cast<std::size_t>(status.st_size) + 1;
  if (!buffer->reserve(std::min(first_capacity, limit + 1))) {
    return refused(errno_text(ENOMEM) + ":\n" + display_path(path));
  }
  std::size_t filled = 0;
  bool head_checked = false;
  for (;;) {
    if (!head_checked && filled >= HEAD_CHECK_BYTES) {
      // A picture or an archive chosen by mistake is refused from its first bytes, before a
      // gigabyte of it is read.
      head_checked = true;
      const std::size_t shown = refused_head_bytes(std::string_view(buffer->data(), filled));
      if (shown > 0) return ListLoader::parse(std::move(buffer), shown);
    }
    if (filled == buffer->capacity()) {
      if (buffer->capacity() > limit) return too_large();
      if (!buffer->reserve(std::min(buffer->capacity() * 2, limit + 1))) {
        return refused(errno_text(ENOMEM) + ":\n" + display_path(path));
      }
    }
    const std::size_t room = buffer->capacity() - filled;
    const ssize_t got = ::read(fd, buffer->data() + filled,
                               head_checked ? room : std::min(room, HEAD_CHECK_BYTES - filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return refused(errno_text(errno) + ":\n" + display_path(path));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return too_large();
  try {
    return ListLoader::parse(std::move(buffer), filled);
  } catch (const std::bad_alloc&) {
    return refused(errno_text(ENOMEM) + ":\n" + display_path(path));
  }
}

ListText make_list_text(const std::vector<std::string>& targets,
                        const std::vector<std::string>& matched_files,
                        const std::vector<std::string>& info_files) {
  ListText result;
  const auto fail = [&result](std::string why) {
    result.bytes.clear();
    result.records = 0;
    result.error = std::move(why);
    return std::move(result);
  };

  PathPositionIndex<std::vector<std::string>> first_position(matched_files, matched_files.size());
  for (std::size_t i = 0; i < matched_files.size(); ++i) first_position.add(i);

  std::size_t estimate = BYTE_ORDER_MARK.size();
  for (const std::string& target : targets) estimate += target.size() + 48;
  result.bytes.reserve(estimate);
  result.bytes.append(BYTE_ORDER_MARK);

  std::string record;
  std::vector<std::string_view> fields;
  for (const std::string& target : targets) {
    if (!is_clean_text(target)) {
      return fail("UTF-8 で表せないパスはリストファイルに書けません:\n" + display_path(target));
    }
    std::string_view ctime = NO_DATE, mtime = NO_DATE, size = NO_SIZE;
    const std::optional<std::size_t> position = first_position.find(target);
    if (position && *position < info_files.size()) {
      // Only the first three fields count: the path part after them may be anything.
      record.assign(info_files[*position]);
      CsvReader reader(record.data(), record.size());
      if (reader.next(fields, 3) == CsvReader::Status::Record && !fields.empty()) {
        if (fields.size() < 3) {
          return fail("情報レコードを日時とサイズに分けられません:\n" + display_path(target));
        }
        if (!is_clean_text(fields[0]) || !is_clean_text(fields[1]) || !is_clean_text(fields[2])) {
          return fail("情報レコードに UTF-8 で表せない文字があります:\n" + display_path(target));
        }
        ctime = fields[0];
        mtime = fields[1];
        size = fields[2];
      }
    }
    append_csv_field(result.bytes, target);
    result.bytes.push_back(',');
    append_csv_field(result.bytes, ctime);
    result.bytes.push_back(',');
    append_csv_field(result.bytes, mtime);
    result.bytes.push_back(',');
    append_csv_field(result.bytes, size);
    result.bytes.append("\r\n");
    ++result.records;
  }
  return result;
}

SaveOutcome save_list_file(const std::string& path, const std::vector<std::string>& targets,
                           const std::vector<std::string>& matched_files,
                           const std::vector<std::string>& info_files) {
  SaveOutcome outcome;
  ListText text;
  try {
    text = make_list_text(targets, matched_files, info_files);
  } catch (const std::bad_alloc&) {
    outcome.error = "メモリが足りません";
    return outcome;
  }
  if (text.error) {
    outcome.error = std::move(text.error);
    return outcome;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    outcome.error = "フォルダには保存できません:\n" + display_path(path);
    return outcome;
  }
  // The text is handed over without a copy: a million records make about 100 MB.
  QString error;
  const QByteArray bytes =
      QByteArray::fromRawData(text.bytes.data(), static_cast<qsizetype>(text.bytes.size()));
  if (!write_file_atomically(path, bytes, &error)) {
    outcome.error = error.toStdString();
    return outcome;
  }
  outcome.records = text.records;
  return outcome;
}

}  // namespace tandrel
