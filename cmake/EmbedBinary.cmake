# cmake -DINPUT=file.bin -DOUTPUT=file.cpp -DNAME=kName -P EmbedBinary.cmake
# Writes a C++ source defining `extern const unsigned char NAME[]` and
# `extern const unsigned long NAMESize` with the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Made by cmake/EmbedBinary.cmake from ${INPUT}; do not edit.\n"
  "extern const unsigned char ${NAME}[] = {\n    ${bytes}\n};\n"
  "extern const unsigned long ${NAME}Size = ${size};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
