#pragma once
// Writes an 8-bit RGB PNG row by row, so that an image of any height is encoded without ever
// being held whole. It goes through the atomic file writer: a failed or abandoned write leaves no
// partial PNG where the folder allows a temporary file. One thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "core/atomic_file.h"

typedef struct z_stream_s z_stream;

namespace tandrel {

class PngStreamWriter final {
 public:
  PngStreamWriter();
  ~PngStreamWriter();  // an unfinished file is discarded
  PngStreamWriter(const PngStreamWriter&) = delete;
  PngStreamWriter& operator=(const PngStreamWriter&) = delete;

  // Creates the temporary file and writes the header. False with error() set on failure.
  bool begin(const std::string& path, std::uint32_t width, std::uint32_t height);
  // One row of width x 3 bytes (R, G, B).
  bool write_row(const std::uint8_t* rgb);
  // Ends the stream and puts the file in place.
  bool finish();

  const QString& error() const { return error_; }

 private:
  bool fail(const QString& why);
  bool write_bytes(const void* data, std::size_t size);
  bool write_chunk(const char type[4], const std::uint8_t* data, std::size_t size);
  bool deflate_input(const std::uint8_t* data, std::size_t size, bool last);
  void discard();

  AtomicFileStream file_;
  bool open_ = false;
  z_stream* zs_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t rows_written_ = 0;
  std::vector<std::uint8_t> previous_row_;
  std::vector<std::uint8_t> filtered_row_;
  std::vector<std::uint8_t> out_;
  QString error_;
};

}  // namespace tandrel
