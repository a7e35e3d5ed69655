// Vectors that hand their blocks over: std::swap and a move give a block to another vector, whose
// block it then is when it is freed.
// listing: free block 2: … bytes, for a
// listing: free block 1: … bytes, for c
// listing: state of b (std::vector<int>): size 3, capacity …, block 3: [4, 5, 6]
// listing: free block 3: … bytes, for b
#include <iostream>
#include <utility>
#include <vector>

int main()
{
    std::vector<int> a{1, 2, 3};
    std::vector<int> b{4, 5};
    std::swap(a, b);
    a.reserve(a.capacity() + 1);
    a.push_back(6);
    std::vector<int> c = std::move(b);
    c.reserve(c.capacity() + 1);
    b = std::move(a);
    std::cout << b.size() << c.size() << '\n';
    return 0;
}
