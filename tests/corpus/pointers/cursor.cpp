// A local that keeps a pointer to a vector's element: its bytes stay the same when the vector moves
// to a larger block, but what it points at does not, and its value says so.
// listing: value of at (Cursor): place = &values[1]
// listing: value of at (Cursor): place = a dangling pointer into freed block 1
// listing: value of at (Cursor): place = &values[0]
// listing: value of rows (Rows): {&grid[2], &grid}
#include <array>
#include <iostream>
#include <vector>

struct Cursor {
    int* place;
};

struct Rows {
    int* last;
    std::array<int, 3>* all;
};

int main()
{
    std::vector<int> values(2, 7);
    Cursor at{&values[1]};
    values.reserve(values.capacity() + 1);
    at.place = &values[0];
    std::array<int, 3> grid{1, 2, 3};
    Rows rows{&grid[2], &grid};
    std::cout << *at.place << ' ' << *rows.last << '\n';
    return 0;
}
