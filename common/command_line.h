// The command-line rule every program follows: --help prints the usage on
// stdout and succeeds; a mistake prints it on stderr and ends with status 2.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr int COMMAND_LINE_GO_ON = -1;
constexpr int COMMAND_LINE_MISTAKE = 2;

// For a program that takes words only, no options: from `least` to `most` of
// them, none beginning with '-'. Returns COMMAND_LINE_GO_ON, or the status the
// program ends with (0 after --help, COMMAND_LINE_MISTAKE after a mistake).
inline int command_line_words(int argc, char **argv, int least, int most, const char *usage)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool fits = argc - 1 >= least && argc - 1 <= most;
    for (int i = 1; i < argc; i++)
        fits = fits && argv[i][0] != '-';
    if (fits)
        return COMMAND_LINE_GO_ON;
    std::fputs(usage, stderr);
    return COMMAND_LINE_MISTAKE;
}

enum CommandLineValue { OPTION_SWITCH, OPTION_INT, OPTION_LONG, OPTION_REAL, OPTION_TEXT };

// One option of a program's table. Its value is the next word, read as the
// kind says into `value` (an int, long, double or const char *; a switch
// takes no word and sets a bool).
struct CommandLineOption {
    const char *name;   // "--port"
    const char *alias;  // another spelling ("-p"), or nullptr
    CommandLineValue kind;
    void *value;
    const char *valueName;  // the value in the usage ("N", "FILE")
    const char *help;
};

inline void command_line_usage(FILE *out, const char *synopsis, const CommandLineOption *table, int count)
{
    std::fprintf(out, "%s\n", synopsis);
    for (int i = 0; i < count; i++) {
        const CommandLineOption &o = table[i];
        char names[64];
        std::snprintf(names, sizeof names, "%s%s%s %s", o.alias ? o.alias : "", o.alias ? ", " : "", o.name,
                      o.kind == OPTION_SWITCH ? "" : o.valueName);
        std::fprintf(out, "  %-32s %s\n", names, o.help);
    }
    std::fprintf(out, "  %-32s %s\n", "--help", "show this help and exit");
}

// Reads argv[1..] against the table. Returns COMMAND_LINE_GO_ON, or the
// status the program ends with: 0 after --help (the usage on stdout),
// COMMAND_LINE_MISTAKE after a word the table does not name or an option
// without its value (the usage on stderr).
inline int command_line_options(int argc, char **argv, const char *synopsis, const CommandLineOption *table, int count)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            command_line_usage(stdout, synopsis, table, count);
            return 0;
        }
        const CommandLineOption *o = nullptr;
        for (int k = 0; k < count && !o; k++)
            if (std::strcmp(argv[i], table[k].name) == 0 ||
                (table[k].alias && std::strcmp(argv[i], table[k].alias) == 0))
                o = &table[k];
        if (!o || (o->kind != OPTION_SWITCH && i + 1 >= argc)) {
            command_line_usage(stderr, synopsis, table, count);
            return COMMAND_LINE_MISTAKE;
        }
        const char *word = o->kind == OPTION_SWITCH ? "" : argv[++i];
        switch (o->kind) {
        case OPTION_SWITCH:
            *static_cast<bool *>(o->value) = true;
            break;
        case OPTION_INT:
            *static_cast<int *>(o->value) = std::atoi(word);
            break;
        case OPTION_LONG:
            *static_cast<long *>(o->value) = std::atol(word);
            break;
        case OPTION_REAL:
            *static_cast<double *>(o->value) = std::atof(word);
            break;
        case OPTION_TEXT:
            *static_cast<const char **>(o->value) = word;
            break;
        }
    }
    return COMMAND_LINE_GO_ON;
}
