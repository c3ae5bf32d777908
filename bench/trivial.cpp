// The memory baseline: a C++ program that does nothing but print a line; it loads the C library
// only.
#include <cstdio>

int main()
{
    std::puts("done");
    return 0;
}
