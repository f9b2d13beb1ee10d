# Turns resources/logo.bmp into a C++ array: the packed DIB after the 14-byte
# file header, aligned for the header's 32-bit fields.
# cmake -DINPUT=logo.bmp -DOUTPUT=logodata.cpp -P embedlogo.cmake
file(READ "${INPUT}" hex OFFSET 14 HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Made from resources/logo.bmp by images/embedlogo.cmake; do not edit.
#include <cstddef>

alignas(4) extern const unsigned char LogoDib[] = {
    ${bytes}
};
extern const std::size_t LogoDibSize = ${size};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
