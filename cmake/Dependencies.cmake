# Every outside library of the build, found in one place.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# libzip's CMake package is broken on Debian 12; its pkg-config file works.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBXCRYPT REQUIRED IMPORTED_TARGET libxcrypt)

if(NORVALE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# The server's allocator (see server/CMakeLists.txt), linked even though no code names it.
if(NOT NORVALE_SANITIZE)
  find_library(NORVALE_TCMALLOC NAMES tcmalloc_minimal REQUIRED)
  set(CMAKE_LINK_LIBRARY_USING_NORVALE_ALWAYS "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
  set(CMAKE_LINK_LIBRARY_USING_NORVALE_ALWAYS_SUPPORTED TRUE)
endif()

# The desktop client: Qt 6 with QCoro for its asynchronous flows.
if(NORVALE_BUILD_CLIENT)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Charts Bluetooth Test)
  find_package(QCoro6 REQUIRED COMPONENTS Core Network)
  pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
endif()
