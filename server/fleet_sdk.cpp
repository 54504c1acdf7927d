/*
 * Makes small HTTP calls to a service on this machine through a state machine held in fleet_sdk,
 * with at most one call in flight. fleet_sdk_ask marks a call as waiting; fleet_sdk_poll picks it
 * up, start_call opens the socket, and advance_call sends the request and reads the answer, over
 * several polls if needed. Success, error and timeout all end in end_call, which frees the socket
 * and decides on a retry. fleet_sdk_open has to come first, because asks and polls do nothing
 * while the port is 0.
 */
#include "server/fleet_sdk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server/operator_log.h"

const char *const fleet_call_paths[FLEET_CALL_COUNT] = {"/ready", "/shutdown", "/health"};

// The socket and the call start at -1, not 0: 0 is a valid descriptor, and fleet_sdk_open closes
// whatever fd holds before it sets up.
FleetSdk fleet_sdk = {0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, -1, -1, 0, 0, 0, 0, {0}, {0}};

namespace {

constexpr uint32_t SDK_ADDRESS = 0x7f000001u;  // 127.0.0.1: the SDK runs beside us, never elsewhere

// The time of the last poll, for retries decided inside a call's steps.
uint32_t poll_now = 0;

// Leaves fd and call at -1, so callers must not touch the socket afterwards. The reason is used
// for failures alone.
void end_call(bool answered, const char *reason)
{
    FleetSdk &f = fleet_sdk;
    if (f.fd != -1)
        close(f.fd);
    f.fd = -1;
    if (f.call < 0 || f.call >= FLEET_CALL_COUNT)
        return;
    const char *path = fleet_call_paths[f.call];
    if (answered) {
        f.answered[f.call]++;
        // Health is the routine call; the others are worth a line.
        if (f.call != FLEET_HEALTH)
            operator_log_line("fleet %s answered", path);
    } else {
        f.failed[f.call]++;
        if (f.reportFailures)
            std::fprintf(stderr, "fleet: POST %s to 127.0.0.1:%d failed: %s\n", path, f.port, reason);
        // start_call cleared the waiting mark, so a retry has to set it again. A call that fails
        // at 5000 ms may start again from 6000 ms.
        if (f.call != FLEET_HEALTH) {
            f.waiting[f.call] = 1;
            f.retryAtMs[f.call] = poll_now + FLEET_RETRY_MS;
        }
    }
    f.call = -1;
}

// May already have ended the call on return, when the socket or the connect fails at once; fd is
// then -1 again.
void start_call(FleetCall call, uint32_t now)
{
    FleetSdk &f = fleet_sdk;
    f.waiting[call] = 0;
    f.call = call;
    f.startedMs = now;
    f.requestSent = 0;
    f.answerLength = 0;
    f.answer[0] = 0;
    f.requestLength = fleet_request_text(f.request, FLEET_REQUEST_SIZE, call, f.port);
    f.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (f.fd < 0) {
        end_call(false, std::strerror(errno));
        return;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(SDK_ADDRESS);
    to.sin_port = htons((uint16_t)f.port);
    // On a non-blocking socket EINPROGRESS means that the connect is still under way; connected()
    // picks up its outcome later.
    if (connect(f.fd, (const sockaddr *)&to, sizeof to) != 0 && errno != EINPROGRESS)
        end_call(false, std::strerror(errno));
}

// Whether the socket's connect has finished; a failed connect ends the call.
bool connected()
{
    FleetSdk &f = fleet_sdk;
    pollfd p = {f.fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    // A socket also turns writable when its connect fails, so SO_ERROR tells the two outcomes
    // apart.
    if (getsockopt(f.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    if (error != 0) {
        end_call(false, std::strerror(error));
        return false;
    }
    return true;
}

void finish_answer()
{
    FleetSdk &f = fleet_sdk;
    int status = fleet_answer_status(f.answer, f.answerLength);
    if (status >= 200 && status < 300) {
        end_call(true, "");
        return;
    }
    char reason[48];
    if (status < 0)
        std::snprintf(reason, sizeof reason, "no HTTP answer");
    else
        std::snprintf(reason, sizeof reason, "HTTP status %d", status);
    end_call(false, reason);
}

// Resumes from requestSent and answerLength, so a partial send or a split answer continues at the
// next poll. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
// which would by default end the process.
void advance_call()
{
    FleetSdk &f = fleet_sdk;
    if (f.requestSent < f.requestLength) {
        if (f.requestSent == 0 && !connected())
            return;
        ssize_t n = send(f.fd, f.request + f.requestSent, (size_t)(f.requestLength - f.requestSent),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                end_call(false, std::strerror(errno));
            return;
        }
        f.requestSent += (int32_t)n;
        if (f.requestSent < f.requestLength)
            return;
    }
    for (;;) {
        ssize_t n =
            recv(f.fd, f.answer + f.answerLength, (size_t)(FLEET_ANSWER_SIZE - 1 - f.answerLength), MSG_DONTWAIT);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                end_call(false, std::strerror(errno));
            return;
        }
        f.answerLength += (int32_t)n;
        // Keeps the answer terminated for strstr; recv is given one byte less than the buffer to
        // leave room for this.
        f.answer[f.answerLength] = 0;
        // The headers are enough; the body is not needed.
        if (n == 0 || f.answerLength >= FLEET_ANSWER_SIZE - 1 || std::strstr(f.answer, "\r\n\r\n")) {
            finish_answer();
            return;
        }
    }
}

}  // namespace

void fleet_sdk_open(int32_t port, int32_t report_failures, uint32_t now)
{
    // Must run before the port is stored, since closing sets it to 0.
    fleet_sdk_close();
    FleetSdk &f = fleet_sdk;
    std::memset(f.waiting, 0, sizeof f.waiting);
    std::memset(f.answered, 0, sizeof f.answered);
    std::memset(f.failed, 0, sizeof f.failed);
    std::memset(f.retryAtMs, 0, sizeof f.retryAtMs);
    f.port = port;
    f.reportFailures = report_failures;
    // Backdated by one interval so that the first poll finds health due. The unsigned wrap is
    // harmless: with now at 500 the stored value wraps, yet now minus it is still 2000.
    f.healthAskedMs = now - FLEET_HEALTH_INTERVAL_MS;
    poll_now = now;
}

void fleet_sdk_ask(FleetCall call)
{
    if (fleet_sdk.port == 0 || call < 0 || call >= FLEET_CALL_COUNT || fleet_sdk.waiting[call])
        return;
    fleet_sdk.waiting[call] = 1;
    fleet_sdk.retryAtMs[call] = poll_now;
}

void fleet_sdk_poll(uint32_t now)
{
    FleetSdk &f = fleet_sdk;
    if (f.port == 0)
        return;
    poll_now = now;
    if ((uint32_t)(now - f.healthAskedMs) >= FLEET_HEALTH_INTERVAL_MS) {
        f.healthAskedMs = now;
        fleet_sdk_ask(FLEET_HEALTH);
    }
    if (f.fd == -1) {
        // Goes on to the next waiting call when one fails to start at once, and stops as soon as a
        // socket is open. The signed difference keeps the retry comparison right when the
        // millisecond clock wraps.
        for (int call = 0; call < FLEET_CALL_COUNT && f.fd == -1; call++)
            if (f.waiting[call] && (int32_t)(now - f.retryAtMs[call]) >= 0)
                start_call((FleetCall)call, now);
    }
    if (f.fd == -1)
        return;
    if ((uint32_t)(now - f.startedMs) >= FLEET_CALL_LIMIT_MS) {
        end_call(false, "no answer in time");
        return;
    }
    advance_call();
}

void fleet_sdk_close()
{
    if (fleet_sdk.fd != -1)
        close(fleet_sdk.fd);
    fleet_sdk.fd = -1;
    fleet_sdk.call = -1;
    fleet_sdk.port = 0;
}

int fleet_request_text(char *out, int size, FleetCall call, int32_t port)
{
    if (call < 0 || call >= FLEET_CALL_COUNT)
        return 0;
    int n = std::snprintf(out, (size_t)size,
                          "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}",
                          fleet_call_paths[call], port);
    // snprintf returns the length the full text needs, so n equal to size already means a cut
    // request.
    return n > 0 && n < size ? n : 0;
}

int fleet_answer_status(const char *answer, int length)
{
    // "HTTP/1.1 200 OK\r\n": the code stands at 9..11 and the line is complete.
    const int code_at = 9;
    // The length check comes first so that indexes up to 11 are within the answer.
    if (length < code_at + 3 || std::strncmp(answer, "HTTP/1.", 7) != 0 || answer[8] != ' ')
        return -1;
    if (std::memchr(answer, '\n', (size_t)length) == nullptr)
        return -1;
    int status = 0;
    for (int i = code_at; i < code_at + 3; i++) {
        if (answer[i] < '0' || answer[i] > '9')
            return -1;
        // For "200" the status grows 2, 20, 200.
        status = status * 10 + (answer[i] - '0');
    }
    return status;
}
