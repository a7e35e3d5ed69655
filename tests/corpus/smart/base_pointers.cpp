// A std::unique_ptr to a base class shows what it owns as what that is (a Square's side), its end
// through the virtual destructor is the Square's end, and a double is read as the number it holds,
// in an object, an element and a state.
// listing: construct the Square in block …, from a value: side = 2.5
// listing: construct shapes[0] (std::unique_ptr<Shape>), moved from a temporary std::unique_ptr<Shape>: -> 2.5
// listing: destroy the Square in block …: side = 2.5
// listing: state of prices (std::vector<double>): size 2, capacity …, block …: [0.1, 1e+20]
// listing: construct spots[0] (Spot), moved from an rvalue: {1.5, 2}
#include <iostream>
#include <memory>
#include <vector>

struct Shape {
    virtual ~Shape() = default;
    virtual double area() const = 0;
};

struct Square : Shape {
    double side;
    explicit Square(double s) : side(s) {}
    double area() const override { return side * side; }
};

struct Spot {
    double x;
    int n;
};

int main()
{
    std::vector<std::unique_ptr<Shape>> shapes;
    shapes.push_back(std::make_unique<Square>(2.5));
    std::vector<double> prices;
    prices.push_back(0.1);
    prices.push_back(1e20);
    std::vector<Spot> spots;
    spots.push_back({1.5, 2});
    std::cout << shapes[0]->area() << ' ' << prices.size() << ' ' << spots[0].x << '\n';
    return 0;
}
