// A struct that holds a vector, moved into another local: the vector's block goes with it, and is
// freed by the destructor of the local that holds it then, not of the one that held it first.
// listing: construct third (Basket), moved from first: {"Ann", [0, 1, 2]}
// listing: free block …: … bytes, held by third
// listing: free block …: … bytes, held by second
#include <iostream>
#include <string>
#include <utility>
#include <vector>

struct Basket {
    std::string owner;
    std::vector<int> items;
};

Basket fill(const std::string& who, int n)
{
    Basket b{who, {}};
    for (int i = 0; i < n; ++i) {
        b.items.push_back(i);
    }
    return b;
}

int main()
{
    Basket first = fill("Ann", 3);
    Basket second = first;
    second.items.push_back(10);
    Basket third = std::move(first);
    std::cout << second.items.size() << ' ' << third.items.size() << std::endl;
    return 0;
}
