// A function of the program's own named write, and std::ostream::write: only the C library's
// write puts bytes on standard output.
#include <iostream>

void write(int times, const char* text, unsigned long count)
{
    for (int i = 0; i < times; ++i) {
        std::cout.write(text, static_cast<std::streamsize>(count));
    }
}

int main()
{
    write(1, "ok\n", 3);
    std::cout << "then";
    std::cout.flush();
    write(2, "ab", 2);
    std::cout << std::endl;
    return 0;
}
