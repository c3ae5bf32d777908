// The other memory baseline: the classic C++ hello world, which loads the C++ runtime as
// ionlock does.
#include <iostream>

int main()
{
    std::cout << "done\n";
    return 0;
}
