// tandrel-bomb-files FOLDER: writes the decompression bombs of bench/thumb_bombs.sh into FOLDER,
// then prints one line per file: its name and what it declares.

#include "thumbs/bomb_fixtures.h"
#include "thumbs/thumb_fixtures.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace tandrel::test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tandrel-bomb-files FOLDER\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  // Grey rows of zeros (a filter byte and the pixels), as a real encoder would deflate them.
  const auto grey_png = [](unsigned side) {
    return png_declaring(side, side, deflated_zeros(std::uint64_t(side + 1) * side), 0);
  };
  struct Bomb {
    std::string name;
    std::string declares;
    std::string bytes;
    bool as_docx_thumbnail = false;
  };
  const std::vector<Bomb> bombs = {
      {"arith-progressive-65500.jpg", "65500 x 65500", jpeg_bomb(65500, 65500, JpegCoding::ArithmeticProgressive)},
      {"arith-progressive-30000.jpg", "30000 x 30000", jpeg_bomb(30000, 30000, JpegCoding::ArithmeticProgressive)},
      {"arith-65500.jpg", "65500 x 65500", jpeg_bomb(65500, 65500, JpegCoding::Arithmetic)},
      {"grey-16000.png", "16000 x 16000", grey_png(16000)},
      {"screen-14000.gif", "screen 14000 x 14000", gif_screen_bomb(14000, 14000)},
      {"tall-67108000.tif", "1 x 67108000", tiff_strip(1, 67108000, deflated_zeros(67108000), true)},
      {"wide-67108000.tif", "67108000 x 1", tiff_strip(67108000, 1, deflated_zeros(67108000), true)},
      {"cut-16000x16700.bmp", "16000 x 16700", truncated_bmp(16000, 16700)},
      {"thumbnail-16000.docx", "16000 x 16000", jpeg_bomb(16000, 16000, JpegCoding::Baseline), true},
      // Within the pixel limit: the budget, the side limit and the row check decide.
      {"arith-progressive-12000.jpg", "12000 x 12000 4:4:4", jpeg_bomb(12000, 12000, JpegCoding::ArithmeticProgressive)},
      {"arith-progressive-12000-420.jpg", "12000 x 12000 4:2:0", jpeg_bomb(12000, 12000, JpegCoding::ArithmeticProgressive, true)},
      {"grey-13000.png", "13000 x 13000", grey_png(13000)},
      {"tall-1000000.tif", "1 x 1000000", tiff_strip(1, 1000000, deflated_zeros(1000000), true)},
      {"cut-12000x12000.bmp", "12000 x 12000", truncated_bmp(12000, 12000)},
  };
  for (const Bomb& bomb : bombs) {
    const std::string path = folder + "/" + bomb.name;
    if (bomb.as_docx_thumbnail) write_zip(path, {{"docProps/thumbnail.jpeg", bomb.bytes}});
    else write_bytes(path, bomb.bytes);
    std::printf("%s\t%s\n", bomb.name.c_str(), bomb.declares.c_str());
  }
  return 0;
}
