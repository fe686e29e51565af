#include "app/main/ProgramMain.h"

int main(int argc, char** argv)
{
    return runVellumix3D(argc, argv);
}
