// A stand-in for a fleet manager's local SDK: an HTTP server on 127.0.0.1 (a
// port the system picks) that records every request's method, path and body
// and answers with a chosen status, or never answers at all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SdkStandIn {
public:
    // status 0: read the request and never answer (the caller gives up).
    explicit SdkStandIn(int status = 200) : status_(status)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at;
        std::memset(&at, 0, sizeof at);
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listener_ < 0 || bind(listener_, (sockaddr *)&at, sizeof at) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, (sockaddr *)&at, &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SdkStandIn()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    int port() const { return port_; }
    void set_status(int status) { status_ = status; }
    // "POST /health {}" for each request so far.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int count(const std::string &request)
    {
        int n = 0;
        for (const std::string &r : requests())
            n += r == request;
        return n;
    }
    // Polls until `request` has come `times` times, or about `ms` milliseconds.
    bool wait_for(const std::string &request, int times, int ms)
    {
        for (int waited = 0; waited < ms; waited += 5) {
            if (count(request) >= times)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return count(request) >= times;
    }
    // Full request texts (headers and body) as received.
    std::vector<std::string> raw()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> status_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> raw_;

    // Waits up to 50 ms for fd to become readable.
    static bool readable(int fd)
    {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 50) > 0;
    }
    void serve()
    {
        while (!stop_) {
            if (!readable(listener_))
                continue;
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            handle(fd);
            close(fd);
        }
    }
    void handle(int fd)
    {
        std::string text;
        size_t body_at = std::string::npos;
        size_t length = 0;
        char buffer[1024];
        while (!stop_ && (body_at == std::string::npos || text.size() < body_at + length)) {
            if (!readable(fd))
                continue;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            text.append(buffer, (size_t)n);
            size_t end = text.find("\r\n\r\n");
            if (body_at == std::string::npos && end != std::string::npos) {
                body_at = end + 4;
                size_t field = text.find("Content-Length: ");
                if (field != std::string::npos && field < end)
                    length = (size_t)std::atoi(text.c_str() + field + 16);
            }
        }
        if (body_at == std::string::npos)
            return;
        size_t space = text.find(' ');
        size_t second = text.find(' ', space + 1);
        std::string line = text.substr(0, second) + " " + text.substr(body_at, length);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(line);
            raw_.push_back(text);
        }
        int status = status_;
        if (status == 0) {
            // Hold the connection until the caller gives up and closes it.
            while (!stop_) {
                if (readable(fd) && recv(fd, buffer, sizeof buffer, 0) <= 0)
                    return;
            }
            return;
        }
        std::string answer = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
};
