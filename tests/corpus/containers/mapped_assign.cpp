// Assigning to a map's mapped value of a class runs the class's own assignment on the mapped value
// in the element's node, after its key: the assignment names it as the program reaches it.
// listing: assign stock["pears"].second (Stock), a copy of nine: count = 0 becomes count = 9
// listing: assign byShelf[2].second (Stock), a copy of nine: count = 1 becomes count = 9
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>

struct Stock {
    int count = 0;
    Stock() = default;
    explicit Stock(int n) : count(n) {}
    Stock(const Stock& other) = default;
    Stock& operator=(const Stock& other)
    {
        count = other.count;
        std::cout << "set to " << count << std::endl;
        return *this;
    }
    ~Stock() { std::cout << "gone " << count << std::endl; }
};

int main()
{
    std::map<std::string, Stock> stock;
    stock["pears"];
    Stock nine(9);
    stock["pears"] = nine;
    std::unordered_map<int, Stock> byShelf;
    byShelf.emplace(2, 1);
    byShelf[2] = nine;
    std::cout << stock.size() + byShelf.size() << std::endl;
    return 0;
}
