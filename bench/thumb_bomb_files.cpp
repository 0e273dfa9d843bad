// tandrel-bomb-files FOLDER: writes the decompression bombs of bench/thumb_bombs.sh into FOLDER,
// then prints one line per measurement: the file's name, what it declares, and how it is
// measured ("engine": our own paths alone; "service": with the desktop's thumbnailers
// registered; "excel4": `tandrel-cli excel --thumbnails` on four copies of the file).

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
  const std::string two_colours = png_chunk_bytes("PLTE", std::string("\0\0\0\xFF\xFF\xFF", 6)) +
                                  png_chunk_bytes("tRNS", std::string(1, '\0'));
  struct Bomb {
    std::string name;
    std::string declares;
    std::string bytes;
    std::string mode = "engine";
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
      {"thumbnail-16000.docx", "16000 x 16000", jpeg_bomb(16000, 16000, JpegCoding::Baseline), "engine", true},
      // Within the pixel limit: the budget, the side limit and the row check decide.
      {"arith-progressive-12000.jpg", "12000 x 12000 4:4:4", jpeg_bomb(12000, 12000, JpegCoding::ArithmeticProgressive)},
      {"arith-progressive-12000-420.jpg", "12000 x 12000 4:2:0", jpeg_bomb(12000, 12000, JpegCoding::ArithmeticProgressive, true)},
      {"grey-13000.png", "13000 x 13000", grey_png(13000)},
      {"tall-1000000.tif", "1 x 1000000", tiff_strip(1, 1000000, deflated_zeros(1000000), true)},
      {"cut-12000x12000.bmp", "12000 x 12000", truncated_bmp(12000, 12000)},
      // Just under the pixel limit: scans, conversion copies, the fit, the wrapped header.
      {"scans-400.jpg", "13376^2 grey, 400 scans", progressive_scan_bomb(13376, 400)},
      {"scans-100.jpg", "13376^2 grey, 100 scans", progressive_scan_bomb(13376, 100)},
      {"screen-13376.gif", "screen 13376^2, transp.", gif_screen_bomb(13376, 13376, true)},
      {"rgba-13376.png", "13376^2 RGBA", png_of_zeros(13376, 13376, 6, 8)},
      {"grey-alpha-13376.png", "13376^2 grey+alpha", png_of_zeros(13376, 13376, 4, 8)},
      {"palette-1bit-13376.png", "13376^2 1-bit pal.+tRNS", png_of_zeros(13376, 13376, 3, 1, two_colours)},
      {"grey16-13376.png", "13376^2 16-bit grey", png_of_zeros(13376, 13376, 0, 16)},
      {"rgba16-9700.png", "9700^2 16-bit RGBA", png_of_zeros(9700, 9700, 6, 16)},
      {"rle8-13376.bmp", "13376^2 RLE8", rle8_bmp(13376, 13376)},
      {"ico-13376-named.png", "ICO 16^2 of PNG 13376^2", ico_wrapping_png(png_of_zeros(13376, 13376, 6, 8))},
      {"scans-100.docx", "thumbnail: 100 scans", progressive_scan_bomb(13376, 100), "engine", true},
      // Over the limit, refused by our decoder; the desktop's thumbnailers are registered.
      {"svc-grey-16000.png", "16000^2 grey", png_of_zeros(16000, 16000, 0, 8), "service"},
      {"svc-screen-14000.gif", "screen 14000^2", gif_screen_bomb(14000, 14000, true), "service"},
      {"svc-screen-30000.gif", "screen 30000^2", gif_screen_bomb(30000, 30000, true), "service"},
      {"svc-rgba-20000.png", "20000^2 RGBA", png_of_zeros(20000, 20000, 6, 8), "service"},
      // Sixteen export workers at once.
      {"excel-screen-13376.gif", "4 x screen 13376^2", gif_screen_bomb(13376, 13376, true), "excel4"},
  };
  for (const Bomb& bomb : bombs) {
    const std::string path = folder + "/" + bomb.name;
    if (bomb.as_docx_thumbnail) write_zip(path, {{"docProps/thumbnail.jpeg", bomb.bytes}});
    else write_bytes(path, bomb.bytes);
    std::printf("%s\t%s\t%s\n", bomb.name.c_str(), bomb.declares.c_str(), bomb.mode.c_str());
  }
  return 0;
}
