# System libraries. Debian's JUCE uses the system codecs instead of its bundled copies.
find_package(PkgConfig REQUIRED)
pkg_check_modules(THUDSMITH_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# MATCH: FFTs of its spectrogram distance, and its optimiser.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(NLOPT REQUIRED IMPORTED_TARGET nlopt)
# Outside XML (states, presets) is read by expat, strict and linear, never by the framework's parser;
# preset payloads are unpacked by zlib directly, so that the gzip trailer is checked.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
