// DUVazu: the news display program.
#include "zuvu/ui/ZuvuProgram.h"

int main(int argc, char** argv)
{
    return tw::zuvu::RunZuvuProgram(argc, argv);
}
