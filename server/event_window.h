// Event log entries as they travel in a Snapshot's event window.
#pragma once

#include <cstdint>

#include "net/messages.h"
#include "sim/rules/event_log.h"

// The window of at most 15 events from log index `ack` up to event_count
// (counted modulo 65536).
void build_event_window(SnapshotEvents &out, int32_t ack);
