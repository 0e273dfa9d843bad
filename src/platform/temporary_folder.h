#pragma once
// Private temporary folders that never outlive the program: each is removed with its contents
// when its owner lets it go, and remove_all_temporary_folders() removes every one still alive at
// shut-down or on an interrupt. Any thread.

#include <string>

namespace tandrel {

// The folder for temporary files: TMPDIR when it names an existing, writable folder by an
// absolute path other than "/", otherwise /tmp (or /var/tmp). Empty when none is usable.
std::string temporary_location();

class TemporaryFolder final {
 public:
  // Creates `prefix` + six random characters (mode 0700) in temporary_location().
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // False when the folder could not be created (or the program is ending).
  bool valid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes every live temporary folder and refuses new ones from then on. For the moment before
// the process ends.
void remove_all_temporary_folders();

}  // namespace tandrel
