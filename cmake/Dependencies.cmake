find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Concurrent DBus)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# The thumbnail engine decodes JPEGs at reduced scale with libjpeg directly.
find_package(JPEG REQUIRED)
# Folder-map images are encoded as PNG row by row with zlib.
find_package(ZLIB REQUIRED)
# find_package(libzip) is broken on Debian 12; pkg-config works.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# The duplicate check proves identity with SHA-256 from OpenSSL's libcrypto; xxHash only narrows.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# The content matcher inflates the text parts of Office documents whole with libdeflate, linked in
# statically so that no library more is loaded at start.
find_library(LIBDEFLATE_STATIC NAMES libdeflate.a REQUIRED)
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
