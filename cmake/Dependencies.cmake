# System libraries. Debian's JUCE uses the system codecs instead of its bundled copies.
find_package(PkgConfig REQUIRED)
pkg_check_modules(THUDSMITH_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(Threads REQUIRED)
