// The kit as a program of its own, for the tests: the words after the
// program's name are those after "conform".

#include "conform.h"

int main(int argc, char** argv)
{
    return conform_main(argc - 1, argv + 1);
}
