/*
 * Collects the files the dupes check is given and prints the groups it finds. add_dupes_path hands
 * a path that is not a folder straight to `add`, and feeds a folder's walked entries to `add` one
 * by one. print_dupes_groups writes each group's members through one stdout buffer.
 */
#include "cli/dupes_groups.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_messages.h"
#include "cli/cli_output.h"
#include "search/path_source.h"

namespace tandrel::cli {

bool add_dupes_path(const std::function<void(std::string_view)>& add, const std::string& path) {
  struct stat status {};
  // lstat, not stat, so a link given by name is judged as the link itself: a link to a folder
  // fails S_ISDIR and is added as a file rather than walked.
  if (::lstat(path.c_str(), &status) != 0) {
    print_error("dupes", "見つかりません: " + path + " (" + std::strerror(errno) + ")");
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    add(path);
    return true;
  }
  auto source = make_path_source(nullptr, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  std::string error;
  if (!source->start(path, true, error)) {
    print_error("dupes", error);
    return false;
  }
  source->read_paths([&](std::string_view listed) {
    add(listed);
    return true;
  });
  if (const int denied = source->finish(); denied > 0) {
    print_error("dupes", path + ": 権限がなく読めなかったフォルダまたはファイルが " +
                             std::to_string(denied) + " 件あります");
  }
  return true;
}

int print_dupes_groups(const std::vector<FileGroup>& groups, bool nul_terminated) {
  // Full buffering of 64 KiB; the buffer is static so it stays valid for stdout after the function
  // returns.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const char terminator = nul_terminated ? '\0' : '\n';
  bool first = true;
  for (const FileGroup& group : groups) {
    // The separator goes before every group but the first, so groups are split by one blank line
    // (or one extra NUL) and nothing trails the last group.
    if (!first) write_or_end(stdout, &terminator, 1);
    first = false;
    for (const GroupMember& member : group.members) {
      write_or_end(stdout, member.path.data(), member.path.size());
      write_or_end(stdout, &terminator, 1);
    }
  }
  return flush_or_end(stdout) ? 0 : 2;
}

}  // namespace tandrel::cli
