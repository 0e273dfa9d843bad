// The one child-process launcher: no shell, its own process group, a time limit that ends the
// whole group, nothing left running; and the temporary folders that never land in "/".

#include "platform/child_process.h"
#include "platform/temporary_folder.h"
#include "support/processes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

// Scratch folder for one test, backed by a QTemporaryDir that is removed with its contents when
// the Sandbox goes. Scripts, output files and pid files all live here, so nothing lands in the
// current folder.
class Sandbox {
 public:
  Sandbox() { EXPECT_TRUE(dir_.isValid()); }
  std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
  // Writes a `/bin/sh` script and makes it executable (0755), so the launcher can run it directly
  // by path. The unnamed ofstream is flushed and closed at the end of its statement, before chmod
  // runs.
  std::string script(const std::string& name, const std::string& body) const {
    const std::string file = path(name);
    std::ofstream(file) << "#!/bin/sh\n" << body;
    chmod(file.c_str(), 0755);
    return file;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The whole numbers written into `name`, once at least `count` are there.
  std::vector<pid_t> wait_for_pids(const std::string& name, size_t count) const {
    std::vector<pid_t> pids = read_pids(name);
    // Polls every millisecond, at most 10000 times (about ten seconds or more). It returns
    // whatever was read even if fewer than `count` numbers appeared, so callers must check the
    // size.
    for (int i = 0; i < 10000 && pids.size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pids = read_pids(name);
    }
    return pids;
  }
  std::vector<pid_t> read_pids(const std::string& name) const {
    std::vector<pid_t> pids;
    std::istringstream in(read(name));
    // Reads whitespace-separated numbers and stops at the first thing that is not one, so a
    // half-written file yields only the numbers complete so far.
    for (long pid; in >> pid;) pids.push_back(pid_t(pid));
    return pids;
  }

 private:
  QTemporaryDir dir_;
};

using testing::wait_until_gone;

// Owns one descriptor, opened write-only, truncated, mode 0600 and close-on-exec, so a child sees
// it only when it is passed as stdout_fd. A failed open leaves fd_ at -1, and the destructor then
// closes nothing. Copying is deleted so the descriptor is never closed twice.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path)
      : path_(path), fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
  ~OutputFile() {
    if (fd_ >= 0) close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

TEST(ChildProcess, ArgumentsAndEnvironmentReachTheProgramAsGiven) {
  Sandbox sandbox;
  OutputFile out(sandbox.path("out"));
  ChildCommand command;
  // The format is the two characters `%s` and a newline; printf repeats it for each operand. Each
  // argument comes out on its own line exactly as written, and only if no shell expanded `$(...)`,
  // `;`, `*` or the quotes.
  command.args = {"printf", "%s\\n", "$(touch x)", "a;b", "*", "it's \"quoted\""};
  command.stdout_fd = out.fd();
  EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
  EXPECT_EQ(sandbox.read("out"), "$(touch x)\na;b\n*\nit's \"quoted\"\n");
  // A shell would have run the command substitution and created `x` in the current folder.
  EXPECT_FALSE(std::filesystem::exists("x"));

  const char* saved = std::getenv("LC_ALL");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  const std::string saved_value = saved ? saved : "";
  // The parent's own LC_ALL differs from the one given in `environment`. The child's listing must
  // show the given entry and nothing of the parent's value.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  OutputFile env(sandbox.path("env"));
  command.args = {"env"};
  command.environment = {"LC_ALL=C"};
  command.stdout_fd = env.fd();
  EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
  if (saved) setenv("LC_ALL", saved_value.c_str(), 1); else unsetenv("LC_ALL");
  const std::string listed = sandbox.read("env");
  // The surrounding newlines make this a whole-line match.
  EXPECT_NE(listed.find("\nLC_ALL=C\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("ja_JP"), std::string::npos) << listed;

  // A descriptor opened without O_CLOEXEC elsewhere in the program stays with the program.
  const int stray = dup2(out.fd(), 100);
  ASSERT_EQ(stray, 100);
  // The flags are cleared so descriptor 100 is inheritable. It then stays out of the child only if
  // the launcher closes it itself.
  fcntl(stray, F_SETFD, 0);
  OutputFile fds(sandbox.path("fds"));
  // `$$` is the child shell's own pid, so this lists the descriptors the child actually holds.
  command.args = {"sh", "-c", "ls /proc/$$/fd"};
  command.environment.clear();
  command.stdout_fd = fds.fd();
  EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
  close(stray);
  // The leading newline lets the first entry match `\n1\n` like the rest. Descriptor 1 (the given
  // stdout) must be there and 100 must not.
  const std::string open_in_child = "\n" + sandbox.read("fds");
  EXPECT_NE(open_in_child.find("\n1\n"), std::string::npos) << open_in_child;
  EXPECT_EQ(open_in_child.find("\n100\n"), std::string::npos) << open_in_child;
}

// A child given a working folder starts there, also when its program was named relative to
// this program's folder; without one it starts where this program is.
TEST(ChildProcess, WorkingFolderIsWhereTheProgramStarts) {
  Sandbox sandbox;
  const std::string script = sandbox.script("where", "pwd\n");
  // The test changes the process-wide current folder, so the old one is kept and restored at the
  // end.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(sandbox.path(""));
  struct Case {
    std::string program;
    std::string folder;
    std::string expected;
  };
  // `./where` is relative to the sandbox, which is now the current folder, yet it must run in "/".
  // The third expected value is computed after the change of folder, so it is the sandbox path.
  const std::vector<Case> cases = {
      {"./where", "/", "/\n"},
      {script, "/tmp", "/tmp\n"},
      {script, "", std::filesystem::current_path().string() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.folder);
    OutputFile out(sandbox.path("out"));
    ChildCommand command;
    command.args = {c.program};
    command.working_directory = c.folder;
    command.stdout_fd = out.fd();
    EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
    EXPECT_EQ(sandbox.read("out"), c.expected);
  }
  ChildProcess child;
  ChildCommand nowhere;
  nowhere.args = {script};
  nowhere.working_directory = sandbox.path("no-such-folder");
  // A working folder that does not exist makes start fail with ENOENT instead of starting
  // anything.
  EXPECT_EQ(child.start(nowhere), ENOENT);
  std::filesystem::current_path(here);
}

// The limits reach the program itself; without them it has the program's own.
TEST(ChildProcess, MemoryAndProcessorLimitsHoldInTheProgram) {
  Sandbox sandbox;
  OutputFile out(sandbox.path("limits"));
  ChildCommand command;
  // `ulimit -v` reports kilobytes and `ulimit -t` reports seconds. 1 << 30 bytes is 1073741824,
  // divided by 1024 gives 1048576, hence the expected output.
  command.args = {"sh", "-c", "ulimit -v; ulimit -t"};
  command.stdout_fd = out.fd();
  command.memory_limit_bytes = std::uint64_t(1) << 30;
  command.processor_time_limit = std::chrono::seconds(20);
  EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
  EXPECT_EQ(sandbox.read("limits"), "1048576\n20\n");

  OutputFile none(sandbox.path("none"));
  // Zero for both means no limit is set, so the child inherits the test process's limits. The test
  // only checks that the output differs from the limited case.
  command.memory_limit_bytes = 0;
  command.processor_time_limit = std::chrono::seconds(0);
  command.stdout_fd = none.fd();
  EXPECT_EQ(run_child(command, std::chrono::seconds(60)), ChildOutcome::Finished);
  EXPECT_NE(sandbox.read("none"), "1048576\n20\n");
}

TEST(ChildProcess, ProgramThatCannotRunIsReportedAndNothingIsLeft) {
  Sandbox sandbox;
  const std::string not_executable = sandbox.path("data.txt");
  std::ofstream(not_executable) << "just text";
  // script() already made the file executable; truncating keeps that mode. The file is rewritten
  // to point at an interpreter that does not exist, which gives ENOENT rather than EACCES.
  const std::string no_interpreter = sandbox.script("broken", "");
  std::ofstream(no_interpreter, std::ios::trunc) << "#!/no/such/interpreter\n";
  struct Case {
    std::string program;
    int error;
  };
  const std::vector<Case> cases = {
      {"/no/such/program", ENOENT},
      {"tandrel-no-such-program", ENOENT},
      {not_executable, EACCES},
      {no_interpreter, ENOENT},
  };
  for (const auto& c : cases) {
    ChildProcess child;
    // `{{c.program}}` is a ChildCommand whose args hold just the program. start returns an errno
    // value, and all three launch paths are checked: start, run_child and start_detached_child.
    EXPECT_EQ(child.start({{c.program}}), c.error) << c.program;
    EXPECT_FALSE(child.started()) << c.program;
    EXPECT_EQ(run_child({{c.program}}, std::chrono::seconds(60)), ChildOutcome::NotStarted) << c.program;
    EXPECT_NE(start_detached_child({c.program}), 0) << c.program;
  }
  // A command with no arguments at all is reported as NotStarted.
  EXPECT_EQ(run_child({}, std::chrono::seconds(60)), ChildOutcome::NotStarted);
}

TEST(ChildProcess, StopEndsTheWholeGroupPolitelyFirst) {
  struct Case {
    const char* label;
    const char* on_term;  // the shell's TERM trap
    bool says_goodbye;
    std::chrono::milliseconds grace;  // ample for one that obeys
  };
  // An empty trap body becomes `trap '' TERM`, which ignores TERM. That script never logs and must
  // still be gone once its 300 ms grace has passed.
  const Case cases[] = {
      {"obeys SIGTERM", "echo term >> \"$0.log\"; exit 0", true, std::chrono::seconds(60)},
      {"ignores SIGTERM", "", false, std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    Sandbox sandbox;
    // The script and a helper it started; the helper ignores SIGTERM.
    const std::string script = sandbox.script(
        "slow", std::string("trap '") + c.on_term + "' TERM\n"
                "(trap '' TERM; exec sleep 600) &\n"
                "echo $$ $! > \"$0.pids\"\n"
                // `wait` gives way to the trap at once; a foreground sleep would not.
                "while :; do sleep 1 & wait $!; done\n");
    ChildProcess child;
    ASSERT_EQ(child.start({{script}}), 0) << c.label;
    // `$$ $!` gives the script's pid and then the helper's pid. Both must be gone after stop, even
    // though the helper always ignores TERM.
    const auto pids = sandbox.wait_for_pids("slow.pids", 2);
    ASSERT_EQ(pids.size(), 2u) << c.label;
    child.stop(c.grace);
    EXPECT_TRUE(child.has_exited()) << c.label;
    for (pid_t pid : pids) EXPECT_TRUE(wait_until_gone(pid)) << c.label << " " << pid;
    // The log exists only if the TERM trap ran, that is, only for the obeying case.
    EXPECT_EQ(sandbox.read("slow.log") == "term\n", c.says_goodbye) << c.label;
  }
}

TEST(ChildProcess, RunPastItsTimeLimitIsStopped) {
  Sandbox sandbox;
  const std::string script = sandbox.script("hang", "echo $$ > \"$0.pids\"\nexec sleep 600\n");
  // The script would sleep 600 s; a 200 ms limit must end it with TimedOut.
  EXPECT_EQ(run_child({{script}}, std::chrono::milliseconds(200), std::chrono::milliseconds(200)),
            ChildOutcome::TimedOut);
  // The pid file may not have been written before the stop: then there is nothing to look for.
  for (pid_t pid : sandbox.read_pids("hang.pids")) EXPECT_TRUE(wait_until_gone(pid));
}

TEST(ChildProcess, HelpersLeftBehindByAFinishedChildAreEnded) {
  Sandbox sandbox;
  const std::string script =
      sandbox.script("quick", "sleep 600 &\necho $! > \"$0.pids\"\nexit 0\n");
  // The script exits at once and leaves a backgrounded sleep in its group. run_child reports
  // Finished, yet that sleep must be gone as well.
  EXPECT_EQ(run_child({{script}}, std::chrono::seconds(60)), ChildOutcome::Finished);
  const auto pids = sandbox.wait_for_pids("quick.pids", 1);
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(wait_until_gone(pids[0]));
}

TEST(ChildProcess, StoppedOwnerEndsAPausedChild) {
  Sandbox sandbox;
  const std::string script = sandbox.script("paused", "echo $$ > \"$0.pids\"\nexec sleep 600\n");
  pid_t pid = 0;
  {
    ChildProcess child;
    ASSERT_EQ(child.start({{script}}), 0);
    const auto pids = sandbox.wait_for_pids("paused.pids", 1);
    ASSERT_EQ(pids.size(), 1u);
    pid = pids[0];
    // SIGSTOP pauses the whole group. stop must still end the paused child, and the block's end
    // destroys the ChildProcess before the pid is checked.
    child.signal_group(SIGSTOP);
    EXPECT_FALSE(child.has_exited());
    child.stop(std::chrono::seconds(60));
    EXPECT_TRUE(child.has_exited());
  }
  EXPECT_TRUE(wait_until_gone(pid));
}

TEST(ChildProcess, DetachedOpenerOutlivesItsStartAndIsNotOurs) {
  Sandbox sandbox;
  // The script records its parent pid and field 6 of `/proc/$$/stat`, its session id. It writes to
  // `.part` and then renames the file, so the reader never sees a half-written line.
  const std::string script =
      sandbox.script("opener", "echo $PPID $(cut -d' ' -f6 /proc/$$/stat) > \"$0.part\"\nmv \"$0.part\" \"$0.out\"\n");
  ASSERT_EQ(start_detached_child({script}), 0);
  const auto ids = sandbox.wait_for_pids("opener.out", 2);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], getpid()) << "adopted by the system, never our zombie";
  EXPECT_NE(ids[1], getsid(0)) << "a session of its own";
}

TEST(ChildProcess, OperandsNeverLookLikeOptions) {
  // Operands starting with '-' get a "./" prefix so they cannot be read as options. Absolute
  // paths, names with an inner '-', and the empty string stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-rf", "./-rf"}, {"--help.png", "./--help.png"}, {"-", "./-"},
      {"a-b", "a-b"},   {"/abs/-x", "/abs/-x"},         {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(option_safe_path(path), expected) << path;
}

TEST(TemporaryFolder, LivesInARealTemporaryLocationAndGoesWithItsOwner) {
  Sandbox sandbox;
  const std::string existing = sandbox.path("tmp");
  std::filesystem::create_directory(existing);
  const std::string file = sandbox.path("file");
  std::ofstream(file) << "x";
  // This is copied for the same reason as LC_ALL above: later setenv calls may invalidate getenv's
  // pointer.
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  struct Case {
    std::optional<std::string> tmpdir;  // none: unset
    std::string expected;
  };
  // Only an existing absolute folder other than "/" is used, with a trailing slash dropped. Unset,
  // empty, missing, a plain file, "/" and a relative path all fall back to /tmp.
  const std::vector<Case> cases = {
      {existing, existing},
      {existing + "/", existing},
      {std::nullopt, "/tmp"},
      {"", "/tmp"},
      {"/no/such/folder", "/tmp"},
      {file.c_str(), "/tmp"},
      {"/", "/tmp"},
      {"relative/tmp", "/tmp"},
  };
  for (const auto& c : cases) {
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir->c_str(), 1); else unsetenv("TMPDIR");
    EXPECT_EQ(temporary_location(), c.expected) << c.tmpdir.value_or("(unset)");
    std::string made;
    {
      TemporaryFolder folder("tandrel-test-");
      ASSERT_TRUE(folder.valid());
      made = folder.path();
      // `rfind(x, 0) == 0` is a starts-with test: the folder is `<location>/tandrel-test-...`.
      EXPECT_EQ(made.rfind(c.expected + "/tandrel-test-", 0), 0u) << made;
      struct stat status;
      ASSERT_EQ(stat(made.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0700u);
      // A nested folder and file check that the removal at the end of scope is recursive.
      std::filesystem::create_directory(made + "/inner");
      std::ofstream(made + "/inner/out.png") << "png";
    }
    EXPECT_FALSE(std::filesystem::exists(made)) << made;
  }
  if (saved) setenv("TMPDIR", saved_value.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tandrel
