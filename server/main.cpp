#include "server/server_main.h"

int main()
{
    return server_main();
}
