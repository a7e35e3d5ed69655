// A pointer to a whole container is a pointer to it, not into it: its elements lie in its blocks.
// listing: value of holder (Holder): {&numbers, 2}
#include <iostream>
#include <vector>

struct Holder {
    std::vector<int>* list;
    int count;
};

int main()
{
    std::vector<int> numbers{4, 5};
    Holder holder{&numbers, 2};
    std::cout << holder.list->size() << " " << holder.count << '\n';
    return 0;
}
