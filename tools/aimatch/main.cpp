// Headless AI matches: plays whole Games between two AI teams for a list of
// seeds and prints the figures of each and their averages.
//
//   rink_aimatch [--games N] [--first-seed S] [--per-side K] [--period-ticks T] [--max-ticks M]
//                [--red-level L] [--blue-level L] [--person passive|caller]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/ai/ai.h"
#include "tools/aimatch/ai_match.h"

namespace {

// The caller picks the stream: --help prints to stdout and returns success, while bad arguments
// print to stderr and end with status 2.
void usage(FILE *out)
{
    std::fprintf(out, "usage: rink_aimatch [--games N] [--first-seed S] [--per-side K] [--period-ticks T] "
                      "[--max-ticks M] [--trace-every N] [--red-only 1] [--blue-only 1] [--play-log 1]\n"
                      "       [--red-level L] [--blue-level L] [--person passive|caller]\n"
                      "  --games N         matches to play, seeds S, S+1, ... (default 10)\n"
                      "  --first-seed S    the first match's face-off seed (default 1)\n"
                      "  --per-side K      AI players a side, 1 to 5 (default 5)\n"
                      "  --period-ticks T  shorten every period to T ticks (default: 30000, a whole period)\n"
                      "  --max-ticks M     stop a match after M ticks (default: at game over)\n"
                      "  --trace-every N   print the match state and every skater every N ticks\n"
                      "  --red-only 1      only Red takes the ice (skaters against an empty rink)\n"
                      "  --blue-only 1     only Blue takes the ice\n"
                      "  --play-log 1      a line for every shot on goal (where from, how fast, what stopped it),\n"
                      "                    every skater down over 3 s, and the swings of each match\n"
                      "  --red-level L     Red's computer players play easy, normal or hard (default normal)\n"
                      "  --blue-level L    Blue's likewise\n"
                      "  --person HOW      a scripted person on Red in place of a computer player: passive\n"
                      "                    (stands where it spawned, never presses a key) or caller (the same,\n"
                      "                    holding the call-for-the-puck key); its downs and passes are printed\n");
}

// Returns false and touches nothing when arg is another option, so main can try the options one
// after another. On a match it steps i onto the value, and a missing or malformed value ends the
// process here instead of returning.
bool number_option(const char *arg, const char *name, int argc, char **argv, int &i, long &out)
{
    if (std::strcmp(arg, name) != 0)
        return false;
    if (i + 1 >= argc) {
        usage(stderr);
        std::exit(2);
    }
    char *end = nullptr;
    out = std::strtol(argv[++i], &end, 10);
    // The first test catches a value with no digits, such as "x"; the second catches trailing
    // characters, so "10x" is refused rather than read as 10.
    if (end == argv[i] || *end != 0) {
        usage(stderr);
        std::exit(2);
    }
    return true;
}

// "--NAME WORD" with WORD one of `words` (count of them): its index in out.
bool word_option(const char *arg, const char *name, int argc, char **argv, int &i, const char *const *words, int count,
                 int32_t &out)
{
    if (std::strcmp(arg, name) != 0)
        return false;
    // A missing word and an unknown word both fall through to the usage text and exit below. Only
    // a match moves i, so the word is not read again as an option.
    if (i + 1 < argc)
        for (int w = 0; w < count; w++)
            if (std::strcmp(argv[i + 1], words[w]) == 0) {
                out = w;
                i++;
                return true;
            }
    usage(stderr);
    std::exit(2);
}

// The index of a word is stored directly in ai_match_person, so the order must follow
// AiMatchPerson: "caller" is at 2, which is AI_MATCH_CALLER.
const char *const person_words[] = {"none", "passive", "caller"};

}  // namespace

