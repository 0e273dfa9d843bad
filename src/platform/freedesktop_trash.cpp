#include "platform/freedesktop_trash.h"

#include "platform/no_replace.h"
#include "platform/regular_file_read.h"

#include <QByteArray>
#include <QDateTime>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

// Japanese texts for the terminal line "移動失敗 ({name}): {reason}".
QString errno_reason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return QStringLiteral("ファイルが見つかりません");
    case EACCES:
    case EPERM: return QStringLiteral("アクセス権がありません");
    case EROFS: return QStringLiteral("読み取り専用の場所にあります");
    case EXDEV: return QStringLiteral("ゴミ箱と別のドライブにあるため移動できません");
    case EBUSY: return QStringLiteral("使用中のため移動できません");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("ディスクの空きがありません");
    case ENAMETOOLONG: return QStringLiteral("名前またはパスが長すぎます");
    case EINVAL: return QStringLiteral("この項目はゴミ箱へ移動できません");
    default:
      return QStringLiteral("エラー %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

bool fail(QString* reason, const QString& text) {
  if (reason) *reason = text;
  return false;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A folder that exists after the call, created with `mode` when missing. `follow` accepts a
// symbolic link to a folder (the user's own data folder); trash folders on a shared volume must
// be real folders owned by this user.
bool ensure_folder(const std::string& path, mode_t mode, bool follow, QString* reason) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return fail(reason, errno_reason(errno));
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
    return fail(reason, errno_reason(errno));
  if (!S_ISDIR(st.st_mode) || (!follow && st.st_uid != ::getuid()))
    return fail(reason, QStringLiteral("ゴミ箱のフォルダを使えません"));
  return true;
}

bool ensure_folder_tree(const std::string& path, mode_t mode, QString* reason) {
  if (path.empty() || path == "/") return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    return fail(reason, QStringLiteral("ゴミ箱のフォルダを使えません"));
  }
  if (!ensure_folder_tree(parent_of(path), mode, reason)) return false;
  return ensure_folder(path, mode, true, reason);
}

bool ensure_trash_subfolders(const std::string& root, bool follow, QString* reason) {
  return ensure_folder(join(root, "files"), 0700, follow, reason) &&
         ensure_folder(join(root, "info"), 0700, follow, reason);
}

std::string data_home() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string base = home && home[0] == '/' ? home : "";
  if (base.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) base = entry->pw_dir;
  }
  return base.empty() ? std::string() : base + "/.local/share";
}

// The item as it will be trashed: its own path (trailing slashes dropped, never resolved), its
// base name, the absolute path of its original place (the parent resolved, the name kept) and
// the device of the folder that holds it.
struct Item {
  std::string path;
  std::string name;
  std::string original;
  dev_t device = 0;
};

std::optional<Item> examine(const std::string& path, QString* reason) {
  Item item;
  item.path = path;
  while (item.path.size() > 1 && item.path.back() == '/') item.path.pop_back();
  const auto slash = item.path.rfind('/');
  item.name = slash == std::string::npos ? item.path : item.path.substr(slash + 1);
  if (item.name.empty() || item.name == "." || item.name == "..") {
    fail(reason, QStringLiteral("この項目はゴミ箱へ移動できません"));
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(item.path.c_str(), &st) != 0) {
    fail(reason, errno_reason(errno));
    return std::nullopt;
  }
  char resolved[PATH_MAX];
  if (!::realpath(parent_of(item.path).c_str(), resolved)) {
    fail(reason, errno_reason(errno));
    return std::nullopt;
  }
  item.original = join(resolved, item.name);
  struct stat parent {};
  if (::stat(resolved, &parent) != 0) {
    fail(reason, errno_reason(errno));
    return std::nullopt;
  }
  item.device = parent.st_dev;
  return item;
}

// The highest folder above `folder` (an absolute, resolved path) on the same device.
std::string mount_top(const std::string& folder, dev_t device) {
  std::string current = folder;
  while (current != "/") {
    const std::string parent = parent_of(current);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    current = parent;
  }
  return current;
}

