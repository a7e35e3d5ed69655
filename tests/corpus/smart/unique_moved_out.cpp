// A std::unique_ptr moved out of a vector's element by the move constructor of a local: the
// element's change to nullptr is seen in memory after that move, which was a call.
// listing: construct first (std::unique_ptr<Shape>), moved from shapes[0]: -> 2
// listing: change shapes[0] (…): -> 2 becomes nullptr; seen in memory after the move into first
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

struct Shape {
    int side;
};

int main()
{
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(std::make_unique<Shape>(Shape{2}));
    shapes.push_back(std::make_unique<Shape>(Shape{3}));
    std::unique_ptr<Shape> first = std::move(shapes[0]);
    std::cout << first->side << ' ' << (shapes[0] == nullptr) << '\n';
    return 0;
}
