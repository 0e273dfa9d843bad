/*
 * Hashes one listed file per call for the duplicate check. read_head_tail hashes up to 4 KiB from
 * each end with a swappable fast hash, and read_whole hashes every byte with SHA-256 in 256 KiB
 * chunks. Both open through open_checked and check the file's identity again with unchanged_after
 * once the bytes are in, so only bytes of the file as listed count. A deadline from
 * read_allowance_seconds and the stop flag bound each read, and every failure carries a Japanese
 * reason.
 */
#include "duplicates/content_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <xxhash.h>

namespace tandrel {
namespace {

constexpr std::size_t CHUNK_BYTES = 256 * 1024;

std::uint64_t xxhash(const void* data, std::size_t size) { return XXH3_64bits(data, size); }

// Atomic so a test can swap the function while readers on other threads load it for each hash.
std::atomic<FastHashFunction> fast_hash_function{&xxhash};

std::string errno_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "読み取りの権限がありません";
    case ENOENT:
      return "ファイルがなくなりました";
    case ELOOP:
      return "シンボリックリンクに置き換わりました";
    case EIO:
      return "読み取りエラーが起きました (入出力エラー)";
    default:
      return std::string("読み取れません (") + std::strerror(error) + ")";
  }
}

ContentRead failed(ReadOutcome outcome, std::string reason) {
  ContentRead read;
  read.outcome = outcome;
  read.reason = std::move(reason);
  return read;
}

// Closes the descriptor on every way out.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens without following a link or blocking on a special file, and checks that it is the
// regular file that was listed.
ContentRead open_checked(const std::string& path, const FileState& expected, OpenFile& file) {
  // O_NOFOLLOW makes a swapped-in link fail with ELOOP, and O_NONBLOCK keeps a FIFO from hanging
  // the open. The fstat checks below then reject anything that is not a regular file.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) return failed(ReadOutcome::Unreadable, errno_reason(errno));
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return failed(ReadOutcome::Unreadable, errno_reason(errno));
  if (!S_ISREG(status.st_mode))
    return failed(ReadOutcome::Changed, "通常のファイルではなくなりました");
  // Comparing the whole state (device, inode, size and times) catches a file that was replaced or
  // edited since it was listed.
  if (file_state_of(status) != expected)
    return failed(ReadOutcome::Changed, "チェックの途中で変更されました");
  ContentRead read;
  read.outcome = ReadOutcome::Done;
  return read;
}

// The file must still be as listed once its bytes are in: the bytes read are then its bytes.
bool unchanged_after(int fd, const FileState& expected) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && file_state_of(status) == expected;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
ssize_t read_fully(int fd, unsigned char* buffer, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    // pread at an explicit offset leaves the descriptor's position untouched, so the head and tail
    // reads need no seek. EINTR is retried.
    const ssize_t got = ::pread(fd, buffer + done, size - done, off_t(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += std::size_t(got);
  }
  return ssize_t(done);
}

std::vector<unsigned char>& thread_buffer() {
  // Allocated once per reader thread and reused. Its 256 KiB also holds both 4 KiB ends for
  // read_head_tail.
  thread_local std::vector<unsigned char> buffer(CHUNK_BYTES);
  return buffer;
}

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_for(std::uint64_t size) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(read_allowance_seconds(size)));
}

ContentRead too_slow() {
  return failed(ReadOutcome::TooSlow, "読み取りに時間がかかりすぎるため中断しました");
}

ContentRead changed_while_read() {
  return failed(ReadOutcome::Changed, "読み取り中に変更されました");
}

}  // namespace

void set_fast_hash_for_tests(FastHashFunction function) {
  fast_hash_function.store(function ? function : &xxhash);
}

// A 100 MiB file thus gets 30 + 25 = 55 seconds.
double read_allowance_seconds(std::uint64_t size) {
  // A floor of 30 s, then at least 4 MiB/s.
  return 30.0 + double(size) / (4.0 * 1024 * 1024);
}