// The longest name a trash folder takes: its info file adds ".trashinfo" to it, and both must
// fit the file system's name limit.
constexpr std::size_t NAME_LIMIT = 255;
constexpr std::size_t INFO_SUFFIX_LENGTH = sizeof(".trashinfo") - 1;
constexpr std::size_t LONGEST_TRASH_NAME = NAME_LIMIT - INFO_SUFFIX_LENGTH;
// An extension longer than this is cut with the rest of the name instead of kept whole.
constexpr std::size_t LONGEST_KEPT_EXTENSION = 32;

// `bytes` cut to at most `limit` bytes without splitting a UTF-8 sequence (bytes that are not
// UTF-8 are cut anywhere).
std::string cut_at_character(const std::string& bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes;
  std::size_t end = limit;
  // Back over continuation bytes to the lead byte of the sequence that the cut would split.
  std::size_t back = end;
  while (back > 0 && back + 4 > end && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80) {
    --back;
  }
  if (back < end && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0xC0) end = back;
  return bytes.substr(0, end);
}

// "name", then "stem_2.ext", "stem_3.ext"... A leading dot is part of the stem. A name too long
// for the trash keeps its extension and as much of its stem as fits; the info file still holds
// the whole original path, so a restore gives the item its own name back.
std::string candidate_name(const std::string& name, int attempt) {
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  std::string extension = has_extension ? name.substr(dot) : std::string();
  const std::string number = attempt == 1 ? std::string() : "_" + std::to_string(attempt);
  if (stem.size() + number.size() + extension.size() <= LONGEST_TRASH_NAME) {
    return stem + number + extension;
  }
  if (extension.size() > LONGEST_KEPT_EXTENSION) {
    stem = name;
    extension.clear();
  }
  return cut_at_character(stem, LONGEST_TRASH_NAME - number.size() - extension.size()) + number +
         extension;
}

QByteArray info_text(const Item& item, const TrashFolder& trash) {
  std::string location = item.original;
  if (!trash.topdir.empty()) {
    const std::string prefix = trash.topdir == "/" ? "/" : trash.topdir + "/";
    if (location.compare(0, prefix.size(), prefix) == 0) location = location.substr(prefix.size());
  }
  // The Path value is the file system's bytes, URL-escaped; "/" stays as it is.
  return QByteArray("[Trash Info]\nPath=") +
         QByteArray::fromStdString(location).toPercentEncoding("/") + "\nDeletionDate=" +
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() +
         "\n";
}

bool write_all(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

enum class Move { Done, NameTaken, Failed };

Move rename_into_trash(const std::string& from, const std::string& to, int* error) {
  *error = rename_no_replace_errno(from, to);
  if (*error == 0) return Move::Done;
  return *error == EEXIST ? Move::NameTaken : Move::Failed;
}

bool move_item(const Item& item, const TrashFolder& trash, QString* reason, TrashedItem* where) {
  if (!ensure_trash_subfolders(trash.root, trash.topdir.empty(), reason)) return false;
  const QByteArray info = info_text(item, trash);
  constexpr int MAX_ATTEMPTS = 10000;
  for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
    const std::string name = candidate_name(item.name, attempt);
    const std::string info_path = join(join(trash.root, "info"), name + ".trashinfo");
    // The info file comes first and is created exclusively: it reserves the name.
    const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(reason, errno_reason(errno));
    }
    const bool written = write_all(fd, info);
    const int write_error = errno;
    if (::close(fd) != 0 || !written) {
      ::unlink(info_path.c_str());
      return fail(reason, errno_reason(written ? errno : write_error));
    }
    int error = 0;
    const std::string place = join(join(trash.root, "files"), name);
    switch (rename_into_trash(item.path, place, &error)) {
      case Move::Done:
        if (where) *where = TrashedItem{place, info_path};
        return true;
      case Move::NameTaken: ::unlink(info_path.c_str()); continue;
      case Move::Failed: ::unlink(info_path.c_str()); return fail(reason, errno_reason(error));
    }
  }
  return fail(reason, QStringLiteral("ゴミ箱に同じ名前が多すぎます"));
}

}  // namespace

