// The shared thumbnail cache with the desktop's own clients, both ways: an entry this program
// writes is valid for GNOME's thumbnail factory and for tumbler, and theirs serve this program
// without a thumbnail being made. Skipped where the clients are not installed (python3-gi with
// gir1.2-gnomedesktop-3.0; tumbler and a D-Bus session daemon).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "platform/child_process.h"
#include "thumbs/png_text.h"
#include "thumbs/shared_thumbnail_cache.h"
#include "thumbs/thumbnail_engine.h"
#include "thumbs/thumbnailer_entry.h"

namespace tandrel {
namespace {

using testing::GallerySandbox;

constexpr const char* CLIENT = TANDREL_SOURCE_DIR "/tests/thumbs_gallery/desktop_thumbnail_client.py";

struct ClientRun {
  std::string out;
};

// The client script under `wrapper` (dbus-run-session for tumbler): its standard output, which is
// all the tests read (a client that is not installed prints nothing).
ClientRun run_client(const GallerySandbox& sandbox, std::vector<std::string> args,
                     std::vector<std::string> wrapper = {}) {
  const std::string out_path = sandbox.file("../tmp/client.out");
  ClientRun run;
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return run;
  ChildCommand command;
  command.args = std::move(wrapper);
  // Debian's own interpreter, where python3-gi is installed (not one earlier on PATH).
  command.args.push_back("/usr/bin/python3");
  command.args.push_back(CLIENT);
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.stdout_fd = out;
  run_child(command, std::chrono::minutes(2));
  ::close(out);
  std::ifstream in(out_path, std::ios::binary);
  run.out = std::string(std::istreambuf_iterator<char>(in), {});
  while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
  return run;
}

bool gnome_factory_present(const GallerySandbox& sandbox) { return run_client(sandbox, {"check"}).out == "ok"; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

QImage engine(const std::string& path, QSize box) { return get_universal_thumbnail(path, box); }

// A name that needs escaping in a URI, with a byte that is not UTF-8.
const std::string AWKWARD_NAME = "caf\xE9 写真 #1 100%.jpg";

TEST(DesktopThumbnailClients, GnomesFactoryAndThisProgramAgreeOnURIsAndEntries) {
  GallerySandbox sandbox;
  if (!gnome_factory_present(sandbox)) GTEST_SKIP() << "GNOME's thumbnail factory is not installed";
  const std::string ours = sandbox.picture(AWKWARD_NAME, {800, 600}, "JPEG");
  EXPECT_EQ(run_client(sandbox, {"uri", ours}).out, file_uri(ours)) << "the URI, so the entry's name";

  ASSERT_FALSE(thumbnail_through_shared_cache(ours, {128, 128}, engine).isNull());
  const SharedThumbnailEntry entry(ours, {128, 128});
  ASSERT_TRUE(std::filesystem::exists(entry.entry_path()));
  EXPECT_EQ(run_client(sandbox, {"lookup", ours}).out, entry.entry_path()) << "our entry is valid for GNOME";
  EXPECT_EQ(run_client(sandbox, {"failed", ours}).out, "no");

  const std::string theirs = sandbox.picture("made by GNOME.png", {640, 480}, "PNG", Qt::red);
  const std::string saved = run_client(sandbox, {"save", theirs}).out;
  const SharedThumbnailEntry their_entry(theirs, {128, 128});
  ASSERT_EQ(saved, their_entry.entry_path());
  EXPECT_FALSE(png_text(slurp(saved), "Software").value_or("").starts_with("Tandrel"));
  bool made = false;
  const QImage served = thumbnail_through_shared_cache(theirs, {128, 128}, [&](const std::string& path, QSize box) {
    made = true;
    return engine(path, box);
  });
  EXPECT_FALSE(made) << "GNOME's entry serves";
  EXPECT_EQ(served.size(), QSize(128, 96));
}

TEST(DesktopThumbnailClients, TumblerAndThisProgramUseEachOthersEntries) {
  GallerySandbox sandbox;
  if (!gnome_factory_present(sandbox)) GTEST_SKIP() << "python3-gi is not installed";
  const std::string ours = sandbox.picture(AWKWARD_NAME, {800, 600}, "JPEG");
  // Whole seconds, as the cache records them. Tumbler compares the microseconds it writes itself
  // ("1797303946.788542") and so remakes, once, an entry whose file has a fraction of a second.
  struct stat info {};
  ASSERT_EQ(::stat(ours.c_str(), &info), 0);
  const struct timespec whole[2] = {{info.st_atime, 0}, {info.st_mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ours.c_str(), whole, 0), 0);
  const std::string theirs = sandbox.picture("made by tumbler.png", {640, 480}, "PNG", Qt::red);
  ASSERT_FALSE(thumbnail_through_shared_cache(ours, {128, 128}, engine).isNull());
  const SharedThumbnailEntry our_entry(ours, {128, 128});
  const std::string before = slurp(our_entry.entry_path());

  const ClientRun run = run_client(sandbox, {"tumbler", ours, theirs}, {"dbus-run-session", "--"});
  if (run.out.empty()) GTEST_SKIP() << "tumbler or a D-Bus session daemon is not installed";
  EXPECT_NE(run.out.find("ready " + file_uri(theirs)), std::string::npos) << run.out;
  EXPECT_EQ(slurp(our_entry.entry_path()), before) << "tumbler found our entry valid and kept it";

  const SharedThumbnailEntry their_entry(theirs, {128, 128});
  ASSERT_TRUE(std::filesystem::exists(their_entry.entry_path()));
  bool made = false;
  const QImage served = thumbnail_through_shared_cache(theirs, {128, 128}, [&](const std::string& path, QSize box) {
    made = true;
    return engine(path, box);
  });
  EXPECT_FALSE(made) << "tumbler's entry serves";
  EXPECT_EQ(served.size(), QSize(128, 96));
}

}  // namespace
}  // namespace tandrel
