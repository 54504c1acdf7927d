/*
 * Hands the process's arguments to client_main and returns its result.
 */
#include "client/window.h"

int main(int argc, char **argv) { return client_main(argc, argv); }