std::optional<TrashFolder> volume_trash_folder(const std::string& topdir, QString* reason) {
  const std::string uid = std::to_string(::getuid());
  const std::string shared = join(topdir, ".Trash");
  struct stat st {};
  // An administrator's .Trash counts only as a real folder with the sticky bit; anything else
  // could let another user see or swap our trashed files.
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string mine = join(shared, uid);
    if (ensure_folder(mine, 0700, false, nullptr) && ensure_trash_subfolders(mine, false, nullptr))
      return TrashFolder{mine, topdir};
  }
  const std::string own = join(topdir, ".Trash-" + uid);
  if (ensure_folder(own, 0700, false, reason) && ensure_trash_subfolders(own, false, reason))
    return TrashFolder{own, topdir};
  if (reason) *reason = QStringLiteral("このドライブのゴミ箱を使えません (%1)").arg(*reason);
  return std::nullopt;
}

bool move_into_trash_folder(const std::string& path, const TrashFolder& trash, QString* reason,
                            TrashedItem* where) {
  const std::optional<Item> item = examine(path, reason);
  return item && move_item(*item, trash, reason, where);
}

bool trash_info_names(const std::string& info, const std::string& original) {
  // An info file holds a header, a path and a date; this is many times that.
  constexpr std::size_t INFO_BUDGET = 64 * 1024;
  const RegularFileRead read = read_regular_file(AT_FDCWD, info, INFO_BUDGET);
  if (!read.ok()) return false;
  const QByteArray text = QByteArray::fromStdString(read.bytes);
  bool in_section = false;
  std::optional<std::string> named;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
    if (line.startsWith('[')) {
      in_section = line == "[Trash Info]";
      continue;
    }
    if (in_section && line.startsWith("Path=") && !named) {
      named = QByteArray::fromPercentEncoding(line.mid(5)).toStdString();
    }
  }
  if (!named || named->empty() || named->find('\0') != std::string::npos) return false;
  std::string location = *named;
  if (location[0] != '/') {
    // A volume's trash names the place relative to the volume's top folder.
    const std::string root = parent_of(parent_of(info));
    const auto slash = root.rfind('/');
    const std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
    std::string topdir;
    if (last.rfind(".Trash-", 0) == 0) {
      topdir = parent_of(root);
    } else {
      const std::string shared = parent_of(root);
      const auto at = shared.rfind('/');
      if ((at == std::string::npos ? shared : shared.substr(at + 1)) != ".Trash") return false;
      topdir = parent_of(shared);
    }
    location = join(topdir, location);
  }
  if (location == original) return true;
  const auto slash = original.rfind('/');
  if (slash == std::string::npos) return false;
  char resolved[PATH_MAX];
  if (!::realpath(parent_of(original).c_str(), resolved)) return false;
  return location == join(resolved, original.substr(slash + 1));
}

bool move_to_trash_by_bytes(const std::string& path, QString* reason, TrashedItem* where) {
  if (path.empty()) return fail(reason, QStringLiteral("パスが空です"));
  const std::optional<Item> item = examine(path, reason);
  if (!item) return false;

  const std::string home = data_home();
  if (home.empty()) return fail(reason, QStringLiteral("ホームフォルダが見つかりません"));
  if (!ensure_folder_tree(home, 0700, reason)) return false;
  struct stat home_st {};
  if (::stat(home.c_str(), &home_st) != 0) return fail(reason, errno_reason(errno));
  if (home_st.st_dev == item->device) {
    const TrashFolder trash{join(home, "Trash"), std::string()};
    if (!ensure_folder(trash.root, 0700, true, reason)) return false;
    return move_item(*item, trash, reason, where);
  }
  const std::optional<TrashFolder> trash =
      volume_trash_folder(mount_top(parent_of(item->original), item->device), reason);
  return trash && move_item(*item, *trash, reason, where);
}

}  // namespace tandrel
