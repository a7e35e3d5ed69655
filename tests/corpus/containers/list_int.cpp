// A list keeps each element in a node of its own.
#include <iostream>
#include <list>

int main()
{
    std::list<int> numbers{4, 1, 3};
    numbers.push_front(9);
    numbers.push_back(2);
    numbers.remove(3);
    numbers.sort();
    for (int n : numbers) {
        std::cout << n << ' ';
    }
    std::cout << std::endl;
    return 0;
}
