// The fleet manager's local SDK (Agones) over HTTP on 127.0.0.1.
//
// When the environment names the SDK's port, the server tells the fleet it is
// ready once its game port is open, reports health every two seconds while
// its tick loop runs, and with --shutdown-after-game asks to be shut down
// after a Game. Every call is one short HTTP/1.1 POST with the body "{}" on a
// non-blocking socket, advanced a step at every loop pass and given up after
// FLEET_CALL_LIMIT_MS, so a slow or absent SDK never holds up a tick. A
// failed call changes nothing in the game; with failure reports on, one line
// on stderr says what failed. The SDK may start after the server, so a failed
// /ready or /shutdown is asked again FLEET_RETRY_MS later until it is
// answered; a failed /health is not (the next one is due soon anyway).
#pragma once

#include <cstdint>

constexpr const char *FLEET_SDK_PORT_VARIABLE = "AGONES_SDK_HTTP_PORT";
constexpr uint32_t FLEET_HEALTH_INTERVAL_MS = 2000;
constexpr uint32_t FLEET_CALL_LIMIT_MS = 1000;
constexpr uint32_t FLEET_RETRY_MS = 1000;
constexpr int FLEET_REQUEST_SIZE = 256;
constexpr int FLEET_ANSWER_SIZE = 512;  // only the status line and headers are read

// The calls, in the order they go out when several wait.
enum FleetCall {
    FLEET_READY = 0,
    FLEET_SHUTDOWN = 1,
    FLEET_HEALTH = 2,
};
constexpr int FLEET_CALL_COUNT = 3;
extern const char *const fleet_call_paths[FLEET_CALL_COUNT];  // "/ready", "/shutdown", "/health"

struct FleetSdk {
    int32_t port;                          // the SDK's TCP port on 127.0.0.1; 0: no fleet manager
    int32_t reportFailures;                // a line on stderr for each failed call
    int32_t waiting[FLEET_CALL_COUNT];     // asked for and not yet started
    uint32_t retryAtMs[FLEET_CALL_COUNT];  // a waiting call that failed starts from then on
    int32_t answered[FLEET_CALL_COUNT];    // calls answered with a 2xx status
    int32_t failed[FLEET_CALL_COUNT];
    uint32_t healthAskedMs;  // when /health was last asked for
    // The call in flight: socket (-1 none), which call, when it started, how
    // much of the request went out and what came back so far.
    int fd;
    int32_t call;
    uint32_t startedMs;
    int32_t requestLength;
    int32_t requestSent;
    int32_t answerLength;
    char request[FLEET_REQUEST_SIZE];
    char answer[FLEET_ANSWER_SIZE];
};
extern FleetSdk fleet_sdk;

// Starts talking to the SDK on `port` (0 turns it off); the first /health is
// due at once.
void fleet_sdk_open(int32_t port, int32_t report_failures, uint32_t now);
// Asks for one call now (a call already waiting is not asked twice).
void fleet_sdk_ask(FleetCall call);
// Never waits: asks for /health when due, gives up a call that has taken
// FLEET_CALL_LIMIT_MS, otherwise advances the call in flight as far as it can
// go without blocking, and starts the next waiting call.
void fleet_sdk_poll(uint32_t now);
// Drops the call in flight and turns the SDK off.
void fleet_sdk_close();

// The HTTP request of a call. Returns its length, 0 when it does not fit.
int fleet_request_text(char *out, int size, FleetCall call, int32_t port);
// The status code of an answer's status line ("HTTP/1.x NNN ..."), -1 when
// the line is not complete or not one.
int fleet_answer_status(const char *answer, int length);
