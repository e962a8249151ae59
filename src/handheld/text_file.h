// Reading the shell's small text files: settings, joystick and mapping files
// are lines of key, "=" and a decimal value; cheat files are comma-separated.
#pragma once

#include <cstddef>
#include <cstdio>

// Every line is read with a limit of 511 characters.
constexpr size_t TEXT_LINE_SIZE = 512;

// Reads the next line into `line` (TEXT_LINE_SIZE bytes), cut at its first
// line feed and its first carriage return. The rest of a line longer than
// 511 characters is skipped. False at the end of the file.
bool read_text_line(FILE* file, char* line);

// For a "key=value" line: cuts the line at its first "=", and gives the key
// and the value read as a decimal integer. False for comment lines (first
// character "#") and lines without "=".
bool split_key_value(char* line, const char** key, int* value);

// A decimal integer as the files hold it: leading spaces and a sign, digits
// up to the first non-digit; no digits give 0. Values beyond int are clamped.
int parse_decimal(const char* text);

// Reads a decimal (base 10) or hexadecimal (base 16, optional "0x") number at
// the start of a field, after any spaces; reading stops at the first
// character that is no digit. False when the field holds no number.
bool parse_field(const char* text, int base, long* value);

// Copies at most `max_length` bytes of `text` (and never more than fits
// `size` with its terminating zero), without cutting a UTF-8 sequence in two.
void copy_text_cut(char* out, size_t size, const char* text, size_t max_length);
