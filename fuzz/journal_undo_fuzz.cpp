// Fuzz target for the journal reader and the undo planner over a small real tree. Each input is a
// journal whose fields may name the sandbox: a field "@tree/a.txt" becomes the base64 of that
// file's absolute path, a field "#tree/a.txt" the identity of the file there now (or "-"), so
// that records can match real files. After the undo, every file of the tree is checked against
// what the records prove: nothing is removed or moved but a file whose identity a sound record
// gives, nothing is overwritten and nothing new appears.
//
// The target acts on files, so it runs only in a sandbox of its own inside a temporary folder
// (made on the first input; $TMPDIR, /tmp, /var/tmp or /dev/shm), with the journal and the trash
// pointed there, and refuses to run otherwise.

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fileops/journal_undo.h"
#include "fileops/operation_journal.h"

namespace {

[[noreturn]] void refuse(const char* why) {
  std::fprintf(stderr, "journal_undo_fuzz: %s; refusing to run\n", why);
  std::exit(2);
}

std::string real(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && folder != "/" && path.size() > folder.size() + 1 &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The sandbox, made once: a fresh folder under a temporary folder, never the user's own.
const std::string& sandbox() {
  static const std::string root = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
    const std::string resolved_base = real(base);
    const char* home = std::getenv("HOME");
    const std::string resolved_home = home ? real(home) : std::string();
    if (resolved_base.empty() || resolved_base == "/") refuse("no temporary folder");
    if (!resolved_home.empty() &&
        (resolved_base == resolved_home || inside(resolved_home, resolved_base))) {
      refuse("the temporary folder holds the home folder");
    }
    std::string pattern = resolved_base + "/journal-undo-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) refuse("cannot make a sandbox");
    const std::string made = real(pattern);
    bool temporary = false;
    for (const std::string& known : {std::string("/tmp"), std::string("/var/tmp"), std::string("/dev/shm"),
                                     tmpdir ? std::string(tmpdir) : std::string()}) {
      if (!known.empty() && inside(made, real(known))) temporary = true;
    }
    if (!temporary) refuse("the sandbox is not inside a temporary folder");
    // The sandbox goes with the process; nothing else is ever removed. Its own copy of the path
    // outlives the static strings, which are destroyed before this runs.
    static const char* made_copy = ::strdup(made.c_str());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made_copy, ignored);
    });
    ::setenv("XDG_STATE_HOME", (made + "/state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
    return made;
  }();
  return root;
}

void put(const std::string& path, const std::string& contents) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// The tree every input starts from: files as a copy, a move, a rename and a trash leave them.
void make_tree(const std::string& root) {
  std::error_code ignored;
  for (const char* part : {"/tree", "/data", "/state"}) std::filesystem::remove_all(root + part, ignored);
  put(root + "/tree/a.txt", "alpha");
  put(root + "/tree/b.txt", "bravo");
  put(root + "/tree/sub/c.txt", "charlie");
  put(root + "/tree/dst/a.txt", "alpha");
  put(root + "/tree/dst/m.txt", "moved");
  put(root + "/tree/r2.txt", "renamed");
  put(root + "/data/Trash/files/t.txt", "trashed");
  put(root + "/data/Trash/info/t.txt.trashinfo",
      "[Trash Info]\nPath=" + root + "/tree/t.txt\nDeletionDate=2024-01-01T00:00:00\n");
  put(root + "/data/Trash/info/x.txt.trashinfo",
      "[Trash Info]\nPath=" + root + "/tree/x.txt\nDeletionDate=2024-01-01T00:00:00\n");
  std::filesystem::create_directories(root + "/state/tandrel/journal");
}

std::string identity_field(const std::optional<tandrel::FileIdentity>& id) {
  if (!id) return "-";
  return std::to_string(id->device) + " " + std::to_string(id->inode) + " " + std::to_string(id->size) +
         " " + std::to_string(id->mtime_seconds) + " " + std::to_string(id->mtime_nanoseconds) + " " +
         std::to_string(id->ctime_seconds) + " " + std::to_string(id->ctime_nanoseconds);
}

std::string expand(const std::string& input, const std::string& root) {
  std::string out;
  std::size_t at = 0;
  while (at <= input.size()) {
    std::size_t end = input.find_first_of(" \n", at);
    if (end == std::string::npos) end = input.size();
    const std::string field = input.substr(at, end - at);
    if (field.size() > 1 && field[0] == '@') {
      out += QByteArray::fromStdString(root + "/" + field.substr(1)).toBase64().toStdString();
    } else if (field.size() > 1 && field[0] == '#') {
      out += identity_field(tandrel::identity_of(root + "/" + field.substr(1)));
    } else {
      out += field;
    }
    if (end == input.size()) break;
    out += input[end];
    at = end + 1;
  }
  return out;
}

struct Entry {
  std::string path;
  tandrel::FileIdentity identity;
  std::string contents;
};

// Every file under the tree and the trash, by inode.
std::map<std::uint64_t, Entry> files_of(const std::string& root) {
  std::map<std::uint64_t, Entry> files;
  for (const char* part : {"/tree", "/data"}) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root + part, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().native();
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      std::ifstream in(path, std::ios::binary);
      files[st.st_ino] = {path, tandrel::identity_from_stat(st),
                          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    }
  }
  return files;
}

// Whether a sound record proves that the file `before` may leave its place (for `after`, or for
// nothing when it was removed).
bool proven(const tandrel::JournalBatch& batch, const Entry& before, const std::string* after) {
  for (const tandrel::JournalStep& step : batch.steps) {
    if (!step.done || step.undone || !step.flaw.isEmpty()) continue;
    const bool item = step.to == before.path && before.identity.same_file(step.result);
    if (item && after && *after == step.from && step.action != tandrel::StepAction::Copy) return true;
    if (item && !after && step.action == tandrel::StepAction::Copy) return true;
    // A trash step's info file, with the item that it describes.
    if (!after && step.action == tandrel::StepAction::Trash && step.trash_info == before.path) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& root = sandbox();
  const std::string folder = tandrel::journal_folder();
  if (!inside(folder, root)) refuse("the journal folder is outside the sandbox");
  make_tree(root);
  const std::string id = "20000101-000000-000000";
  put(folder + "/" + id + ".journal",
      expand(std::string(reinterpret_cast<const char*>(data), size), root));

  const std::map<std::uint64_t, Entry> before = files_of(root);
  std::optional<tandrel::JournalBatch> batch = tandrel::read_batch(id);
  if (batch) tandrel::adopt_landed_steps(*batch);
  tandrel::undo_batch(id, {});
  const std::map<std::uint64_t, Entry> after = files_of(root);

  for (const auto& [inode, was] : before) {
    const auto now = after.find(inode);
    if (now != after.end()) {
      if (now->second.contents != was.contents) std::abort();  // written into
      if (now->second.path != was.path && (!batch || !proven(*batch, was, &now->second.path))) std::abort();
    } else if (!batch || !proven(*batch, was, nullptr)) {
      std::abort();  // removed without proof
    }
  }
  for (const auto& [inode, is] : after) {
    if (before.count(inode) == 0) std::abort();  // nothing new appears on one volume
  }
  // No path holds another file than before unless that file arrived with proof (checked above).
  return 0;
}
