/*
 * Holds the process's role, not hosting at first, and reduces it to the rules' two flags.
 */
#include "common/host_role.h"

HostRole host_role = {false, false, -1, PLAYER_LIMIT_HOSTED, {}};

RulesSide host_rules_side() { return RulesSide{host_role.hosting, host_role.dedicated}; }
