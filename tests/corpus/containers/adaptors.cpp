// The adaptors, over their default containers and over others.
#include <deque>
#include <functional>
#include <iostream>
#include <list>
#include <queue>
#include <stack>
#include <vector>

int main()
{
    std::stack<int, std::vector<int>> plates;
    plates.push(1);
    plates.push(2);
    // Removes 2, the last pushed, leaving 1 on top.
    plates.pop();
    std::queue<int, std::list<int>> line;
    line.push(7);
    line.push(8);
    // Removes 7, the first pushed, leaving 8 in front.
    line.pop();
    std::priority_queue<int> best;
    best.push(3);
    best.push(9);
    best.push(5);
    std::stack<int> pile;
    pile.push(4);
    pile.push(6);
    std::priority_queue<int, std::deque<int>, std::greater<int>> least;
    least.push(8);
    least.push(2);
    // std::greater keeps the smallest on top, so 2 goes and 8 remains.
    least.pop();
    // Prints 1 8 9 6 8.
    std::cout << plates.top() << " " << line.front() << " " << best.top() << " " << pile.top() << " " << least.top()
              << std::endl;
    return 0;
}
