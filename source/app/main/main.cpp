/*
 * Process entry point: hands the command line to runVellumix3D and returns its status.
 */
#include "app/main/ProgramMain.h"

int main(int argc, char** argv)
{
    return vx::runVellumix3D(argc, argv);
}
