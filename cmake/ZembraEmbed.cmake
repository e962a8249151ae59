# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=kName -P ZembraEmbed.cmake:
# a source that holds FILE's bytes as `const unsigned char NAME[]` and their
# count as `const unsigned long NAMESize`, for a program that carries a file
# inside itself.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.new
  "// Written by the build from ${INPUT}; not edited.\n"
  "extern const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
  "extern const unsigned long ${NAME}Size = ${size};\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
