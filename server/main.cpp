/*
 * Passes the arguments to server_main and returns its result as exit status.
 */
#include "server/server_main.h"

int main(int argc, char **argv) { return server_main(argc, argv); }
