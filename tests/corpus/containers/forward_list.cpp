// A singly linked list: insertion only after a position. Each element is in a node of its own,
// which both libraries' blocks say.
// listing: allocate block 1: … bytes, one list node, for numbers
#include <forward_list>
#include <iostream>

int main()
{
    std::forward_list<int> numbers;
    numbers.push_front(3);
    numbers.push_front(1);
    numbers.insert_after(numbers.begin(), 2);
    numbers.reverse();
    for (int n : numbers) {
        std::cout << n << std::endl;
    }
    return 0;
}
