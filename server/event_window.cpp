// Event log entries as they travel in a Snapshot's event window.
#include "server/event_window.h"

#include <cstring>

void build_event_window(SnapshotEvents &out, int32_t ack)
{
    ack &= 0xffff;
    int32_t waiting = ((int32_t)event_count - ack) & 0xffff;
    if (waiting > MAX_EVENTS_PER_SNAPSHOT)
        waiting = MAX_EVENTS_PER_SNAPSHOT;
    out.count = waiting;
    out.firstEvent = ack;
    for (int i = 0; i < waiting; ++i) {
        net_event_from_log(out.events[i], event_log[(ack + i) & 0xffff]);
    }
}