int main(int argc, char **argv)
{
    // Zero for period_ticks and max_ticks leaves periods at full length and matches unlimited,
    // since ai_match_play acts only on positive values.
    long games = 10, first = 1, per_side = 5, period_ticks = 0, max_ticks = 0, trace_every = 0, red_only = 0,
         blue_only = 0, play_log = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0) {
            usage(stdout);
            return 0;
        }
        // The chain stops at the first option that matches, so one value is consumed per turn.
        // With "--games 3", number_option moves i to the "3" and the loop's own i++ moves on to
        // the next option.
        if (number_option(a, "--games", argc, argv, i, games) ||
            number_option(a, "--first-seed", argc, argv, i, first) ||
            number_option(a, "--per-side", argc, argv, i, per_side) ||
            number_option(a, "--period-ticks", argc, argv, i, period_ticks) ||
            number_option(a, "--max-ticks", argc, argv, i, max_ticks) ||
            number_option(a, "--trace-every", argc, argv, i, trace_every) ||
            number_option(a, "--red-only", argc, argv, i, red_only) ||
            number_option(a, "--blue-only", argc, argv, i, blue_only) ||
            number_option(a, "--play-log", argc, argv, i, play_log) ||
            word_option(a, "--red-level", argc, argv, i, ai_level_names, AI_LEVEL_COUNT, ai_new_level[0]) ||
            word_option(a, "--blue-level", argc, argv, i, ai_level_names, AI_LEVEL_COUNT, ai_new_level[1]) ||
            word_option(a, "--person", argc, argv, i, person_words, 3, ai_match_person))
            continue;
        // Reached only by an argument that is no known option; bad values have already ended the
        // process inside the helpers.
        usage(stderr);
        return 2;
    }
    // At least one game also keeps the per-game divisions at the end away from zero.
    if (games < 1 || per_side < 1 || per_side > 5) {
        usage(stderr);
        return 2;
    }
    ai_match_trace_every = (int32_t)trace_every;
    ai_match_red_only = (int32_t)red_only;
    ai_match_blue_only = (int32_t)blue_only;
    ai_match_play_log = (int32_t)play_log;
    // Stays outside the match loop because the tables are set up once per process.
    ai_match_prepare();
    double goals = 0, shots = 0, saves = 0, cpu = 0, goal_gap = 0;
    int both = 0, longest_down = 0;
    long person_downs = 0, spawn_downs = 0, passes = 0, stolen = 0, person_ticks = 0, person_longest = 0;
    long tried = 0, reached = 0;
    for (long g = 0; g < games; g++) {
        // Seeds run consecutively: --first-seed 5 with --games 3 plays 5, 6 and 7.
        const uint32_t seed = (uint32_t)(first + g);
        AiMatchFigures f = ai_match_play(seed, (int)per_side, (int32_t)period_ticks, (int32_t)max_ticks);
        // Times are converted at 100 ticks a second, so 250 ticks print as 2.50 s; 6000 ticks make
        // a minute.
        std::printf("seed %u goals %d %d shots %d %d saves %d %d periods %d ticks %d down_share %.4f "
                    "longest_down %.2f s boards_still %.2f s cpu %.1f s\n",
                    seed, f.goals[0], f.goals[1], f.shots[0], f.shots[1], f.saves[0], f.saves[1], f.periods, f.ticks,
                    f.downShare, f.longestDown / 100.0, f.longestBoards / 100.0, f.cpuSeconds);
        if (ai_match_person != AI_MATCH_NO_PERSON)
            std::printf("  person downs %d by_spawn %d longest_down %.2f s passes_tried %d passes_reached %d "
                        "passes_received %d stolen %d on_ice %.1f min\n",
                        f.personDowns, f.personSpawnDowns, f.personLongestDown / 100.0, f.passesTried, f.passesReached,
                        f.passesToPerson, f.stolenFromPerson, f.personTicks / 6000.0);
        // Shows each result as its match ends, even when the output goes to a pipe or file.
        std::fflush(stdout);
        person_downs += f.personDowns;
        spawn_downs += f.personSpawnDowns;
        passes += f.passesToPerson;
        tried += f.passesTried;
        reached += f.passesReached;
        stolen += f.stolenFromPerson;
        person_ticks += f.personTicks;
        if (f.personLongestDown > person_longest)
            person_longest = f.personLongestDown;
        // Positive when Red is ahead: a 5-2 match and a 1-3 match add 3 and -2, giving a mean of
        // 0.50.
        goal_gap += f.goals[0] - f.goals[1];
        goals += f.goals[0] + f.goals[1];
        shots += f.shots[0] + f.shots[1];
        saves += f.saves[0] + f.saves[1];
        cpu += f.cpuSeconds;
        // Adds 1 for a match in which both teams scored, otherwise 0.
        both += f.goals[0] > 0 && f.goals[1] > 0;
        if (f.longestDown > longest_down)
            longest_down = f.longestDown;
    }
    // The save share is pooled over all shots, not averaged per match: 1 of 2 and 9 of 10 give 10
    // / 12 = 0.83, not 0.70. Without any shots it prints 0.
    std::printf("games %ld goals_per_game %.2f both_scored %d shots_per_game %.2f save_share %.2f "
                "longest_down %.2f s cpu_per_game %.1f s\n",
                games, goals / games, both, shots / games, shots > 0 ? saves / shots : 0.0, longest_down / 100.0,
                cpu / games);
    std::printf("red_minus_blue_per_game %.2f\n", goal_gap / games);
    // Rates are per minute the person's skater was on the ice, pooled over all matches: 30 passes
    // in 90000 ticks give 30 * 6000 / 90000 = 2.00. They print as 0 if it never took the ice. The
    // by_spawn and stolen figures are totals, not averages.
    if (ai_match_person != AI_MATCH_NO_PERSON)
        std::printf("person downs_per_game %.2f by_spawn %ld longest_down %.2f s passes_per_minute %.2f "
                    "reached_per_minute %.2f tried_per_minute %.2f stolen %ld\n",
                    (double)person_downs / games, spawn_downs, person_longest / 100.0,
                    person_ticks > 0 ? passes * 6000.0 / person_ticks : 0.0,
                    person_ticks > 0 ? reached * 6000.0 / person_ticks : 0.0,
                    person_ticks > 0 ? tried * 6000.0 / person_ticks : 0.0, stolen);
    return 0;
}
