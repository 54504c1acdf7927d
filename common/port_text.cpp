/*
 * Turns typed digits into a port number, with 0 as the refusal.
 */
#include "common/port_text.h"

int32_t port_from_text(const char *text)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    int32_t port = 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + (*c - '0');
        // Tested after each digit, so port never exceeds 655359 and cannot overflow.
        if (port > PORT_HIGHEST)
            return 0;
    }
    return port;
}
