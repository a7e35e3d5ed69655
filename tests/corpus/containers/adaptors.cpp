// The adaptors over other containers than their default.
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
    plates.pop();
    std::queue<int, std::list<int>> line;
    line.push(7);
    line.push(8);
    line.pop();
    std::priority_queue<int> best;
    best.push(3);
    best.push(9);
    best.push(5);
    std::cout << plates.top() << " " << line.front() << " " << best.top() << std::endl;
    return 0;
}
