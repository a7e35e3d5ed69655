// Two threads allocate at the same time: every block is as large as the thread that asked for it
// asked, and one that main's thread did not ask for is said to be another thread's.
// The new thread's memory for its thread-local storage comes from calloc, and is said to.
// listing: allocate block …: … bytes, the library's own, by calloc
// not logged: the interposer's thread-local storage enlarges a new thread's first block; the threads' order varies
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main()
{
    unsigned long total = 0;
    std::thread worker([&total] {
        for (unsigned long i = 1; i <= 300; ++i) {
            std::vector<int> counted(i);
            total += counted.size();
        }
    });
    std::vector<std::string> words;
    for (int i = 0; i < 40; ++i) {
        words.push_back(std::string(40 + i, 'x'));
    }
    worker.join();
    std::cout << total << ' ' << words.size() << '\n';
    return 0;
}
