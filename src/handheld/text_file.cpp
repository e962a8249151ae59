#include "handheld/text_file.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

bool read_text_line(FILE* file, char* line)
{
    if (!fgets(line, int(TEXT_LINE_SIZE), file))
        return false;
    size_t length = strlen(line);
    if (length == TEXT_LINE_SIZE - 1 && line[length - 1] != '\n') {
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    line[strcspn(line, "\n")] = '\0';
    line[strcspn(line, "\r")] = '\0';
    return true;
}

bool split_key_value(char* line, const char** key, int* value)
{
    if (line[0] == '#')
        return false;
    char* equals = strchr(line, '=');
    if (!equals)
        return false;
    *equals = '\0';
    *key = line;
    *value = parse_decimal(equals + 1);
    return true;
}

int parse_decimal(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

bool parse_field(const char* text, int base, long* value)
{
    while (isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '\0')
        return false;
    char* end = nullptr;
    long v = strtol(text, &end, base);
    if (end == text)
        return false;
    *value = v;
    return true;
}

void copy_text_cut(char* out, size_t size, const char* text, size_t max_length)
{
    if (size == 0)
        return;
    size_t length = strnlen(text, max_length);
    if (length > size - 1)
        length = size - 1;
    // Back off to the start of a multi-byte sequence that would be cut.
    if (length < strlen(text)) {
        size_t start = length;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (start < length)
            length = start;
    }
    memcpy(out, text, length);
    out[length] = '\0';
}
