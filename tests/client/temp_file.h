// Scratch files of a test process: named after the process, so that test
// binaries running side by side never share one, and removed at exit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

inline std::string temp_file(const char *name)
{
    static struct Cleanup {
        std::vector<std::string> paths;
        ~Cleanup()
        {
            for (const std::string &p : paths)
                std::remove(p.c_str());
        }
    } cleanup;
    std::string path = std::string(::testing::TempDir()) + "rink_client_" + std::to_string(getpid()) + "_" + name;
    cleanup.paths.push_back(path);
    return path;
}
