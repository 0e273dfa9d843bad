/*
 * Builds the folder tree of a hit list. Each hit becomes its normalised parent folder and is
 * counted, every ancestor is added, and the set is sorted by separator count and then by bytes. A
 * folder's position in that order is its id. index_ maps a path to its id through views into
 * sorted_flds_, so that vector must not change once index_ is filled. Children are kept compactly,
 * with child_begin_ holding offsets into child_list_.
 */
#include "foldermap/folder_map_model.h"

#include <algorithm>
#include <unordered_set>

#include <QByteArray>
#include <QFile>

namespace tandrel {
namespace {

std::size_t separator_count(std::string_view path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

}  // namespace

// Example: for "/a//b" the head is "/a//", trimmed to "/a"; for "//x" the head "//" is separators
// only and is returned as it is.
std::string parent_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view head = path.substr(0, slash + 1);
  if (head.find_first_not_of('/') == std::string_view::npos) return std::string(head);
  while (head.back() == '/') head.remove_suffix(1);
  return std::string(head);
}

// Example: "a/./b/../../.." pops b and a, then keeps the last ".." because the path is relative,
// giving ".."; "/.." gives "/". Looping while start <= size reads the final component.
std::string normalize_folder(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    result += parts[i];
  }
  if (result.empty()) result = ".";
  return result;
}

// A bare name such as "x.txt" has the empty parent, which normalises to ".".
std::string folder_of_hit(std::string_view hit) { return normalize_folder(parent_path(hit)); }

FolderMapModel::FolderMapModel(const std::vector<std::string>& file_list) {
  std::unordered_map<std::string, std::size_t> hits_per_folder;
  // A hit listed twice is counted twice.
  for (const std::string& hit : file_list) ++hits_per_folder[folder_of_hit(hit)];

  // all_related: each folder with its ancestors. A walk may stop at the first folder already
  // present, since that folder's ancestors went in with it.
  std::unordered_set<std::string> related;
  related.reserve(hits_per_folder.size() * 2);
  for (const auto& entry : hits_per_folder) {
    std::string path = entry.first;
    bool complete = false;
    for (;;) {
      std::string up = parent_path(path);
      if (path.empty() || path == up) break;
      if (!related.insert(path).second) {
        complete = true;
        break;
      }
      path = std::move(up);
    }
    if (!complete) related.insert(std::move(path));
  }

  // Folder order, with each separator count worked out once rather than in every comparison.
  std::vector<std::pair<std::size_t, std::string>> keyed;
  keyed.reserve(related.size());
  for (auto it = related.begin(); it != related.end();) {
    // Each string is moved out of its node instead of copied; the iterator is advanced before its
    // node is extracted.
    std::string folder = std::move(related.extract(it++).value());
    const std::size_t separators = separator_count(folder);
    keyed.emplace_back(separators, std::move(folder));
  }
  std::sort(keyed.begin(), keyed.end());
  sorted_flds_.reserve(keyed.size());
  for (auto& entry : keyed) sorted_flds_.push_back(std::move(entry.second));

  const std::size_t count = sorted_flds_.size();
  index_.reserve(count);
  // The keys are views into sorted_flds_, which is not resized after this.
  for (std::size_t i = 0; i < count; ++i) index_.emplace(sorted_flds_[i], i);

  direct_hits_.assign(count, 0);
  // Every counted folder was inserted by the walk above, so at() finds it.
  for (const auto& [folder, hits] : hits_per_folder) direct_hits_[index_.at(folder)] = hits;

  parent_.assign(count, NO_FOLDER);
  std::vector<std::size_t> child_count(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string up = parent_path(sorted_flds_[i]);
    // "/" is its own parent and so becomes a root; so does a folder whose parent is not related.
    const std::size_t p = up == sorted_flds_[i] ? NO_FOLDER : index_of(up);
    parent_[i] = p;
    if (p == NO_FOLDER) {
      roots_.push_back(i);
    } else {
      ++child_count[p];
    }
  }
  // Filled in folder order, so each folder's children stay in folder order.
  child_begin_.assign(count + 1, 0);
  // Example: child counts 2, 0, 1 give offsets 0, 2, 2, 3, so folder 0's children occupy
  // child_list_[0..2).
  for (std::size_t i = 0; i < count; ++i) child_begin_[i + 1] = child_begin_[i] + child_count[i];
  child_list_.resize(child_begin_[count]);
  // next[p] is the next free slot in p's range; visiting i in folder order appends each parent's
  // children in folder order.
  std::vector<std::size_t> next(child_begin_.begin(), child_begin_.end() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (parent_[i] != NO_FOLDER) child_list_[next[parent_[i]]++] = i;
  }
}

std::size_t FolderMapModel::index_of(std::string_view folder) const {
  const auto it = index_.find(folder);
  return it == index_.end() ? NO_FOLDER : it->second;
}

std::size_t FolderMapModel::direct_hits(std::string_view folder) const {
  const std::size_t i = index_of(folder);
  return i == NO_FOLDER ? 0 : direct_hits_[i];
}

std::span<const std::size_t> FolderMapModel::children(std::size_t folder) const {
  // child_begin_ has count + 1 entries, so folder + 1 is in range for any valid id.
  return {child_list_.data() + child_begin_[folder], child_begin_[folder + 1] - child_begin_[folder]};
}

QString FolderMapModel::name(std::size_t folder) const {
  const std::string& path = sorted_flds_[folder];
  // Example: "/usr/lib" shows "lib"; for "/" the last component is empty, so the whole path is
  // shown.
  if (path.empty()) return QStringLiteral(".");
  const std::size_t slash = path.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const std::string_view shown = last.empty() ? std::string_view(path) : last;
  return QFile::decodeName(QByteArray(shown.data(), qsizetype(shown.size())));
}

QString FolderMapModel::label(std::size_t folder) const {
  const std::size_t hits = direct_hits_[folder];
  if (hits == 0) return name(folder);
  // Example: 3 direct hits give the name followed by "\n(3件)".
  return name(folder) + QStringLiteral("\n(%1件)").arg(hits);
}

std::string FolderMapModel::open_path(std::size_t folder) const {
  const std::string& path = sorted_flds_[folder];
  return path.empty() ? std::string(".") : path;
}

}  // namespace tandrel
