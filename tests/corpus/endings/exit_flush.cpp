// A line left in standard output's buffer when exit is called reaches the output at exit, after
// exit was called: main never returned.
// listing: output line 1: bye    (reached standard output at exit, after exit was called)
#include <cstdlib>
#include <iostream>

int main()
{
    std::cout << "bye\n";
    std::exit(2);
}
