// Pushes three tasks into a std::priority_queue ordered by their priority number alone and
// empties it from the top: the largest number comes out first, whatever the push order.
#include <cstdint>
#include <iostream>
#include <queue>
#include <string>
#include <utility>
#include <vector>

// first: what to do; second: the priority, the larger the sooner.
using Task = std::pair<std::string, std::uint32_t>;

// Orders tasks by priority only; the text takes no part. With "less than" the adaptor keeps
// the largest priority on top.
class ComparePriority {
public:
    bool operator()(const Task& a, const Task& b) const { return a.second < b.second; }
};

int main()
{
    std::priority_queue<Task, std::vector<Task>, ComparePriority> tasks;

    tasks.push(Task("go to lunch", 2));
    tasks.push(Task("go to bathroom", 10));
    tasks.push(Task("take a nap", 1));

    while (!tasks.empty()) {
        std::cout << tasks.top().first << std::endl;
        tasks.pop();
    }

    return 0;
}
