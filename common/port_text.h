// Port numbers typed by people: on command lines, in "HOST:PORT" and in the
// environment.
#pragma once

#include <cstdint>

constexpr int32_t PORT_HIGHEST = 65535;

// The port written in `text`: digits only, 1 to 65535. Anything else (an empty
// text, a sign, trailing characters, 0, too large, nullptr) gives 0.
int32_t port_from_text(const char *text);
