#pragma once
// Writing results to standard output when the reader may go away (`tandrel-cli search | head`).

#include <cstddef>
#include <cstdio>

namespace tandrel::cli {

// Writes to `stream`; when the reader has closed the pipe the program ends at once, quietly and
// the way a shell expects of a pipeline member (by SIGPIPE), after releasing children and
// temporary folders. Any other failure is left to the caller's final fflush.
void write_or_end(std::FILE* stream, const void* data, std::size_t size);

// fflush(stream) with the same closed-pipe rule; false on any other failure.
bool flush_or_end(std::FILE* stream);

// The usage line of a help text: its first line, with its line feed.
void print_usage_line(const char* help, std::FILE* stream);

}  // namespace tandrel::cli
