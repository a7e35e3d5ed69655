// A vector of unique_ptr owns what it points to; moving hands it over.
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

int main()
{
    std::vector<std::unique_ptr<int>> boxes;
    boxes.push_back(std::make_unique<int>(1));
    boxes.push_back(std::make_unique<int>(2));
    std::unique_ptr<int> taken = std::move(boxes[0]);
    boxes.erase(boxes.begin());
    std::cout << *taken << " " << *boxes[0] << std::endl;
    return 0;
}
