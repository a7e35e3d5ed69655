// A std::array holds its elements inside itself: no heap.
#include <array>
#include <iostream>

struct Point {
    int x;
    int y;
};

int main()
{
    std::array<int, 4> numbers{1, 2, 3, 4};
    numbers[2] = 30;
    std::array<Point, 2> points{};
    points[1] = Point{5, 6};
    std::cout << numbers[2] << " " << points[1].y << " " << numbers.size() << std::endl;
    return 0;
}
