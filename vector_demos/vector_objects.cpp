// Keeps objects of a small value class in std::vector: push_back stores copies, vectors fill
// new elements with default-constructed objects, and std::sort orders them by operator<.
#include <algorithm>
#include <iostream>
#include <vector>

class Item {
public:
    Item() : value(42) {}
    explicit Item(int v) : value(v) {}

    int get_value() const { return value; }
    void set_value(int v) { value = v; }

private:
    int value;
};

bool operator<(const Item& a, const Item& b)
{
    return a.get_value() < b.get_value();
}

bool operator==(const Item& a, const Item& b)
{
    return a.get_value() == b.get_value();
}

// Takes the vector by value: printing works on a copy and never changes the caller's vector.
void print_items(std::vector<Item> items)
{
    std::cout << "\nvector size is: " << items.size() << std::endl;
    for (std::vector<Item>::iterator it = items.begin(); it != items.end(); ++it) {
        std::cout << it->get_value() << "  ";
    }
    std::cout << std::endl << std::endl;
}

int main()
{
    std::vector<Item> first;
    Item two(2);
    Item three(3);
    Item five(5);

    first.push_back(two);
    first.push_back(five);
    first.push_back(three);
    print_items(first);

    // The vector holds its own copy of three, so this change does not reach it.
    three.set_value(1000);
    print_items(first);

    std::vector<Item> second(5);
    print_items(second);

    second.resize(7);
    print_items(second);

    second.reserve(10);
    std::cout << second.capacity() << std::endl;
    print_items(second);

    second[0] = Item(12);
    second[1] = Item(36);
    second[2] = Item(3);
    second[3] = Item(56);
    second[4] = Item(2);
    std::sort(second.begin(), second.end());
    print_items(second);

    second.clear();
    print_items(second);
    std::cout << second.capacity() << std::endl;

    return 0;
}
