// Shows the size and the capacity of std::vector<int> through push_back, reserve, pop_back,
// resize, clear and empty, and reads elements with front, back and the index operator.
#include <iostream>
#include <vector>

// Takes the vector by value: each call adds up a copy and leaves the caller's vector alone.
int sum_vector(std::vector<int> v)
{
    int sum = 0;
    for (std::vector<int>::iterator it = v.begin(); it != v.end(); ++it) {
        sum += *it;
    }
    return sum;
}

int main()
{
    std::vector<int> first(100);
    std::cout << first.size() << std::endl;
    std::cout << sum_vector(first) << std::endl;

    first.push_back(23);
    std::cout << first.size() << std::endl;
    std::cout << sum_vector(first) << std::endl;

    // reserve guarantees room for at least 1000 elements; how much more is the library's choice.
    first.reserve(1000);
    std::cout << first.capacity() << std::endl;
    std::cout << first.size() << std::endl;
    std::cout << sum_vector(first) << std::endl;
    std::cout << first.front() << std::endl;
    std::cout << first.back() << std::endl;

    first.pop_back();
    std::cout << first[first.size() - 1] << std::endl;

    std::vector<int> second(150, 2);
    std::cout << sum_vector(second) << std::endl;

    second.resize(500);
    std::cout << second.size() << std::endl;
    std::cout << second[150] << std::endl;

    // clear destroys the elements; what it does with the storage is up to the library. resize(0) then changes nothing.
    second.clear();
    std::cout << second.empty() << std::endl;
    std::cout << second.capacity() << std::endl;
    std::cout << second.size() << std::endl;

    second.resize(0);
    std::cout << second.capacity() << std::endl;
    std::cout << second.size() << std::endl;

    return 0;
}
