/*
 * Creates the application object and returns runProgram's result as the exit code.
 */
#include "platform/handlers.h"
#include "shell/startup.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    return runProgram(app);
}
