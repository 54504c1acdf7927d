// The side a process takes in the match, as far as the match rules need to
// know it. The rules keep none of it: the process owns its role (HostRole,
// common/host_role.h) and hands this record to every rule that acts
// differently on one side or the other, so two worlds and two matches can be
// stepped in one process. It sits here, below the simulation, because both
// the role and the rules name it.
#pragma once

struct RulesSide {
    bool authoritative;  // decides the match: places the puck, counts matches, logs events
    bool unattended;     // nobody plays here, so nothing is read back into a feed
};
