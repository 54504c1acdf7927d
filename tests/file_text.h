// Test helpers: what a file holds, as text.
#pragma once

#include <cstdio>
#include <string>

// What is left to read of an open file, which is then closed.
inline std::string read_rest_and_close(std::FILE *f)
{
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The whole file at `path`; empty when it cannot be opened.
inline std::string read_file_text(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    return f ? read_rest_and_close(f) : std::string();
}
