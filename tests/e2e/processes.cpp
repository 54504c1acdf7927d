#include "processes.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

bool child_start(Child &child, const std::string &folder, const std::vector<std::string> &args)
{
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0)
        return false;
    if (pipe(out_pipe) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return false;
    }
    int pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // A child never outlives the test that started it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A group of its own, so that stopping it also ends whatever it started.
        setpgid(0, 0);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        close(in_pipe[1]);
        close(out_pipe[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so the group exists before either side goes on
    close(in_pipe[0]);
    close(out_pipe[1]);
    child.pid = pid;
    child.input = in_pipe[1];
    child.output = out_pipe[0];
    fcntl(child.output, F_SETFL, fcntl(child.output, F_GETFL, 0) | O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

void child_say(Child &child, const std::string &line)
{
    std::string text = line + "\n";
    if (child.input >= 0) {
        ssize_t n = write(child.input, text.data(), text.size());
        (void)n;
    }
}

static void read_waiting(Child &child)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = child.output >= 0 ? read(child.output, buffer, sizeof buffer) : -1;
        if (n <= 0)
            break;
        child.pending.append(buffer, (size_t)n);
    }
    size_t end;
    while ((end = child.pending.find('\n')) != std::string::npos) {
        child.lines.push_back(child.pending.substr(0, end));
        child.pending.erase(0, end + 1);
    }
}

static int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool child_wait_for(Child &child, const std::string &text, int ms)
{
    int64_t until = now_ms() + ms;
    size_t checked = 0;
    for (;;) {
        read_waiting(child);
        for (; checked < child.lines.size(); ++checked)
            if (child.lines[checked].find(text) != std::string::npos)
                return true;
        if (now_ms() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void child_read_for(Child &child, int ms)
{
    int64_t until = now_ms() + ms;
    while (now_ms() < until) {
        read_waiting(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    read_waiting(child);
}

int child_count(const Child &child, const std::string &text)
{
    int n = 0;
    for (const std::string &line : child.lines)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}

void child_stop(Child &child)
{
    if (child.pid > 0) {
        // The group id stays the child's own until the child is reaped, so
        // it is reaped only after the group has been told to go.
        const int group = child.pid;
        kill(-group, SIGTERM);
        bool exited = false;
        for (int i = 0; i < 200 && !exited; ++i) {
            siginfo_t info;
            info.si_pid = 0;
            exited = waitid(P_PID, (id_t)child.pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
            if (!exited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Whatever the child started and left behind must not outlive it (it
        // would keep the test's output open after the test has ended).
        kill(-group, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
    if (child.input >= 0)
        close(child.input);
    if (child.output >= 0)
        close(child.output);
    child.input = child.output = -1;
}

std::string make_temp_folder()
{
    char name[] = "/tmp/rink_e2e_XXXXXX";
    char *made = mkdtemp(name);
    return made ? made : "/tmp";
}

void write_file(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
