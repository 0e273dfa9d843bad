// The PDF and video modules: a module file that is there but cannot be loaded is reported with
// a "Warning: " line by the start-up load, before any thumbnail is asked for.

#include "core/capabilities.h"
#include "thumbs/thumb_fixtures.h"
#include "thumbs/thumb_modules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <jpeglib.h>

#include <filesystem>
#include <string>

namespace tandrel {
namespace {

// A real shared library that is not one of ours: libjpeg, which this binary links.
std::string foreign_library() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&jpeg_std_error), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

class OptionalModules : public ::testing::Test {
 protected:
  void TearDown() override {
    set_module_folder_for_testing("");
    auto& caps = capabilities();
    caps.pdf_render_available = !find_module_file("libtandrel_pdf.so").empty();
    caps.video_support = !find_module_file("libtandrel_video.so").empty();
  }
  // Runs the start-up detection and load over `folder`; returns standard output.
  static std::string start_up(const std::string& folder) {
    set_module_folder_for_testing(folder);
    ::testing::internal::CaptureStdout();
    probe_optional_modules();
    start_loading_optional_modules();
    wait_for_optional_modules();
    return ::testing::internal::GetCapturedStdout();
  }
  QTemporaryDir folder;
};

TEST_F(OptionalModules, PresentButUnloadableModulesWarnAtStartUp) {
  const std::string foreign = foreign_library();
  ASSERT_FALSE(foreign.empty());
  struct Case {
    const char* what;
    std::string copy_from;  // empty: a file of garbage
  };
  const Case cases[] = {{"not a shared library", ""}, {"a library that is not a module", foreign}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    for (const char* name : {"libtandrel_pdf.so", "libtandrel_video.so"}) {
      const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
      if (c.copy_from.empty()) test::write_bytes(path, "\x7F" "ELF but nothing more");
      else std::filesystem::copy_file(c.copy_from, path);
    }
    const std::string out = start_up(dir.path().toStdString());
    EXPECT_NE(out.find("Warning: PDF library (MuPDF) could not be loaded ("), std::string::npos)
        << c.what << ": " << out;
    EXPECT_NE(out.find("Warning: video library (OpenCV) could not be loaded ("), std::string::npos)
        << c.what << ": " << out;
    EXPECT_FALSE(capabilities().pdf_render_available) << c.what;
    EXPECT_FALSE(capabilities().video_support) << c.what;
    // First use finds the load done and adds no second line.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pdf_module_loaded());
    EXPECT_FALSE(video_module_loaded());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.what;
  }
}

TEST_F(OptionalModules, MissingModulesKeepTheirOwnLines) {
  const std::string out = start_up(folder.path().toStdString());
  EXPECT_EQ(out,
            "Warning: PDF library (MuPDF) not found. PDF thumbnails will rely on the system's "
            "thumbnail cache.\n");
  EXPECT_FALSE(capabilities().pdf_render_available);
  EXPECT_FALSE(capabilities().video_support);
}

TEST_F(OptionalModules, WorkingModulesLoadWithoutAWord) {
  const std::string pdf = find_module_file("libtandrel_pdf.so");
  const std::string video = find_module_file("libtandrel_video.so");
  if (pdf.empty() || video.empty()) GTEST_SKIP() << "modules not built";
  ASSERT_EQ(std::filesystem::path(pdf).parent_path(), std::filesystem::path(video).parent_path());
  EXPECT_EQ(start_up(std::filesystem::path(pdf).parent_path().string()), "");
  EXPECT_TRUE(capabilities().pdf_render_available);
  EXPECT_TRUE(capabilities().video_support);
  EXPECT_TRUE(pdf_module_loaded());
}

}  // namespace
}  // namespace tandrel
