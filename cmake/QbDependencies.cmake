# Third-party libraries, all from Debian packages (tools/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Needed only for what is built beside the program.
if(QB_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Reads back the codes the renderer draws.
  find_package(ZXing 1.4 REQUIRED)
endif()
if(QB_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(date REQUIRED)

pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
# The protected form of secrets at rest.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The diagnostics archive.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# Print pipeline: text, images and codes.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
# Product thumbnails: JPEG decoded at reduced size.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# Checks a PNG's compressed data before it is decoded.
find_package(ZLIB REQUIRED)
# Encodes rendered receipts and labels (grey, RGB or RGBA as the pixels need).
find_package(PNG REQUIRED)
# zint ships neither a pkg-config file nor a CMake package.
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(Zint::Zint UNKNOWN IMPORTED)
set_target_properties(Zint::Zint PROPERTIES
  IMPORTED_LOCATION "${ZINT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")

# The print fonts, compiled into the program (fonts-inter, fonts-noto-core).
find_file(QB_FONT_INTER_REGULAR Inter-Regular.otf
  PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH REQUIRED)
find_file(QB_FONT_INTER_BOLD Inter-Bold.otf
  PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH REQUIRED)
find_file(QB_FONT_NOTO_SANS_REGULAR NotoSans-Regular.ttf
  PATHS /usr/share/fonts/truetype/noto NO_DEFAULT_PATH REQUIRED)

# Staff sign-in: phone numbers with their numbering metadata (libphonenumber
# ships neither a pkg-config file nor a CMake package; its generated headers
# need protobuf) and region names and language tags from ICU.
find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
find_library(PROTOBUF_LIBRARY protobuf REQUIRED)
add_library(PhoneNumber::PhoneNumber UNKNOWN IMPORTED)
set_target_properties(PhoneNumber::PhoneNumber PROPERTIES
  IMPORTED_LOCATION "${PHONENUMBER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${PHONENUMBER_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${PROTOBUF_LIBRARY}")
pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)

# The GUI: Dear ImGui 1.86 (a static archive with the SDL2 and OpenGL3
# backends and the FreeType builder), SDL2, and OpenGL through Mesa.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The kit's faces from their packages (fonts-jetbrains-mono, fonts-noto-core).
find_path(QB_FONT_JETBRAINS_MONO_DIR JetBrainsMono-Regular.ttf
  PATHS /usr/share/fonts/truetype/jetbrains-mono NO_DEFAULT_PATH REQUIRED)
find_path(QB_FONT_NOTO_DIR NotoSansSymbols2-Regular.ttf
  PATHS /usr/share/fonts/truetype/noto NO_DEFAULT_PATH REQUIRED)
# The archive needs FreeType, stb, SDL2 and GL after it on the link line; the
# plain flags keep them there even when another target pulled them in first.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
set_property(TARGET PkgConfig::IMGUI APPEND PROPERTY INTERFACE_LINK_LIBRARIES
  -lstb -lfreetype PkgConfig::SDL2 OpenGL::GL ${CMAKE_DL_LIBS})
