// Grows and shrinks a std::deque of strings at both ends, searches and erases, resizes,
// edits by index and sorts it, printing the count and the elements after each group of steps.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <iostream>
#include <string>

// Takes the deque by value: printing works on a copy and never changes the caller's deque.
void print_deque(std::deque<std::string> d)
{
    std::cout << "The number of items in the deque: " << d.size() << std::endl;
    for (const std::string& item : d) {
        std::cout << item << " ";
    }
    std::cout << std::endl << std::endl;
}

int main()
{
    std::deque<std::string> d;

    d.push_back("yak");
    d.push_back("zebra");
    d.push_front("cat");
    d.push_front("canary");
    print_deque(d);

    d.pop_front();
    d.pop_back();
    print_deque(d);

    d.erase(std::find(d.begin(), d.end(), "cat"));
    print_deque(d);

    d.insert(d.begin(), "canary");
    print_deque(d);

    // resize appends empty strings; the old size is the index of the first of them.
    const std::size_t old_size = d.size();
    d.resize(5);
    d[old_size + 0] = "fox";
    d[old_size + 1] = "elephant";
    d[old_size + 2] = "cat";
    print_deque(d);

    d.erase(d.begin() + 2);
    print_deque(d);

    std::sort(d.begin(), d.end());
    print_deque(d);

    return 0;
}
