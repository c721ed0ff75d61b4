# Debian's JUCE has its bundled codecs and image libraries stripped out, so
# the system's copies are linked instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(MORKHAAL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg flac vorbisenc vorbisfile vorbis ogg)
