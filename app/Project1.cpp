// The program's entry point; the run itself lives in RunProgram, which the start-up benchmark
// times as it is.
#include "Program.h"

int main(int argc, char* argv[]) { return RunProgram(argc, argv); }
