// Globals whose constructors write before main begins: one through std::cout with endl (written at
// once), one with printf (left in standard output's buffer), one on standard error. The trace
// lists their lines in main's first step, as written before main, by no statement of main's.
// listing: output line 1: opening    (written before main began: …)
// listing: output line 2: buffered early    (written before main began: …)
// listing: error output line 1: early warning    (written to standard error; written before main began: …)
// listing: output line 4: closing
#include <cstdio>
#include <iostream>
#include <string>

struct Announcer {
    std::string farewell;
    Announcer(const char* greeting, const char* bye) : farewell(bye) { std::cout << greeting << std::endl; }
    ~Announcer() { std::cout << farewell << std::endl; }
};

struct Quiet {
    Quiet()
    {
        std::printf("buffered early\n");
        std::fputs("early warning\n", stderr);
    }
};

Announcer first("opening", "closing");
Quiet second;

int main()
{
    std::cout << "in main" << std::endl;
    return 0;
}