ContentRead read_head_tail(const std::string& path, const FileState& expected,
                           const std::atomic<bool>* stop) {
  // A set stop flag returns before anything is opened.
  if (stop && stop->load(std::memory_order_relaxed)) return failed(ReadOutcome::Stopped, "中止しました");
  OpenFile file;
  ContentRead read = open_checked(path, expected, file);
  if (read.outcome != ReadOutcome::Done) return read;
  const Clock::time_point deadline = deadline_for(2 * HEAD_TAIL_BYTES);
  std::vector<unsigned char>& buffer = thread_buffer();
  // For a 10000-byte file the head is 4096 bytes and the tail is 4096 bytes from offset 5904. For
  // 6000 bytes (at most 8192) the tail starts where the head ends and is 1904 bytes long, so the
  // whole file is hashed and no byte twice.
  const std::uint64_t head = std::min(expected.size, HEAD_TAIL_BYTES);
  const std::uint64_t tail_offset =
      expected.size > 2 * HEAD_TAIL_BYTES ? expected.size - HEAD_TAIL_BYTES : head;
  const std::uint64_t tail = expected.size - tail_offset;
  const ssize_t got_head = read_fully(file.fd, buffer.data(), head, 0);
  if (got_head < 0) return failed(ReadOutcome::Unreadable, errno_reason(errno));
  const ssize_t got_tail = read_fully(file.fd, buffer.data() + head, tail, tail_offset);
  if (got_tail < 0) return failed(ReadOutcome::Unreadable, errno_reason(errno));
  // A short read means the file shrank after it was listed, so it is reported as changed, like a
  // state that differs after the read.
  if (std::uint64_t(got_head) != head || std::uint64_t(got_tail) != tail ||
      !unchanged_after(file.fd, expected))
    return changed_while_read();
  // The deadline is checked only once both reads have returned.
  if (Clock::now() > deadline) return too_slow();
  // Both ends lie back to back in the buffer and are hashed as one run.
  read.head_tail = fast_hash_function.load()(buffer.data(), std::size_t(head + tail));
  read.bytes_read = head + tail;
  return read;
}

ContentRead read_whole(const std::string& path, const FileState& expected,
                       const std::atomic<bool>* stop) {
  if (stop && stop->load(std::memory_order_relaxed)) return failed(ReadOutcome::Stopped, "中止しました");
  OpenFile file;
  ContentRead read = open_checked(path, expected, file);
  if (read.outcome != ReadOutcome::Done) return read;
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  const Clock::time_point deadline = deadline_for(expected.size);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
    return failed(ReadOutcome::Unreadable, "ハッシュを計算できません");
  std::vector<unsigned char>& buffer = thread_buffer();
  std::uint64_t offset = 0;
  // One byte past the listed size tells a file that grew from one that did not.
  while (offset <= expected.size) {
    if (stop && stop->load(std::memory_order_relaxed)) return failed(ReadOutcome::Stopped, "中止しました");
    if (Clock::now() > deadline) return too_slow();
    // For a listed size of 10 the first request is 11 bytes. Getting 10 back ends the loop with
    // the offset equal to the size, while getting 11 means the file grew and fails the check
    // below.
    const std::size_t want =
        std::size_t(std::min<std::uint64_t>(CHUNK_BYTES, expected.size + 1 - offset));
    const ssize_t got = read_fully(file.fd, buffer.data(), want, offset);
    if (got < 0) return failed(ReadOutcome::Unreadable, errno_reason(errno));
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(got));
    offset += std::uint64_t(got);
    // Fewer bytes than asked means the end of the file was reached.
    if (std::size_t(got) < want) break;
  }
  // An offset above the size (the file grew) or below it (the file shrank) is reported as changed.
  if (offset != expected.size || !unchanged_after(file.fd, expected)) return changed_while_read();
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), read.digest.data(), &length);
  read.bytes_read = offset;
  if (expected.size <= 2 * HEAD_TAIL_BYTES)
    read.head_tail = 0;  // small files skip the narrowing step
  return read;
}

}  // namespace tandrel
