#pragma once
// Small helpers that build file fixtures for the search tests.

#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace tandrel::testing {

// A temporary folder whose paths are byte strings.
class TempTree {
 public:
  TempTree();
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // Creates the file (and its folders) with `bytes` as content; returns its path.
  std::string write(const std::string& relative, const std::string& bytes = "x") const;
  std::string mkdir(const std::string& relative) const;

 private:
  QTemporaryDir dir_;
  std::string root_;
};

// Sets a file's modification time to a local date and time.
void set_local_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
                     int second);

// A ZIP archive with the given entries, in this order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace tandrel::testing
