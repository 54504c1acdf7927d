// Child processes for the end-to-end tests: started with a working folder,
// standard input and output on pipes, read line by line with a time limit,
// and stopped by their own process id.
#pragma once

#include <string>
#include <vector>

struct Child {
    int pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // the child's standard output (non-blocking)
    std::string pending;
    std::vector<std::string> lines;  // every line read so far
};

// Starts program with arguments in folder; false when it cannot start.
bool child_start(Child &child, const std::string &folder, const std::vector<std::string> &args);
void child_say(Child &child, const std::string &line);
// Reads what is waiting, then until a line contains `text` or `ms` pass.
// Returns true when such a line has been read (now or before).
bool child_wait_for(Child &child, const std::string &text, int ms);
// Reads for `ms` milliseconds.
void child_read_for(Child &child, int ms);
int child_count(const Child &child, const std::string &text);
// SIGTERM to the child's process group, then SIGKILL after a grace time;
// reaps the child and leaves nothing of its group running.
void child_stop(Child &child);

// A fresh folder under the system's temporary folder.
std::string make_temp_folder();
void write_file(const std::string &path, const std::string &text);
